/*
 * Turns the left channel into two sides by mixing it with an earlier copy read from a ring buffer.
 * Setting values go into atomics; applyBaseParameters or applyModulation turns them into a width
 * and three smoother targets, and processRange hands the range to one of three loops that draw
 * smoothed values sample by sample. The loops share history, writePosition and samplesSinceReset,
 * writing the present sample at writePosition and calling advance once its reads are done.
 * prepareToPlay must have sized the history before a range is processed.
 */
#include "effects/ZTStereoSimulatorProcessor.h"

#include "modulation/ZTBindingCodes.h"

#include <cmath>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr double glideSeconds = 0.05;
constexpr float maxDepth = 1.0f;
} // namespace

ZTStereoSimulatorProcessor::ZTStereoSimulatorProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    prepareToPlay (44100.0, 512);
    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();

    // Starts at the setting's values: without this the first 50 ms would glide there from the
    // defaults that prepareToPlay had applied.
    for (auto* smoother : { &delaySmoother, &rateSmoother, &depthSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
}

void ZTStereoSimulatorProcessor::settingsChanged()
{
    algorithm.store (setting->algorithm);
    // Limited so that no value can turn the read positions into NaN or infinity.
    baseDelayMs.store (clampParameter (setting->delayTime * 1000.0f, 0.0f, maxDelayMs));
    baseWidth.store (clampParameter (setting->width, 0.0f, 1.0f));
    baseRate.store (clampParameter (setting->modRate, 0.0f, maxRate));
    baseDepth.store (clampParameter (setting->modDepth, 0.0f, maxDepth));
}

void ZTStereoSimulatorProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    if (newSampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    sampleRate = (float) newSampleRate;
    // One second plus a block, 44100 + 512 = 44612 samples at the constructor's values; this
    // bounds how far back a read can reach.
    length = maximumBlockSize + (int) newSampleRate;

    if (history.getNumSamples() != length || history.getNumChannels() != 2)
        history.setSize (2, length);

    history.clear();
    reset();

    for (auto* smoother : { &delaySmoother, &rateSmoother, &depthSmoother })
        smoother->reset ((int) std::floor (newSampleRate * glideSeconds));

    applyBaseParameters();

    for (auto* smoother : { &delaySmoother, &rateSmoother, &depthSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
}

void ZTStereoSimulatorProcessor::reset()
{
    // A player's chain resets at every note start: rather than clearing a second of history
    // each time, whatever the history held before reads as silence.
    writePosition = 0;
    phase = 0.0f;
    samplesSinceReset = 0;
}

void ZTStereoSimulatorProcessor::advance() noexcept
{
    writePosition = wrap (writePosition + 1);
    // Stops at length, the most the ring can hold, so long playing cannot overflow the count.
    samplesSinceReset = juce::jmin (samplesSinceReset + 1, length);
}

float ZTStereoSimulatorProcessor::readBack (const float* channel, int age) const noexcept
{
    // writePosition is the present sample's slot, so age 0 is the present sample. On the third
    // sample after a reset the count is 2: age 2 reads slot 0, age 3 gives silence.
    return age <= samplesSinceReset ? channel[wrap (writePosition - age)] : 0.0f;
}

void ZTStereoSimulatorProcessor::moveTargets (float delay, float newRate, float newDepth) noexcept
{
    const std::pair<juce::LinearSmoothedValue<float>*, float> targets[] {
        { &delaySmoother, delay }, { &rateSmoother, newRate }, { &depthSmoother, newDepth }
    };

    for (auto [smoother, value] : targets)
        if (value != smoother->getTargetValue())
            smoother->setTargetValue (value);
}

void ZTStereoSimulatorProcessor::applyBaseParameters()
{
    width = baseWidth.load();
    moveTargets (baseDelayMs.load(), baseRate.load(), baseDepth.load());
}

bool ZTStereoSimulatorProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    using namespace ZTBindingCodes::Parameter;
    return snapshotAddresses (snapshot, address, { FX_WIDTH, FX_DELAY_TIME, FX_MOD_RATE, FX_MOD_DEPTH });
}

void ZTStereoSimulatorProcessor::applyModulation (const ZTModulationData& snapshot, int row,
                                                  const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    // Every slice starts from the setting's values (a modulated delay is in milliseconds), so an
    // added amount does not pile up from slice to slice.
    width = foldClamped (snapshot, row, address, FX_WIDTH, baseWidth.load(), 0.0f, 1.0f);
    moveTargets (foldClamped (snapshot, row, address, FX_DELAY_TIME, baseDelayMs.load(), 0.0f,
                              maxDelayMs),
                 foldClamped (snapshot, row, address, FX_MOD_RATE, baseRate.load(), 0.0f, maxRate),
                 foldClamped (snapshot, row, address, FX_MOD_DEPTH, baseDepth.load(), 0.0f, maxDepth));
}

int ZTStereoSimulatorProcessor::wrap (int position) const noexcept
{
    // The remainder keeps its sign in C++: with length 44612, -3 stays -3 and then becomes 44609.
    position %= length;
    return position < 0 ? position + length : position;
}

void ZTStereoSimulatorProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // A length of 4 is the least for which runSchroeder's upper limit, length / 2 - 1, reaches its
    // lower limit of 1.
    if (buffer.getNumChannels() < 2 || numSamples == 0 || length < 4)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const auto* in = buffer.getReadPointer (0, startSample);
    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getWritePointer (1, startSample);

    switch (algorithm.load())
    {
        case lauridsen: runLauridsen (in, left, right, numSamples); break;
        case schroeder: runSchroeder (in, left, right, numSamples); break;
        case adt: runAdt (in, left, right, numSamples); break;
        default: break;
    }
}

void ZTStereoSimulatorProcessor::runLauridsen (const float* in, float* left, float* right, int numSamples) noexcept
{
    auto* h0 = history.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        // in and left are the same samples, so x is read before left is written.
        const auto x = in[i];
        const auto d = delaySmoother.getNextValue();
        h0[writePosition] = x;
        // 5 ms at 44100 Hz is 220.5, cut to 220 samples. A delay of 0 or of length would land on
        // the slot just written and return x itself, hence 1 to length - 1.
        const auto k = juce::jlimit (1, length - 1, (int) (d * sampleRate / 1000.0f));
        const auto u = readBack (h0, k);
        left[i] = (u - x) * 0.5f;
        right[i] = (u + x) * 0.5f;
        advance();
    }
}

