/*
 * Saturates up to two channels through a tanh curve while drive, boost and output level glide
 * towards their targets. Settings arrive in atomics; applyBaseParameters copies them into the
 * stages and aims the glides, and applyModulation aims them again from those bases. processRange
 * cuts its range into pieces no longer than the prepared block, advances the glides into shared
 * arrays and shapes each channel from them, either directly or between up- and downsampling. The
 * buffers are sized in prepareToPlay, which therefore has to run before processing.
 */
#include "effects/ZTWaveShaperProcessor.h"

#include "modulation/ZTBindingCodes.h"

#include <cmath>

namespace
{
// With 1024 entries the table runs from -20 to -20 + 1023 * 0.0390625 = 19.9609375.
constexpr float tableStart = -20.0f;
constexpr float tableStep = 0.0390625f;
constexpr double glideSeconds = 0.1;
// Must match the oversampler member, whose factor argument of 2 means two doublings. drivenScratch
// and the step length in shapeChannel both rest on this number.
constexpr int oversamplingFactor = 4;
} // namespace

// The new value counts as current at once, while the smoothed one follows. A repeated value does
// not touch the glide, so one already under way runs on to its end.
void ZTWaveShaperProcessor::Stage::moveTo (float value) noexcept
{
    current = value;

    if (value != smoothed.getTargetValue())
        smoothed.setTargetValue (value);
}

ZTWaveShaperProcessor::ZTWaveShaperProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    for (int k = 0; k < tableSize; ++k)
        table[(size_t) k] = std::tanh (tableStart + (float) k * tableStep);

    // The smoothers take their starting values before prepareToPlay, because its reset snaps them
    // to whatever target they hold.
    for (auto* stage : { &drive, &outputLevel, &driveBoost })
        stage->smoothed.setCurrentAndTargetValue (stage->current);

    // Gives the buffers and preparedBlockSize a usable size from the start. With a block size of 0
    // the loop in processRange would never advance.
    prepareToPlay (44100.0, 512);
    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

void ZTWaveShaperProcessor::settingsChanged()
{
    settingDrive.store (clampParameter (setting->drive, 0.0f, maxDrive));
    settingOutputLevel.store (clampParameter (setting->outputLevel, 0.0f, maxOutputLevel));
    settingDriveBoost.store (clampParameter (setting->driveBoost, 0.0f, maxDriveBoost));
    highQuality.store (setting->highQuality);
}

void ZTWaveShaperProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // Unusable values keep the previous preparation, so preparedBlockSize stays positive.
    if (newSampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    sampleRate = newSampleRate;
    preparedBlockSize = maximumBlockSize;
    oversampler.initProcessing ((size_t) maximumBlockSize);
    pieceDrive.assign ((size_t) maximumBlockSize, 0.0f);
    pieceOutputLevel.assign ((size_t) maximumBlockSize, 0.0f);
    pieceFactor.assign ((size_t) maximumBlockSize, 0.0f);
    drivenScratch.assign ((size_t) (maximumBlockSize * oversamplingFactor), 0.0f);
    // Comes last because the glide length is worked out from the new sample rate.
    reset();
}

void ZTWaveShaperProcessor::reset()
{
    oversampler.reset();

    for (auto* stage : { &drive, &outputLevel, &driveBoost })
    {
        // The glide is counted in input samples, for example 4800 at 48 kHz. Any glide under way
        // ends here at its target.
        stage->smoothed.reset ((int) std::floor (sampleRate * glideSeconds));
        stage->smoothed.setCurrentAndTargetValue (stage->smoothed.getTargetValue());
    }
}

void ZTWaveShaperProcessor::applyBaseParameters()
{
    const std::pair<Stage*, float> stages[] { { &drive, settingDrive.load() },
                                              { &outputLevel, settingOutputLevel.load() },
                                              { &driveBoost, settingDriveBoost.load() } };

    for (auto [stage, value] : stages)
    {
        // The base is kept apart from the current value, so each modulation row starts from the
        // setting and not from the previous row's result.
        stage->base = value;
        stage->moveTo (value);
    }
}

namespace
{
// The framework's rational tanh; only called within -5 .. 5.
inline float rationalTanh (float v) noexcept
{
    // For large inputs this quotient grows like v / 28 instead of levelling off near 1, so callers
    // must keep v within the limit.
    const auto v2 = v * v;
    return v * (135135.0f + v2 * (17325.0f + v2 * (378.0f + v2)))
           / (135135.0f + v2 * (62370.0f + v2 * (3150.0f + 28.0f * v2)));
}

constexpr float rationalLimit = 5.0f;
} // namespace

// Interpolates linearly between neighbouring entries. For v = 6 the position is 26 / 0.0390625 =
// 665.6, so the result lies 0.6 of the way from entry 665 to entry 666. Inputs outside the table
// take its first or last entry.
float ZTWaveShaperProcessor::tableShape (float v) const noexcept
{
    const auto position = (v - tableStart) / tableStep;

    if (! (position >= 0.0f)) // also NaN
        return table.front();

    // Stops at the last entry, because the interpolation below also reads entry k + 1.
    if (position >= (float) (tableSize - 1))
        return table.back();

    const auto k = (int) position;
    const auto fraction = ((v - tableStart) - (float) k * tableStep) / tableStep;
    return table[(size_t) k] + (table[(size_t) k + 1] - table[(size_t) k]) * fraction;
}

