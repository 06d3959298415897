#include "effects/ZTChorusProcessor.h"

#include "modulation/ZTBindingCodes.h"

#include <stk/Chorus.h>

namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr float inaudibleMix = 1.0e-5f;
constexpr double secondSineRatio = 1.1111;

/*  STK keeps one process-wide list of the objects that follow its global sample rate, edited
    without a lock whenever one is made or destroyed and walked when the rate is set. Every
    chorus is made, destroyed and set up under this lock, off the audio thread. */
juce::CriticalSection& stkLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

/*  STK's chorus with its sweep rate set from the chorus's own sample rate rather than STK's
    global one, which another instance may change at any time; its sines therefore ignore the
    global rate's changes. */
class ZTStkChorus : public stk::Chorus
{
public:
    ZTStkChorus (double sampleRate, double baseDelaySamples) : stk::Chorus (baseDelaySamples), rate (sampleRate)
    {
        for (auto& sine : mods_)
            sine.ignoreSampleRateChange();
    }

    void setSweepFrequency (double frequency) noexcept
    {
        mods_[0].setRate ((double) ::TABLE_SIZE * frequency / rate);
        mods_[1].setRate ((double) ::TABLE_SIZE * frequency * secondSineRatio / rate);
    }

    /** One input sample; both lines run, the requested one is returned. */
    float process (float input, unsigned int line) noexcept { return (float) tick (input, line); }

private:
    const double rate;
};

ZTChorusProcessor::ZTChorusProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    prepareToPlay (defaultSampleRate, 512);
    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

ZTChorusProcessor::~ZTChorusProcessor()
{
    const juce::ScopedLock sl (stkLock());

    for (auto& chorus : choruses)
        chorus.reset();
}

void ZTChorusProcessor::buildChorusesFor (double sampleRate)
{
    if (sampleRate == builtForRate)
        return;

    const juce::ScopedLock sl (stkLock());
    stk::Stk::setSampleRate (sampleRate);

    for (auto& chorus : choruses)
    {
        chorus.reset();
        chorus = std::make_unique<ZTStkChorus> (sampleRate, baseDelaySeconds * sampleRate);
    }

    builtForRate = sampleRate;
    appliedMix = appliedDepth = appliedRate = -1.0f;
    setChorusParameters (mix.load(), modDepth.load(), modRate.load());
}

void ZTChorusProcessor::settingsChanged()
{
    mix.store (clampParameter (setting->mix, 0.0f, 1.0f));
    modRate.store (clampParameter (setting->modRate, 0.0f, maxRate));
    modDepth.store (clampParameter (setting->modDepth, 0.0f, 1.0f));
}

void ZTChorusProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    silence.prepare (sampleRate);
    buildChorusesFor (sampleRate);
}

void ZTChorusProcessor::reset()
{
    for (auto& chorus : choruses)
        chorus->clear();

    silence.reset();
}

void ZTChorusProcessor::applyBaseParameters()
{
    setChorusParameters (mix.load(), modDepth.load(), modRate.load());
}

void ZTChorusProcessor::setChorusParameters (float newMix, float newDepth, float newRate) noexcept
{
    for (auto& chorus : choruses)
    {
        if (newMix != appliedMix)
            chorus->setEffectMix (newMix);

        if (newDepth != appliedDepth)
            chorus->setModDepth (newDepth);

        if (newRate != appliedRate)
            chorus->setSweepFrequency (newRate);
    }

    appliedMix = newMix;
    appliedDepth = newDepth;
    appliedRate = newRate;
}

bool ZTChorusProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    using namespace ZTBindingCodes::Parameter;
    return snapshotAddresses (snapshot, address, { FX_MIX, FX_MOD_DEPTH, FX_MOD_RATE });
}

void ZTChorusProcessor::applyModulation (const ZTModulationData& snapshot, int row, const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    setChorusParameters (foldClamped (snapshot, row, address, FX_MIX, mix.load(), 0.0f, 1.0f),
                         foldClamped (snapshot, row, address, FX_MOD_DEPTH, modDepth.load(), 0.0f, 1.0f),
                         foldClamped (snapshot, row, address, FX_MOD_RATE, modRate.load(), 0.0f, maxRate));
}

void ZTChorusProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (getDisableEffectsWhenNotInUse() && mix.load() < inaudibleMix)
        return;

    if (silence.shouldSkip (buffer, startSample, numSamples))
        return;

    const juce::ScopedNoDenormals noDenormals;
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        auto& chorus = *choruses[channel];
        auto* samples = buffer.getWritePointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = chorus.process (samples[i], (unsigned int) channel);
    }

    silence.countOutput (buffer, startSample, numSamples);
}
