/*
 * Runs the framework's phaser in place and feeds it five clamped parameters. Setting changes land
 * in atomics; from there either applyBaseParameters passes them on as they are, or applyModulation
 * folds a row onto them first. Both routes end in setPhaserParameters, which compares with the
 * last applied set and forwards only what differs.
 */
#include "effects/ZTPhaserProcessor.h"

#include "modulation/ZTBindingCodes.h"

ZTPhaserProcessor::ZTPhaserProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    // Preparing first gives processRange a piece length above zero even if the host never prepares
    // the processor.
    prepareToPlay (44100.0, 512);
    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

void ZTPhaserProcessor::settingsChanged()
{
    mix.store (clampParameter (setting->mix, 0.0f, 1.0f));
    rate.store (clampParameter (setting->modRate, 0.0f, maxRate));
    depth.store (clampParameter (setting->modDepth, 0.0f, 1.0f));
    centreFrequency.store (clampParameter (setting->centerFrequency, 0.0f, maxCentreFrequency));
    feedback.store (clampParameter (setting->feedback, 0.0f, maxFeedback));
}

void ZTPhaserProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    preparedBlockSize = maximumBlockSize;
    preparedChannels = juce::jlimit (1, 2, getNumChannels());
    phaser.prepare ({ sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) preparedChannels });

    // The centre frequency's mapping depends on the rate, so it is given again.
    applied = { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    // The -1 entries equal no clamped value, as those are all 0 or more, so this call runs all
    // five setters.
    applyBaseParameters();
}

void ZTPhaserProcessor::reset()
{
    // The applied set stays valid, because the phaser keeps its parameters through a reset and
    // drops only its signal memory.
    phaser.reset();
}

void ZTPhaserProcessor::applyBaseParameters()
{
    // The values are matched by position to rate, depth, centreFrequency, feedback, mix. All are
    // floats, so a swapped pair would still compile.
    setPhaserParameters ({ rate.load(), depth.load(), centreFrequency.load(), feedback.load(), mix.load() });
}

void ZTPhaserProcessor::setPhaserParameters (const Parameters& next) noexcept
{
    if (next.rate != applied.rate)
        phaser.setRate (next.rate);

    if (next.depth != applied.depth)
        phaser.setDepth (next.depth);

    if (next.centreFrequency != applied.centreFrequency)
        phaser.setCentreFrequency (next.centreFrequency);

    if (next.feedback != applied.feedback)
        phaser.setFeedback (next.feedback);

    if (next.mix != applied.mix)
        phaser.setMix (next.mix);

    // Records modulated values too, so the next unmodulated block sees the difference and returns
    // the phaser to its base values.
    applied = next;
}

bool ZTPhaserProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    using namespace ZTBindingCodes::Parameter;
    // These must be the codes applyModulation folds: a block whose only target is missing here
    // would run whole, without its modulation.
    return snapshotAddresses (snapshot, address,
                              { FX_MIX, FX_MOD_DEPTH, FX_MOD_RATE, FX_CENTER_FREQUENCY, FX_FEEDBACK });
}

void ZTPhaserProcessor::applyModulation (const ZTModulationData& snapshot, int row, const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    const auto fold = [&] (int code, const std::atomic<float>& base, float hi)
    {
        return foldClamped (snapshot, row, address, code, base.load(), 0.0f, hi);
    };

    setPhaserParameters ({ fold (FX_MOD_RATE, rate, maxRate), fold (FX_MOD_DEPTH, depth, 1.0f),
                           fold (FX_CENTER_FREQUENCY, centreFrequency, maxCentreFrequency),
                           fold (FX_FEEDBACK, feedback, maxFeedback), fold (FX_MIX, mix, 1.0f) });
}

void ZTPhaserProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const juce::ScopedNoDenormals noDenormals;
    // The phaser holds state for the prepared channels only, so further channels in the buffer are
    // left dry.
    const auto channels = (size_t) juce::jmin (buffer.getNumChannels(), preparedChannels);
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, channels);

    // The phaser's buffers hold one prepared block: a longer range runs in pieces.
    for (int done = 0; done < numSamples;)
    {
        // With 512 prepared, a range of 1200 runs as 512, 512 and 176. A prepared size of 0 would
        // never advance the loop.
        const auto length = juce::jmin (preparedBlockSize, numSamples - done);
        auto piece = block.getSubBlock ((size_t) (startSample + done), (size_t) length);
        phaser.process (juce::dsp::ProcessContextReplacing<float> (piece));
        done += length;
    }
}
