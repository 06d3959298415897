// Maps the VST 2.4 SDK header onto Debian's fst-dev, which provides the same interface with two
// differences that matter, both in the size of a structure:
// - fst declares a speaker arrangement's speakers as a flexible array, the SDK as eight entries.
//   The framework sizes every arrangement it allocates by the SDK's form (eight speakers
//   included, more appended), so with fst's form it writes past its buffers.
// - fst's pin properties end at the short label; the SDK's carry 48 reserved bytes after it,
//   into which the framework's plug-in side writes a long short label's terminating zero. A host
//   built on fst's form would have that byte land past its structure.
// The SDK's forms replace fst's here.
#pragma once
#define VstSpeakerArrangement FstFlexibleSpeakerArrangement
#define VstPinProperties FstShortPinProperties
#include <pluginterfaces/fst/aeffect.h>
#undef VstSpeakerArrangement
#undef VstPinProperties

typedef struct
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char future[48];
} VstPinProperties;

typedef struct
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;
