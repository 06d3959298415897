/*
 * Each channel reads its delay line, adds the scaled echo to the dry sample, and writes the
 * saturated sum of input and feedback back into the line. Parameters arrive in two steps:
 * settingsChanged and tempoChanged only store atomics, and applyBaseParameters or applyModulation
 * later turns them into the plain values processRange uses. Both routes end in setTimes, which
 * splits the time into left and right and gives each channel's smoother a new target in samples.
 * prepareToPlay must size the line and the smoothers first, so the constructor runs it once at a
 * default rate.
 */
#include "effects/ZTDelayProcessor.h"

#include "modulation/ZTBindingCodes.h"

#include <cmath>

namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr double glideSeconds = 0.2;
constexpr float inaudibleWetLevel = 1.0e-5f;
constexpr float maxModulatedOffset = 5.0f;

// Beats of each note value, shortest first: the instrument model's list of note values.
constexpr float noteValueBeats[ZTDelayProcessor::numNoteValues] {
    1.0f / 24.0f, 1.0f / 16.0f, 1.0f / 12.0f, 0.09375f, 1.0f / 8.0f, 1.0f / 6.0f, 0.1875f,
    0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 4.0f / 3.0f, 1.5f, 2.0f,
    8.0f / 3.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f, 20.0f
};

/*  tanh for the feedback path, at a fraction of the library function's cost: the framework's
    rational approximation, within 1e-4 of tanh over -5 .. 5, with the argument held there. */
float saturate (float v) noexcept
{
    // The limit matters because the approximation is only close to tanh inside that range; an
    // input of 40 is treated as 5 and gives about 1.
    return juce::dsp::FastMathApproximations::tanh (juce::jlimit (-5.0f, 5.0f, v));
}

// A tempo the host cannot have sent (NaN, zero, negative) plays at the default tempo.
float usableBpm (float bpm) noexcept
{
    return bpm > 0.0f && std::isfinite (bpm) ? bpm : 120.0f;
}
} // namespace

float ZTDelayProcessor::beatsOfNoteValue (int index) noexcept
{
    return noteValueBeats[juce::jlimit (0, numNoteValues - 1, index)];
}