// NaN fails both comparisons and so goes to tableShape, which answers with its first entry.
// shapeChannel makes the same choice for whole runs of samples.
float ZTWaveShaperProcessor::shape (float v) const noexcept
{
    return v >= -rationalLimit && v <= rationalLimit ? rationalTanh (v) : tableShape (v);
}

bool ZTWaveShaperProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    using namespace ZTBindingCodes::Parameter;
    // These codes have to stay the same as those applyModulation folds in.
    return snapshotAddresses (snapshot, address, { FX_DRIVE, FX_OUTPUT_LEVEL, FX_DRIVE_BOOST });
}

void ZTWaveShaperProcessor::applyModulation (const ZTModulationData& snapshot, int row, const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    // Held to the setting's limits, so a modulator cannot pass NaN or infinity on.
    drive.moveTo (foldClamped (snapshot, row, address, FX_DRIVE, drive.base, 0.0f, maxDrive));
    driveBoost.moveTo (
        foldClamped (snapshot, row, address, FX_DRIVE_BOOST, driveBoost.base, 0.0f, maxDriveBoost));
    outputLevel.moveTo (
        foldClamped (snapshot, row, address, FX_OUTPUT_LEVEL, outputLevel.base, 0.0f, maxOutputLevel));
}

// Tests the values aimed for, not the smoothed ones. The comparison is exact, and the neutral
// values are the ones the stages are declared with.
bool ZTWaveShaperProcessor::isTransparent() const noexcept
{
    return drive.current == 1.0f && driveBoost.current == 0.0f && outputLevel.current == 1.0f;
}

// Runs once per piece, before the channels, so that they all share the same glide values. The
// factor is 1 + boost * drive / 4: drive 8 and boost 0.5 give 2, and a sample of 0.1 is then
// driven to 0.1 * 8 * 2 = 1.6. numSamples must not exceed the prepared block size.
void ZTWaveShaperProcessor::advanceGlides (int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = drive.smoothed.getNextValue();
        const auto b = driveBoost.smoothed.getNextValue();
        pieceDrive[(size_t) i] = d;
        pieceFactor[(size_t) i] = (float) (1.0 + (double) b * 0.25 * (double) d);
        pieceOutputLevel[(size_t) i] = outputLevel.smoothed.getNextValue();
    }
}

template <int samplesPerStep>
void ZTWaveShaperProcessor::shapeChannel (float* samples, int numSteps) noexcept
{
    // The rational curve runs over the channel in loops of one glide step with fixed values,
    // which the compiler turns into vector code; the rare driven values beyond its range are
    // then looked up in the table.
    auto* driven = drivenScratch.data();

    for (int step = 0; step < numSteps; ++step)
    {
        const auto d = pieceDrive[(size_t) step];
        const auto factor = pieceFactor[(size_t) step];
        const auto o = pieceOutputLevel[(size_t) step];
        auto* x = samples + step * samplesPerStep;
        auto* v = driven + step * samplesPerStep;

        for (int k = 0; k < samplesPerStep; ++k)
        {
            // The driven value is kept because x is overwritten in place and the second pass still
            // needs it.
            v[k] = d * x[k] * factor;
            x[k] = o * rationalTanh (juce::jlimit (-rationalLimit, rationalLimit, v[k]));
        }
    }

    // Written as a negated range test so that NaN is caught as well. The division finds the glide
    // step of a sample: at four samples per step, sample 7 belongs to step 1.
    for (int i = 0; i < numSteps * samplesPerStep; ++i)
        if (! (driven[i] >= -rationalLimit && driven[i] <= rationalLimit))
            samples[i] = pieceOutputLevel[(size_t) (i / samplesPerStep)] * tableShape (driven[i]);
}

void ZTWaveShaperProcessor::shapeRange (juce::dsp::AudioBlock<float> block, bool oversampled) noexcept
{
    // The glides advanced once per input sample (advanceGlides), also when oversampled.
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        if (oversampled)
            shapeChannel<oversamplingFactor> (block.getChannelPointer (channel),
                                              (int) block.getNumSamples() / oversamplingFactor);
        else
            shapeChannel<1> (block.getChannelPointer (channel), (int) block.getNumSamples());
    }
}

void ZTWaveShaperProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // A neutral effect passes the signal through without the tanh curve, provided the base class's
    // switch is on. The glides do not advance on this path.
    if (getDisableEffectsWhenNotInUse() && isTransparent())
        return;

    const juce::ScopedNoDenormals noDenormals;
    // The oversampler is built for two channels, so further ones are left as they are.
    const auto channels = (size_t) juce::jlimit (0, 2, juce::jmin (getNumChannels(), buffer.getNumChannels()));
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, channels);

    // The oversampler's buffers hold one prepared block: a longer range runs in pieces.
    for (int done = 0; done < numSamples;)
    {
        // With 512 prepared, a range of 1200 runs as 512, 512 and 176.
        const auto length = juce::jmin (preparedBlockSize, numSamples - done);
        auto piece = block.getSubBlock ((size_t) (startSample + done), (size_t) length);
        advanceGlides (length);

        // Read once per piece, so a change of the setting cannot separate an upsampling from its
        // downsampling.
        if (highQuality.load())
        {
            shapeRange (oversampler.processSamplesUp (piece), true);
            oversampler.processSamplesDown (piece);
        }
        else
        {
            shapeRange (piece, false);
        }

        done += length;
    }
}
