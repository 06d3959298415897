/*
 * Runs the JUCE reverb in place on a range of a buffer and keeps its parameters in step with the
 * setting and with modulation. settingsChanged stores base values in atomics; applyBaseParameters
 * and applyModulation read them and meet in setReverbParameters, which records in applied what the
 * reverb was last given. processRange then decides from applied and the silence skipper whether
 * the range needs work at all. New values therefore reach the sound once one of the two apply
 * methods has run.
 */
#include "effects/ZTReverbProcessor.h"

#include "modulation/ZTBindingCodes.h"

#include <cmath>

namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr float inaudibleWetLevel = 1.0e-5f;

// The framework's reverb doubles its dry level, and the output stage then takes 6 dB off dry
// and wet together: a dry level of 1 passes the dry signal at unity, as presets are balanced.
constexpr float dryLevel = 1.0f;
} // namespace

// Minus 6 dB as a linear factor: 20 x -0.3 = -6, and 10 ^ -0.3 is about 0.501.
float ZTReverbProcessor::getOutputGain() noexcept
{
    return std::pow (10.0f, -0.3f);
}

ZTReverbProcessor::ZTReverbProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    // Dry level, width and freeze mode are set here alone, and setReverbParameters returns early
    // on values equal to applied, so the reverb must receive the full struct once before that
    // comparison holds.
    applied.roomSize = roomSize.load();
    applied.damping = damping.load();
    applied.wetLevel = wetLevel.load();
    applied.dryLevel = dryLevel;
    applied.width = 1.0f;
    applied.freezeMode = 0.0f;
    reverb.setParameters (applied);

    outputStage.setGainLinear (getOutputGain());
    outputStage.setRampDurationSeconds (0.0);
    prepareToPlay (defaultSampleRate, 512);

    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

void ZTReverbProcessor::settingsChanged()
{
    roomSize.store (clampParameter (setting->roomSize, 0.0f, 1.0f));
    wetLevel.store (setting->wetLevel);
    damping.store (clampParameter (setting->damping, 0.0f, 1.0f));
}

void ZTReverbProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, 2 };
    reverb.prepare (spec);
    outputStage.prepare (spec);
    silence.prepare (sampleRate);
}

void ZTReverbProcessor::reset()
{
    reverb.reset();
    outputStage.reset();
}

void ZTReverbProcessor::applyBaseParameters()
{
    setReverbParameters (roomSize.load(), damping.load(), wetLevel.load());
}

void ZTReverbProcessor::setReverbParameters (float newRoomSize, float newDamping,
                                             float newWetLevel) noexcept
{
    // The framework's combs feed back 0.28 x roomSize + 0.7: past a room size of 1 they grow
    // without bound, whether the value came from the preset, a knob or modulation.
    newRoomSize = clampParameter (newRoomSize, 0.0f, 1.0f);
    newDamping = clampParameter (newDamping, 0.0f, 1.0f);

    // Unchanged values leave the reverb alone, as modulation may repeat them from slice to slice.
    // The comparison comes after the clamp: room sizes of 1.2 and then 1.5 both become 1, and the
    // second call returns here.
    if (newRoomSize == applied.roomSize && newDamping == applied.damping
        && newWetLevel == applied.wetLevel)
        return;

    applied.roomSize = newRoomSize;
    applied.damping = newDamping;
    applied.wetLevel = newWetLevel;
    reverb.setParameters (applied);
}

bool ZTReverbProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    return snapshotAddresses (snapshot, address,
                              { ZTBindingCodes::Parameter::FX_REVERB_WET_LEVEL,
                                ZTBindingCodes::Parameter::FX_REVERB_ROOM_SIZE,
                                ZTBindingCodes::Parameter::FX_REVERB_DAMPING });
}

void ZTReverbProcessor::applyModulation (const ZTModulationData& snapshot, int row,
                                         const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    // Folding starts from the stored base values rather than from applied, so a modulation amount
    // does not add to its own earlier result.
    const auto newWetLevel = foldParameter (snapshot, row, address, FX_REVERB_WET_LEVEL,
                                            wetLevel.load());
    const auto newRoomSize = foldParameter (snapshot, row, address, FX_REVERB_ROOM_SIZE,
                                            roomSize.load());
    const auto newDamping = foldParameter (snapshot, row, address, FX_REVERB_DAMPING,
                                           damping.load());
    setReverbParameters (newRoomSize, newDamping, newWetLevel);
}

void ZTReverbProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample,
                                      int numSamples)
{
    // Reads the level last applied, modulation included, so a base level of 0 that is modulated
    // upwards is still heard. Skipping the output stage too keeps the dry level: 1 x 2 x 0.501 is
    // about 1.
    if (getDisableEffectsWhenNotInUse() && applied.wetLevel < inaudibleWetLevel)
        return;

    if (silence.shouldSkip (buffer, startSample, numSamples))
        return;

    reverberate (buffer, startSample, numSamples);
    silence.countOutput (buffer, startSample, numSamples);
}

void ZTReverbProcessor::reverberate (juce::AudioBuffer<float>& buffer, int startSample,
                                     int numSamples) noexcept
{
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) startSample,
                                                                    (size_t) numSamples);
    const auto channels = block.getNumChannels();

    // Only mono and stereo buffers are reverberated; every buffer gets the output stage.
    if (channels == 1 || channels == 2)
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));

    outputStage.process (juce::dsp::ProcessContextReplacing<float> (block));
}