ZTDelayProcessor::ZTDelayProcessor (ZTTempoSource* tempoSourceToUse,
                                    std::shared_ptr<ZTEffectSetting> effectSetting)
    : tempoSource (tempoSourceToUse)
{
    // The current tempo is read before listening starts, so a musical time is right even if no
    // tempo change ever arrives.
    if (tempoSource != nullptr)
        bpm.store (usableBpm (tempoSource->getBpm()));

    prepareToPlay (defaultSampleRate, 512);

    if (tempoSource != nullptr)
        tempoSource->addListener (this);

    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

ZTDelayProcessor::~ZTDelayProcessor()
{
    // The source keeps a pointer to this listener, so it must outlive the processor and let go of
    // it here.
    if (tempoSource != nullptr)
        tempoSource->removeListener (this);
}

void ZTDelayProcessor::settingsChanged()
{
    baseWet.store (clampParameter (setting->wetLevel, 0.0f, 1.0f));
    musical.store (setting->delayTimeFormat == 1);
    // The time is not cut to a range yet, because in the musical format it is an index, not
    // seconds. Non-finite values must stop here: a NaN would pass through jlimit and reach the
    // sample count.
    baseDelay.store (std::isfinite (setting->delayTime) ? setting->delayTime : 0.0f);
    baseOffset.store (std::isfinite (setting->stereoOffset) ? setting->stereoOffset : 0.0f);
    baseFeedback.store (clampParameter (setting->feedback, 0.0f, 1.0f));
}

void ZTDelayProcessor::tempoChanged (float newBpm, float)
{
    bpm.store (usableBpm (newBpm));
}

void ZTDelayProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    if (newSampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    sampleRate = newSampleRate;
    // At 44100 Hz this gives 441001, one sample more than the longest delay of 10 s.
    const auto lineSamples = (int) std::ceil (maxDelaySeconds * newSampleRate) + 1;
    delayLine.setMaximumDelayInSamples (lineSamples);
    delayLine.prepare ({ newSampleRate, (juce::uint32) maximumBlockSize, 2 });
    lineLength = lineSamples;
    reset();

    for (auto& smoother : delaySmoothers)
        smoother.reset ((int) std::floor (glideSeconds * newSampleRate));

    applyBaseParameters();
    // setTimes returns early when the seconds are unchanged, yet a new rate changes their length
    // in samples: 0.5 s is 22050 samples at 44100 Hz and 24000 at 48000 Hz. The targets are
    // therefore recomputed unconditionally.
    applyTimes();

    // Jumping to the target makes playback start at the right time instead of gliding from the old
    // one.
    for (auto& smoother : delaySmoothers)
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
}

void ZTDelayProcessor::reset()
{
    // Clearing up to ten seconds of line would cost a player's chain a large part of a block at
    // every note start; instead, whatever the line held before is read as silence.
    for (auto& count : samplesSinceReset)
        count = 0;
}

float ZTDelayProcessor::effectiveBaseDelay() const noexcept
{
    const auto base = baseDelay.load();

    if (! musical.load())
        return base;

    // Limiting before the cast keeps a huge value from overflowing int; beatsOfNoteValue then cuts
    // -1 and 25 to the ends of the table. Index 13 is one beat, so 120 BPM gives 60 / 120 x 1 =
    // 0.5 s.
    const auto index = (int) juce::jlimit (-1.0f, (float) numNoteValues, base);
    return 60.0f / bpm.load() * beatsOfNoteValue (index);
}

void ZTDelayProcessor::applyBaseParameters()
{
    wet = baseWet.load();
    feedback = baseFeedback.load();
    setTimes (effectiveBaseDelay(), baseOffset.load());
}

void ZTDelayProcessor::setTimes (float newDelaySeconds, float newStereoOffset) noexcept
{
    if (newDelaySeconds == delaySeconds && newStereoOffset == stereoOffset)
        return;

    delaySeconds = newDelaySeconds;
    stereoOffset = newStereoOffset;
    applyTimes();
}

void ZTDelayProcessor::applyTimes() noexcept
{
    // With 0.5 s and an offset of -0.02 the left time is 0.51 s and the right 0.49 s. Each side is
    // limited separately, so near the ends the distance between them shrinks.
    leftSeconds = juce::jlimit (minDelaySeconds, maxDelaySeconds, delaySeconds - stereoOffset * 0.5f);
    rightSeconds = juce::jlimit (minDelaySeconds, maxDelaySeconds, delaySeconds + stereoOffset * 0.5f);
    moveSmoother (delaySmoothers[0], leftSeconds);
    moveSmoother (delaySmoothers[1], rightSeconds);
}

void ZTDelayProcessor::moveSmoother (juce::LinearSmoothedValue<float>& smoother, float seconds) noexcept
{
    const auto target = (float) std::round (seconds * sampleRate);

    // A new target starts a full-length glide from the present value, so an unchanged one is left
    // alone. Targets are whole samples, which means a settled delay reads without interpolating.
    if (target != smoother.getTargetValue())
        smoother.setTargetValue (target);
}

bool ZTDelayProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    using namespace ZTBindingCodes::Parameter;
    // These are the four parameters applyModulation folds; the two lists must stay in step.
    return snapshotAddresses (snapshot, address, { FX_WET_LEVEL, FX_DELAY_TIME, FX_STEREO_OFFSET, FX_FEEDBACK });
}

void ZTDelayProcessor::applyModulation (const ZTModulationData& snapshot, int row, const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    const auto base = baseDelay.load();
    const auto offsetBase = baseOffset.load();
    const auto newDelay = foldParameter (snapshot, row, address, FX_DELAY_TIME, base);
    const auto newOffset = foldParameter (snapshot, row, address, FX_STEREO_OFFSET, offsetBase);

    wet = foldClamped (snapshot, row, address, FX_WET_LEVEL, baseWet.load(), 0.0f, 1.0f);
    feedback = foldClamped (snapshot, row, address, FX_FEEDBACK, baseFeedback.load(), 0.0f, 1.0f);

    // A modulated time is seconds even in the musical format.
    setTimes (newDelay != base ? clampParameter (newDelay, minDelaySeconds, maxDelaySeconds)
                               : effectiveBaseDelay(),
              newOffset != offsetBase ? clampParameter (newOffset, 0.0f, maxModulatedOffset) : offsetBase);
}

void ZTDelayProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // On this path the buffer stays dry, and the line, the glides and the counts all stand still.
    if (getDisableEffectsWhenNotInUse() && baseWet.load() < inaudibleWetLevel)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel, startSample);
        auto& smoother = delaySmoothers[channel];
        auto& pushed = samplesSinceReset[channel];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto d = smoother.getNextValue();
            auto y = delayLine.popSample (channel, d);

            // A fractional delay of 100.5 interpolates between the samples 100 and 101 back, so
            // 100 pushed samples are too few and 101 are enough.
            if ((float) pushed < d)
                y = 0.0f; // written before the last reset

            // The read comes before this push, so a delay of one sample returns the previous
            // input. The wet level is left out of the feedback, which keeps the decay of the
            // repeats independent of the mix.
            delayLine.pushSample (channel, saturate (y * feedback + x));
            samples[i] = x + y * wet;
            // Holding the count at the line's length prevents overflow and still exceeds the
            // longest delay.
            pushed = juce::jmin (pushed + 1, lineLength);
        }
    }
}