void ZTStereoSimulatorProcessor::runSchroeder (const float* in, float* left, float* right, int numSamples) noexcept
{
    auto* h0 = history.getWritePointer (0);
    auto* h1 = history.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = in[i];
        const auto d = delaySmoother.getNextValue();
        const auto k = juce::jlimit (1, length / 2 - 1, (int) (d * sampleRate / 1000.0f));
        const auto u = readBack (h0, k);
        h0[writePosition] = x;
        // h1 holds samples already delayed by k, so reading it 2k back gives a delay of 3k: with k
        // = 220, the input 660 samples ago. The limit on k keeps 2k below length.
        const auto m = readBack (h1, 2 * k);
        h1[writePosition] = u;
        left[i] = (2.0f * u - x - m) * 0.25f;
        right[i] = (2.0f * u + x + m) * 0.25f;
        advance();
    }
}

void ZTStereoSimulatorProcessor::runAdt (const float* in, float* left, float* right, int numSamples) noexcept
{
    auto* h0 = history.getWritePointer (0);
    const auto lengthAsFloat = (float) length;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = in[i];
        const auto d = delaySmoother.getNextValue();
        const auto f = rateSmoother.getNextValue();
        const auto g = depthSmoother.getNextValue();
        h0[writePosition] = x;

        // g is at most 1, so the age does not go negative. At 5 ms, depth 0.3 and 44100 Hz it
        // swings between 154.35 and 286.65 samples.
        const auto age = (std::sin (phase) * g + 1.0f) * d * sampleRate / 1000.0f;
        auto t = (float) writePosition - age;
        // Brings t into the ring, even from several lengths below zero: writePosition 100 and age
        // 220.5 give -120.5, which with length 44612 becomes 44491.5, halfway between two slots.
        t -= std::floor (t / lengthAsFloat) * lengthAsFloat;
        const auto index = juce::jlimit (0, length - 1, (int) t);
        const auto a = t - (float) index;
        const auto w = age <= (float) samplesSinceReset ? (1.0f - a) * h0[index] + a * h0[wrap (index + 1)]
                                                        : 0.0f;

        // The two sides add up to x, so the copy cancels in mono.
        left[i] = (w * width + x) * 0.5f;
        right[i] = (x - w * width) * 0.5f;
        advance();
        phase += f * twoPi / sampleRate;

        if (phase >= twoPi)
            phase -= twoPi;
    }
}
