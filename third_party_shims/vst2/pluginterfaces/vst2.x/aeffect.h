// Maps the VST 2.4 SDK header onto Debian's fst-dev, which provides the same interface with one
// difference that matters: fst declares a speaker arrangement's speakers as a flexible array,
// the SDK as eight entries. The framework sizes every arrangement it allocates by the SDK's form
// (eight speakers included, more appended), so with fst's form it writes past its buffers. The
// SDK's form replaces fst's here.
#pragma once
#define VstSpeakerArrangement FstFlexibleSpeakerArrangement
#include <pluginterfaces/fst/aeffect.h>
#undef VstSpeakerArrangement

typedef struct
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;
