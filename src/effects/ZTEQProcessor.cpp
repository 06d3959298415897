/*
 * Runs a peak or notch filter in place over up to two channels, with one filter state per channel
 * and shared coefficients. settingsChanged stores limited base values in atomics;
 * applyBaseParameters uses them directly, while applyModulation folds the modulation into them
 * first. Both pass through clamped into updateCoefficients, which recalculates only when something
 * differs from the set last applied. Until prepareToPlay has supplied a valid sample rate, no
 * coefficients can be calculated.
 */
#include "effects/ZTEQProcessor.h"

#include "foundation/ZTIdentifiers.h"
#include "modulation/ZTBindingCodes.h"

namespace
{
// The filter formulas divide by Q, so it must stay above zero.
constexpr float minQ = 0.01f;
constexpr float maxQ = 18.0f;
// Gain is a linear factor, not decibels: 1 leaves the band unchanged and 10 raises it by 20 dB.
constexpr float maxGain = 10.0f;
// The peak's gain enters its coefficients through a square root and a division: a factor of 0
// would make them infinite. The smallest factor still cuts the band very deeply.
constexpr float smallestPeakGain = 1.0e-15f;
} // namespace

// The sample rate takes part because the same 1000 Hz needs different coefficients at 48000 Hz and
// 96000 Hz. The comparison is exact, so even a tiny modulation step counts as a change.
bool ZTEQProcessor::Coefficients::operator== (const Coefficients& other) const noexcept
{
    return mode == other.mode && sampleRate == other.sampleRate && frequency == other.frequency
           && q == other.q && gain == other.gain;
}

ZTEQProcessor::ZTEQProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    attachEffectSetting (std::move (effectSetting));
}

bool ZTEQProcessor::isNotch (const ZTEffectSetting& effectSetting)
{
    // "notch" shares the peak's type code: only the element's own word tells them apart.
    return effectSetting.getTree()[ZTIdentifiers::type].toString() == "notch";
}

void ZTEQProcessor::settingsChanged()
{
    // Any type word other than exactly "notch" gives a peak.
    mode.store (isNotch (*setting) ? notch : peak);
    baseFrequency.store (clampFrequency (setting->frequency, maxFrequency.load()));
    baseQ.store (clampParameter (setting->q, minQ, maxQ));
    baseGain.store (clampParameter (setting->gain, 0.0f, maxGain));
}

void ZTEQProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    left.reset();
    right.reset();
    // The frequency limit and the rate must both be stored before applyBaseParameters, since
    // clamped reads them to build the new set.
    maxFrequency.store (maxFrequencyFor (sampleRate));
    preparedSampleRate.store (sampleRate);
    applyBaseParameters();
}

// Only the filters' memory of past samples is cleared; the coefficients stay, so the record in
// applied remains true.
void ZTEQProcessor::reset()
{
    left.reset();
    right.reset();
}

ZTEQProcessor::Coefficients ZTEQProcessor::clamped (int newMode, float frequency, float q,
                                                    float gain) const noexcept
{
    // The frequency is limited again although settingsChanged did so, because the rate may have
    // dropped since then and modulation can push the value past either end.
    return { newMode, preparedSampleRate.load(), clampFrequency (frequency, maxFrequency.load()),
             clampParameter (q, minQ, maxQ), clampParameter (gain, 0.0f, maxGain) };
}

void ZTEQProcessor::applyBaseParameters()
{
    updateCoefficients (clamped (mode.load(), baseFrequency.load(), baseQ.load(), baseGain.load()));
}

void ZTEQProcessor::updateCoefficients (const Coefficients& wanted) noexcept
{
    if (wanted == applied || wanted.sampleRate <= 0.0)
        return;

    applied = wanted;

    // The notch ignores the gain. For the peak, a gain of 0 becomes 1.0e-15, about -300 dB.
    const auto coefficients =
        wanted.mode == notch
            ? juce::IIRCoefficients::makeNotchFilter (wanted.sampleRate, wanted.frequency, wanted.q)
            : juce::IIRCoefficients::makePeakFilter (wanted.sampleRate, wanted.frequency, wanted.q,
                                                     juce::jmax (smallestPeakGain, wanted.gain));
    // Replacing the coefficients keeps each filter's state, so a sweep continues the signal
    // instead of restarting it.
    left.setCoefficients (coefficients);
    right.setCoefficients (coefficients);
}

bool ZTEQProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    return snapshotAddresses (snapshot, address,
                              { ZTBindingCodes::Parameter::FX_FILTER_FREQUENCY,
                                ZTBindingCodes::Parameter::FX_FILTER_Q,
                                ZTBindingCodes::Parameter::FX_FILTER_GAIN });
}

void ZTEQProcessor::applyModulation (const ZTModulationData& snapshot, int row,
                                     const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    // The folded values may lie outside their ranges here; clamped cuts them once at the end. The
    // mode is taken from the setting and cannot be modulated.
    const auto frequency = foldParameter (snapshot, row, address, FX_FILTER_FREQUENCY,
                                          baseFrequency.load());
    const auto q = foldParameter (snapshot, row, address, FX_FILTER_Q, baseQ.load());
    const auto gain = foldParameter (snapshot, row, address, FX_FILTER_GAIN, baseGain.load());

    updateCoefficients (clamped (mode.load(), frequency, q, gain));
}

void ZTEQProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Taking the smaller count keeps a mono buffer from being asked for a second channel; the
    // right filter's state then stays as it was.
    const auto channels = juce::jmin (getNumChannels(), buffer.getNumChannels());

    if (channels >= 1)
        left.processSamples (buffer.getWritePointer (0, startSample), numSamples);

    if (channels >= 2)
        right.processSamples (buffer.getWritePointer (1, startSample), numSamples);
}
