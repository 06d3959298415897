/*
 * Maps an effect type code to a processor name and to a newly built processor, through two
 * separate switches. ZTEffectChain asks for the name first, compares it with getName of the
 * processor already in the slot, and calls createProcessor only when they differ. The two switches
 * therefore have to agree for each type code, and a new type needs a case in both.
 */
#include "effects/ZTEffectFactory.h"

#include "effects/ZTBitCrusherProcessor.h"
#include "effects/ZTChorusProcessor.h"
#include "effects/ZTConvolutionProcessor.h"
#include "effects/ZTDelayProcessor.h"
#include "effects/ZTEQProcessor.h"
#include "effects/ZTFilterProcessor.h"
#include "effects/ZTGainProcessor.h"
#include "effects/ZTOnePoleLowPassFilterProcessor.h"
#include "effects/ZTPhaserProcessor.h"
#include "effects/ZTReverbProcessor.h"
#include "effects/ZTStereoSimulatorProcessor.h"
#include "effects/ZTStkPitchShiftProcessor.h"
#include "effects/ZTWaveFolderProcessor.h"
#include "effects/ZTWaveShaperProcessor.h"

// The text must equal what the processor's getName returns, character for character. With a
// mismatch the chain would never recognise its running processor and would build a new one on
// every settings update, losing its state. An empty name makes the chain skip the setting without
// using up a slot.
juce::String ZTEffectFactory::getProcessorName (int typeCode)
{
    switch (typeCode)
    {
        case ZTEffectSetting::chorusType: return "Chorus";
        case ZTEffectSetting::convolutionType: return "Convolution";
        case ZTEffectSetting::delayType: return "Delay";
        case ZTEffectSetting::gainType: return "Gain";
        // These three types share one name because one class plays them all, so switching between
        // them changes the mode of the running filter instead of replacing it.
        case ZTEffectSetting::lowpassType:
        case ZTEffectSetting::bandpassType:
        case ZTEffectSetting::highpassType: return "Filter";
        case ZTEffectSetting::onePoleLowpassType: return "OnePoleLowPass";
        case ZTEffectSetting::phaserType: return "Phaser";
        case ZTEffectSetting::reverbType: return "Reverb";
        case ZTEffectSetting::waveFolderType: return "WaveFolder";
        case ZTEffectSetting::waveShaperType: return "WaveShaper";
        case ZTEffectSetting::peakType: return "EQ";
        case ZTEffectSetting::pitchShiftType: return "PitchShift";
        case ZTEffectSetting::stereoSimulatorType: return "StereoSimulator";
        case ZTEffectSetting::bitCrusherType: return "BitCrusher";
        default: return {};
    }
}

// The caller owns the result, which the chain turns into a shared pointer. The setting goes to the
// constructor, so filter and gain, for example, have read their base values by the time they are
// returned.
std::unique_ptr<ZTModulatableProcessorBase>
    ZTEffectFactory::createProcessor (const std::shared_ptr<ZTEffectSetting>& setting,
                                      ZTTempoSource* tempoSource)
{
    if (setting == nullptr)
        return {};

    switch (setting->type)
    {
        case ZTEffectSetting::convolutionType: return std::make_unique<ZTConvolutionProcessor> (setting);
        case ZTEffectSetting::gainType: return std::make_unique<ZTGainProcessor> (setting);
        // The filter works out its response from setting->type itself, so no mode is passed here.
        case ZTEffectSetting::lowpassType:
        case ZTEffectSetting::bandpassType:
        case ZTEffectSetting::highpassType: return std::make_unique<ZTFilterProcessor> (setting);
        case ZTEffectSetting::onePoleLowpassType: return std::make_unique<ZTOnePoleLowPassFilterProcessor> (setting);
        case ZTEffectSetting::reverbType: return std::make_unique<ZTReverbProcessor> (setting);
        case ZTEffectSetting::peakType: return std::make_unique<ZTEQProcessor> (setting);
        case ZTEffectSetting::chorusType: return std::make_unique<ZTChorusProcessor> (setting);
        case ZTEffectSetting::phaserType: return std::make_unique<ZTPhaserProcessor> (setting);
        // The delay is the one processor here that takes the tempo source. The pointer is handed
        // on as it is, and may be null because that is the chain's default.
        case ZTEffectSetting::delayType: return std::make_unique<ZTDelayProcessor> (tempoSource, setting);
        case ZTEffectSetting::waveFolderType: return std::make_unique<ZTWaveFolderProcessor> (setting);
        case ZTEffectSetting::waveShaperType: return std::make_unique<ZTWaveShaperProcessor> (setting);
        case ZTEffectSetting::bitCrusherType: return std::make_unique<ZTBitCrusherProcessor> (setting);
        case ZTEffectSetting::stereoSimulatorType: return std::make_unique<ZTStereoSimulatorProcessor> (setting);
        case ZTEffectSetting::pitchShiftType: return std::make_unique<ZTStkPitchShiftProcessor> (setting);
        // The empty result becomes a null slot in the chain, which process steps over.
        default: return {};
    }
}
