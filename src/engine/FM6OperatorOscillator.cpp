/*
 * Renders a voice of six sine operators that modulate each other's phase along one of 32 fixed
 * routings. Setters and applyModulation only store targets: getNextSample picks up level, feedback
 * and algorithm changes and spreads them over 64 samples, while ratio and fixed-frequency changes
 * wait for the next setFrequency. Each sample takes the envelopes first, then the glides, then the
 * operators from 6 down to 1, and moves the phases last. After an algorithm change the old routing
 * is rendered alongside the new one and faded out. noteOn starts the envelopes and skips any
 * pending glide, but leaves the phases to resetPhase.
 */
#include "engine/FM6OperatorOscillator.h"

#include "engine/ZTOscillatorMath.h"
#include "modulation/ZTBindingCodes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int glideLength = 64; // one slice of modulation
constexpr float maxLevel = 1000.0f;
constexpr float feedbackScale = 0.39209768f;
// Phases here are counted in cycles, so the feedback, scaled in radians, has to be converted.
constexpr float radiansToCycles = (float) (1.0 / juce::MathConstants<double>::twoPi);

namespace Codes = ZTBindingCodes::Parameter;
constexpr int algorithmCode = Codes::OSCILLATOR_FM_ALGORITHM;
constexpr int firstLevelCode = Codes::OSCILLATOR_FM_OP1_LEVEL;
constexpr int firstRatioCode = Codes::OSCILLATOR_FM_OP1_RATIO;
constexpr int firstFeedbackCode = Codes::OSCILLATOR_FM_OP1_FEEDBACK;
constexpr int allFeedbackCode = Codes::OSCILLATOR_FM_FEEDBACK;
// The codes of single operators are computed as first code plus index, which works only while each
// group of six is numbered without gaps.
static_assert (Codes::OSCILLATOR_FM_OP6_LEVEL == firstLevelCode + 5 && Codes::OSCILLATOR_FM_OP6_RATIO == firstRatioCode + 5
               && Codes::OSCILLATOR_FM_OP6_FEEDBACK == firstFeedbackCode + 5 && allFeedbackCode == firstFeedbackCode + 6);

// NaN needs its own test, because std::clamp would hand it back unchanged. Infinity is clamped
// like any other value.
float limitLevel (float level) noexcept
{
    return std::isnan (level) ? 0.0f : std::clamp (level, 0.0f, maxLevel);
}

float limitFeedback (float feedback) noexcept
{
    return std::isnan (feedback) ? 0.0f : std::clamp (feedback, 0.0f, 1.0f);
}

// Turns a one-based operator number into its mask bit: op (3) is 1 << 2 = 4.
constexpr std::uint8_t op (int n)
{
    return (std::uint8_t) (1 << (n - 1));
}

/** For each algorithm: which operators modulate operators 1..6, which are carriers, and which
    one feeds back on itself. Modulators always have higher numbers than what they modulate, so
    evaluating from operator 6 down gives every operator its inputs first. */
struct Routing
{
    std::array<std::uint8_t, 6> modulators; // bit j: operator j + 1 modulates this one
    // Uses the same bit layout as the modulators; these operators are summed into the output.
    std::uint8_t carriers;
    // A zero-based index, unlike the numbers given to op(): 5 means operator 6.
    int feedbackOperator;
};

// Algorithm n stands at index n - 1. In the first row operator 2 modulates 1, while 6 modulates 5,
// 5 modulates 4 and 4 modulates 3; operators 1 and 3 are heard, and operator 6 feeds back. A new
// row must keep modulators numbered above what they modulate, or renderOperator would read an
// output that is still zero.
constexpr std::array<Routing, 32> routings { {
    { { op (2), 0, op (4), op (5), op (6), 0 }, op (1) | op (3), 5 },                               // 1
    { { op (2), 0, op (4), op (5), op (6), 0 }, op (1) | op (3), 1 },                               // 2
    { { op (2), op (3), 0, op (5), op (6), 0 }, op (1) | op (4), 5 },                               // 3
    { { op (2), op (3), 0, op (5), op (6), 0 }, op (1) | op (4), 3 },                               // 4
    { { op (2), 0, op (4), 0, op (6), 0 }, op (1) | op (3) | op (5), 5 },                           // 5
    { { op (2), 0, op (4), 0, op (6), 0 }, op (1) | op (3) | op (5), 4 },                           // 6
    { { op (2), 0, op (4) | op (5), 0, op (6), 0 }, op (1) | op (3), 5 },                           // 7
    { { op (2), 0, op (4) | op (5), 0, op (6), 0 }, op (1) | op (3), 3 },                           // 8
    { { op (2), 0, op (4) | op (5), 0, op (6), 0 }, op (1) | op (3), 1 },                           // 9
    { { op (2), op (3), 0, op (5) | op (6), 0, 0 }, op (1) | op (4), 2 },                           // 10
    { { op (2), op (3), 0, op (5) | op (6), 0, 0 }, op (1) | op (4), 5 },                           // 11
    { { op (2), 0, op (4) | op (5) | op (6), 0, 0, 0 }, op (1) | op (3), 1 },                       // 12
    { { op (2), 0, op (4) | op (5) | op (6), 0, 0, 0 }, op (1) | op (3), 5 },                       // 13
    { { op (2), 0, op (4), op (5) | op (6), 0, 0 }, op (1) | op (3), 5 },                           // 14
    { { op (2), 0, op (4), op (5) | op (6), 0, 0 }, op (1) | op (3), 1 },                           // 15
    { { op (2) | op (3) | op (5), 0, op (4), 0, op (6), 0 }, op (1), 5 },                           // 16
    { { op (2) | op (3) | op (5), 0, op (4), 0, op (6), 0 }, op (1), 1 },                           // 17
    { { op (2) | op (3) | op (4), 0, 0, op (5), op (6), 0 }, op (1), 2 },                           // 18
    { { op (2), op (3), 0, op (6), op (6), 0 }, op (1) | op (4) | op (5), 5 },                      // 19
    { { op (3), op (3), 0, op (5) | op (6), 0, 0 }, op (1) | op (2) | op (4), 2 },                  // 20
    { { op (3), op (3), 0, op (6), op (6), 0 }, op (1) | op (2) | op (4) | op (5), 2 },             // 21
    { { op (2), 0, op (6), op (6), op (6), 0 }, op (1) | op (3) | op (4) | op (5), 5 },             // 22
    { { 0, op (3), 0, op (6), op (6), 0 }, op (1) | op (2) | op (4) | op (5), 5 },                  // 23
    { { 0, 0, op (6), op (6), op (6), 0 }, op (1) | op (2) | op (3) | op (4) | op (5), 5 },         // 24
    { { 0, 0, 0, op (6), op (6), 0 }, op (1) | op (2) | op (3) | op (4) | op (5), 5 },              // 25
    { { 0, op (3), 0, op (5) | op (6), 0, 0 }, op (1) | op (2) | op (4), 5 },                       // 26
    { { 0, op (3), 0, op (5) | op (6), 0, 0 }, op (1) | op (2) | op (4), 2 },                       // 27
    { { op (2), 0, op (4), op (5), 0, 0 }, op (1) | op (3) | op (6), 4 },                           // 28
    { { 0, 0, op (4), 0, op (6), 0 }, op (1) | op (2) | op (3) | op (5), 5 },                       // 29
    { { 0, 0, op (4), op (5), 0, 0 }, op (1) | op (2) | op (3) | op (6), 4 },                       // 30
    { { 0, 0, 0, 0, op (6), 0 }, op (1) | op (2) | op (3) | op (4) | op (5), 5 },                   // 31
    { { 0, 0, 0, 0, 0, 0 }, op (1) | op (2) | op (3) | op (4) | op (5) | op (6), 5 },               // 32
} };

} // namespace


// Operators start at the ratios 1 to 6. The final snap makes the current levels and the algorithm
// agree with the targets, so the first sample does not begin with a glide.
FM6OperatorOscillator::FM6OperatorOscillator() noexcept
{
    for (int i = 0; i < numOperators; ++i)
        operators[(size_t) i].ratio = (float) (i + 1);

    for (auto& envelope : rateLevelEnvelope)
        envelope.reset();

    snapToTargets();
}

// Algorithms are numbered from 1. Only the target is set here; the switch itself happens in
// takeNewTargets, before the next sample. The clamp keeps later lookups at number - 1 inside the
// renderer tables.
void FM6OperatorOscillator::setAlgorithm (int newAlgorithm) noexcept
{
    targetAlgorithm = std::clamp (newAlgorithm, 1, numAlgorithms);
    targetsChanged = true;
}

// The index is zero-based and not checked, here and in the other operator setters.
void FM6OperatorOscillator::setOperatorLevel (int i, float level) noexcept
{
    operators[(size_t) i].level = limitLevel (level);
    targetsChanged = true;
}

// The new ratio is not heard until setFrequency is called again, as only that method looks at
// frenquenciesChanged. The value is stored unchecked: negative ratios are allowed, and
// updateIncrements deals with results that are not finite.
void FM6OperatorOscillator::setOperatorRatio (int i, float ratio) noexcept
{
    auto& value = operators[(size_t) i].ratio;
    if (value != ratio)
    {
        value = ratio;
        frequenciesChanged = true;
    }
}

void FM6OperatorOscillator::setOperatorFeedback (int i, float feedback) noexcept
{
    operators[(size_t) i].feedback = limitFeedback (feedback);
    targetsChanged = true;
}

void FM6OperatorOscillator::setOperatorFixedFrequency (int i, bool fixed, float frequency) noexcept
{
    auto& o = operators[(size_t) i];
    // Negative, infinite and NaN frequencies become 0 Hz, which leaves the operator's phase
    // standing still.
    const float hz = std::isfinite (frequency) ? std::max (0.0f, frequency) : 0.0f;
    if (o.fixed != fixed || o.fixedFrequency != hz)
    {
        o.fixed = fixed;
        o.fixedFrequency = hz;
        frequenciesChanged = true;
    }
}

// The rates, levels and ADSR values are handed to the envelopes at noteOn, whereas rateLevelMode
// is also consulted while a note sounds. The remaining values go through the single setters, so
// the same limits and change flags apply.
void FM6OperatorOscillator::setOperator (int i, const Operator& values) noexcept
{
    auto& o = operators[(size_t) i];
    o.rateLevelMode = values.rateLevelMode;
    o.adsr = values.adsr;
    for (size_t s = 0; s < 4; ++s)
    {
        o.rates[s] = std::clamp (values.rates[s], 0, 99);
        o.levels[s] = std::clamp (values.levels[s], 0, 99);
    }

    setOperatorRatio (i, values.ratio);
    setOperatorLevel (i, values.level);
    setOperatorFeedback (i, values.feedback);
    setOperatorFixedFrequency (i, values.fixed, values.fixedFrequency);
}

void FM6OperatorOscillator::setFrequency (float frequency, float newSampleRate)
{
    // The flag is part of the test because a ratio or fixed frequency may have changed while the
    // note and the sample rate stayed the same.
    if (frequency == noteFrequency && (double) newSampleRate == sampleRate && ! frequenciesChanged)
        return;

    noteFrequency = std::isfinite (frequency) ? frequency : 0.0f;
    sampleRate = newSampleRate;
    updateIncrements();
}

// Works out how many cycles each operator moves per sample. A 440 Hz note at ratio 2 and a rate of
// 44000 gives 880 / 44000 = 0.02. A fixed operator ignores the note. An unusable sample rate gives
// 0.
void FM6OperatorOscillator::updateIncrements() noexcept
{
    frequenciesChanged = false;
    const bool usableRate = sampleRate > 0.0 && std::isfinite (sampleRate);

    for (size_t i = 0; i < (size_t) numOperators; ++i)
    {
        const auto& o = operators[i];
        const double hz = o.fixed ? (double) o.fixedFrequency : (double) o.ratio * (double) noteFrequency;
        // std::fmod keeps the sign, so 2.5 cycles become 0.5 and -2.5 become -0.5. The phase wrap
        // in nextSampleOf relies on this range.
        double increment = usableRate ? hz / sampleRate : 0.0;
        // A whole number of cycles per sample is no motion at all; negative ratios run backwards.
        increment = std::isfinite (increment) ? std::fmod (increment, 1.0) : 0.0;
        phaseIncrement[i] = (float) increment;
    }
}

// Clears what carries over from sample to sample: phases, both feedback memories, envelopes and
// glides. The settings of the operators stay.
void FM6OperatorOscillator::resetPhase()
{
    phase.fill (0.0f);
    feedbackState.fill (0.0f);
    crossoverFeedbackState.fill (0.0f);
    for (auto& envelope : adsr)
        envelope.reset();
    for (auto& envelope : rateLevelEnvelope)
        envelope.reset();
    envelopeValue.fill (0.0f);
    envelopeStep.fill (0.0f);
    envelopeSamplesLeft = 0;
    snapToTargets();
}

void FM6OperatorOscillator::noteOn (float /*velocity: FM operators play the same at every velocity*/)
{
    // Envelopes need a usable rate even if setFrequency has not supplied one yet.
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;

    for (size_t i = 0; i < (size_t) numOperators; ++i)
    {
        const auto& o = operators[i];
        if (o.rateLevelMode)
        {
            rateLevelEnvelope[i].start (o.rates, o.levels, rate);
            envelopeValue[i] = envelopeStep[i] = 0.0f; // the first stretch takes its first step
            continue;
        }

        static constexpr ZTCurvedADSR::Parameters held { 0.0f, 0.0f, 1.0f, 100.0f, -100.0f, 100.0f, 100.0f };
        adsr[i].setSampleRate (rate);
        // A negative release marks an operator that takes the fixed parameters above instead of
        // its own. noteOff tests for the same sign and leaves such an operator alone.
        adsr[i].setParameters (o.adsr.release < 0.0f ? held : o.adsr);
        adsr[i].noteOn();
        envelopeValue[i] = adsr[i].getNextSample();
        envelopeStep[i] = 0.0f;
    }

    // With the counter at 0, the first sample of the note calls takeEnvelopeStep at once. Pending
    // level, feedback and algorithm changes apply from that sample without a glide.
    envelopeSamplesLeft = 0;
    snapToTargets();
}

void FM6OperatorOscillator::noteOff() noexcept
{
    for (size_t i = 0; i < (size_t) numOperators; ++i)
    {
        if (operators[i].rateLevelMode)
            rateLevelEnvelope[i].release();
        else if (operators[i].adsr.release >= 0.0f && ! adsr[i].isIdle())
            adsr[i].noteOff();
    }
}

// All six operators have to end, including those that only modulate. For an ADSR the idle state is
// not enough: its last straight stretch may still be on the way down, so the value must also have
// reached exactly 0.
bool FM6OperatorOscillator::isFinished() const noexcept
{
    for (size_t i = 0; i < (size_t) numOperators; ++i)
        if (operators[i].rateLevelMode ? ! rateLevelEnvelope[i].isFinished()
                                       : ! (adsr[i].isIdle() && envelopeValue[i] == 0.0f))
            return false;

    return true;
}

// Makes the targets current at once and cancels any glide or crossover. Clearing targetsChanged
// keeps the next sample from planning a glide over no distance.
void FM6OperatorOscillator::snapToTargets() noexcept
{
    for (size_t i = 0; i < (size_t) numOperators; ++i)
    {
        currentLevel[i] = operators[i].level;
        currentFeedback[i] = operators[i].feedback;
    }

    glideSamplesLeft = 0;
    algorithm = previousAlgorithm = targetAlgorithm;
    crossoverSamplesLeft = 0;
    targetsChanged = false;
}

// Plans the way from the current values to the targets. A glide already under way is planned anew
// from where it stands, again over the full 64 samples.
void FM6OperatorOscillator::takeNewTargets() noexcept
{
    targetsChanged = false;

    if (targetAlgorithm != algorithm)
    {
        previousAlgorithm = algorithm;
        algorithm = targetAlgorithm;
        crossoverSamplesLeft = glideLength;
        // Both routings run side by side during the crossover, so each needs its own feedback
        // memory. The old one continues from a copy.
        crossoverFeedbackState = feedbackState;
    }

    bool glide = false;
    for (size_t i = 0; i < (size_t) numOperators; ++i)
    {
        const auto steps = (float) glideLength;
        // Going from level 0.2 to 1.0 takes 64 steps of 0.0125.
        levelStep[i] = (operators[i].level - currentLevel[i]) / steps;
        feedbackStep[i] = (operators[i].feedback - currentFeedback[i]) / steps;
        glide = glide || levelStep[i] != 0.0f || feedbackStep[i] != 0.0f;
    }

    glideSamplesLeft = glide ? glideLength : 0;
}

// Computes one operator for one sample. The routing is known at compile time, so inputs that are
// not connected leave no code behind. Here op is zero-based, and out must already hold the outputs
// of the higher operators.
template <int algorithmIndex, int op>
void FM6OperatorOscillator::renderOperator (const Envelopes& envelope, FeedbackStates& feedbackStates,
                                            std::array<float, numOperators>& out, float& sum) const noexcept
{
    constexpr auto& routing = routings[(size_t) algorithmIndex];
    constexpr unsigned int inputs = routing.modulators[(size_t) op];
    constexpr bool feedsBack = routing.feedbackOperator == op;

    // The summed outputs of the modulators; 4 pi radians, two cycles, per unit.
    float modulation = 0.0f;
    // Bit 1 stands for operator 2, whose output is out[1]. Bit 0 is not tested, since operator 1
    // modulates nothing in the table.
    if constexpr ((inputs & 0x02u) != 0) modulation += out[1];
    if constexpr ((inputs & 0x04u) != 0) modulation += out[2];
    if constexpr ((inputs & 0x08u) != 0) modulation += out[3];
    if constexpr ((inputs & 0x10u) != 0) modulation += out[4];
    if constexpr ((inputs & 0x20u) != 0) modulation += out[5];

    // The gains are ready before the sine is: only the sine and one product lie on the path
    // from one sample's feedback to the next.
    const float gain = currentLevel[(size_t) op] * envelope[(size_t) op];
    float cycles = phase[(size_t) op] + 2.0f * modulation;
    if constexpr (feedsBack)
        cycles += feedbackStates[(size_t) op];

    const float value = ZTOscillatorMath::sinCycles (cycles) * gain;
    // Stored for the next sample, where it shifts this operator's own phase. Scaling it now leaves
    // only an addition in front of the next sine.
    if constexpr (feedsBack)
        feedbackStates[(size_t) op] = value * (currentFeedback[(size_t) op] * (feedbackScale * radiansToCycles));

    out[(size_t) op] = value;
    if constexpr ((routing.carriers & (1u << op)) != 0)
        sum += value;
}

// Evaluates the operators from index 5 down to 0, as the order of the routing table demands. The
// phases are read but not moved, so two routings can be rendered for the same sample.
template <int algorithmIndex>
float FM6OperatorOscillator::renderRouting (const Envelopes& envelope, FeedbackStates& feedbackStates) const noexcept
{
    std::array<float, numOperators> out {};
    float sum = 0.0f;
    renderOperator<algorithmIndex, 5> (envelope, feedbackStates, out, sum);
    renderOperator<algorithmIndex, 4> (envelope, feedbackStates, out, sum);
    renderOperator<algorithmIndex, 3> (envelope, feedbackStates, out, sum);
    renderOperator<algorithmIndex, 2> (envelope, feedbackStates, out, sum);
    renderOperator<algorithmIndex, 1> (envelope, feedbackStates, out, sum);
    renderOperator<algorithmIndex, 0> (envelope, feedbackStates, out, sum);
    return sum;
}

// Builds one function pointer per algorithm. The crossover needs this table because the previous
// algorithm is known only at run time.
template <std::size_t... indices>
constexpr std::array<FM6OperatorOscillator::RoutingRenderer, FM6OperatorOscillator::numAlgorithms>
FM6OperatorOscillator::makeRenderers (std::index_sequence<indices...>)
{
    return { &FM6OperatorOscillator::renderRouting<(int) indices>... };
}

const std::array<FM6OperatorOscillator::RoutingRenderer, FM6OperatorOscillator::numAlgorithms>
    FM6OperatorOscillator::renderers = makeRenderers (std::make_index_sequence<numAlgorithms>());

void FM6OperatorOscillator::nextEnvelopes (Envelopes& envelope) noexcept
{
    // A stretch begins with the counter at its length minus one, so the test turns negative again
    // after exactly one stretch of samples.
    if (--envelopeSamplesLeft < 0)
        takeEnvelopeStep();

    for (size_t i = 0; i < (size_t) numOperators; ++i)
    {
        // The value is handed out before the step is added, so a stretch starts on the level where
        // the last one ended.
        envelope[i] = envelopeValue[i];
        envelopeValue[i] += envelopeStep[i];
    }
}

void FM6OperatorOscillator::takeEnvelopeStep() noexcept
{
    // ADSR levels are computed every few samples and joined by straight lines: the curves are
    // far slower than that, and computing them every sample would cost more than the sines. A
    // rate/level envelope moves only every 64 samples, at the start of one of these stretches,
    // so it keeps its level for the whole stretch.
    envelopeSamplesLeft = envelopeControlInterval - 1;

    for (size_t i = 0; i < (size_t) numOperators; ++i)
    {
        if (operators[i].rateLevelMode)
        {
            envelopeValue[i] = rateLevelEnvelope[i].advanceSamples (envelopeControlInterval);
            envelopeStep[i] = 0.0f;
        }
        else if (adsr[i].isIdle() && envelopeValue[i] < 1.0e-6f)
        {
            // Adding up the steps can end a rounding error away from zero. Setting exactly 0 here
            // is what lets isFinished compare with 0.
            envelopeValue[i] = envelopeStep[i] = 0.0f; // the last stretch has come down: silent
        }
        else
        {
            // Skipping all but one sample and reading the next gives the level one whole stretch
            // ahead. Divided by the length of the stretch, the difference is the step that arrives
            // there just as the next stretch begins.
            adsr[i].skip (envelopeControlInterval - 1);
            envelopeStep[i] = (adsr[i].getNextSample() - envelopeValue[i]) / (float) envelopeControlInterval;
        }
    }
}

// Renders one complete sample for the algorithm fixed at compile time. The order matters:
// envelopes and glides supply the gains that the operators use, and the phases may move only after
// both routings have read them.
template <int algorithmIndex>
float FM6OperatorOscillator::nextSampleOf() noexcept
{
    Envelopes envelope;
    nextEnvelopes (envelope);

    if (glideSamplesLeft > 0)
    {
        // The last step takes the target itself, so the rounding errors of 63 additions do not
        // remain in the level.
        const bool last = --glideSamplesLeft == 0;
        for (size_t i = 0; i < (size_t) numOperators; ++i)
        {
            currentLevel[i] = last ? operators[i].level : currentLevel[i] + levelStep[i];
            currentFeedback[i] = last ? operators[i].feedback : currentFeedback[i] + feedbackStep[i];
        }
    }

    float out = renderRouting<algorithmIndex> (envelope, feedbackState);

    if (crossoverSamplesLeft > 0)
    {
        // The old routing shares envelopes, levels and phases with the new one and differs only in
        // its connections and its feedback memory.
        const float old = (this->*renderers[(size_t) previousAlgorithm - 1]) (envelope, crossoverFeedbackState);
        // Falls from 64/65 on the first sample to 1/65 on the last. Dividing by 65 instead of 64
        // lets the new routing be heard from the first sample and leaves no larger step at the
        // end.
        const float oldShare = (float) crossoverSamplesLeft / (float) (glideLength + 1);
        out += (old - out) * oldShare;
        --crossoverSamplesLeft;
    }

    for (size_t i = 0; i < (size_t) numOperators; ++i)
    {
        // Increments lie inside -1 .. 1, so one step back into 0 ..< 1 is enough.
        auto p = phase[i] + phaseIncrement[i];
        // Moving 0.9 by 0.3 gives 1.2 and wraps to 0.2; moving 0.1 by -0.3 gives -0.2 and wraps to
        // 0.8.
        p -= p >= 1.0f ? 1.0f : 0.0f;
        p += p < 0.0f ? 1.0f : 0.0f;
        phase[i] = p;
    }

    return ZTOscillatorMath::sanitise (0.5f * out);
}

// Like makeRenderers, but for the whole sample, with index n again holding algorithm n + 1.
template <std::size_t... indices>
constexpr std::array<FM6OperatorOscillator::SampleRenderer, FM6OperatorOscillator::numAlgorithms>
FM6OperatorOscillator::makeSampleRenderers (std::index_sequence<indices...>)
{
    return { &FM6OperatorOscillator::nextSampleOf<(int) indices>... };
}

const std::array<FM6OperatorOscillator::SampleRenderer, FM6OperatorOscillator::numAlgorithms>
    FM6OperatorOscillator::sampleRenderers = makeSampleRenderers (std::make_index_sequence<numAlgorithms>());

float FM6OperatorOscillator::getNextSample()
{
    // Has to come before the lookup below, because it may change the algorithm that selects the
    // function.
    if (targetsChanged)
        takeNewTargets();

    // One function per algorithm for the whole sample, so the routing is compiled into it.
    return (this->*sampleRenderers[(size_t) algorithm - 1]) ();
}

// Each sample's feedback depends on the one before, so skipped samples are rendered in full and
// thrown away. Skipping costs as much as playing.
void FM6OperatorOscillator::skip (unsigned int numSamples)
{
    for (unsigned int i = 0; i < numSamples; ++i)
        getNextSample();
}

// Tells whether the snapshot holds a target for any code that applyModulation handles. Without a
// snapshot there is none.
bool FM6OperatorOscillator::hasModulation (const std::shared_ptr<ZTModulationData>& snapshot, int level,
                                           int groupIndex, int effectIndex, const int* tags, int tagCount) const
{
    if (snapshot == nullptr)
        return false;

    auto asks = [&] (int code)
    { return snapshot->hasTarget (ZTBindingCodes::generalType, level, code, groupIndex, effectIndex, tags, tagCount); };

    if (asks (algorithmCode) || asks (allFeedbackCode))
        return true;

    // Walks every code from the first level up to the last single feedback, so the ratios have to
    // be numbered between those two groups.
    for (int code = firstLevelCode; code < allFeedbackCode; ++code)
        if (asks (code))
            return true;

    return false;
}

// Starts from the stored targets and writes the results back into them. The next call therefore
// builds on these results unless the setters have restored the unmodulated values in between.
void FM6OperatorOscillator::applyModulation (const ZTModulationData::Row* row, int level, int groupIndex,
                                             int effectIndex, const int* tags, int tagCount)
{
    if (row == nullptr)
        return;

    // Kept as a fraction while several entries work on it, and rounded only once at the end.
    double workingAlgorithm = targetAlgorithm;
    std::array<float, numOperators> levels {}, ratios {}, feedbacks {};
    for (size_t i = 0; i < (size_t) numOperators; ++i)
    {
        levels[i] = operators[i].level;
        ratios[i] = operators[i].ratio;
        feedbacks[i] = operators[i].feedback;
    }

    for (const auto& entry : *row)
    {
        auto matches = [&] (int code)
        { return entry.matches (ZTBindingCodes::generalType, level, code, groupIndex, effectIndex, tags, tagCount); };

        if (matches (algorithmCode))
            workingAlgorithm = entry.applyTo (workingAlgorithm);

        if (matches (allFeedbackCode))
        {
            // The common feedback is worked out from operator 1 and, if it changes, replaces all
            // six: with 0.2 and 0.5 on the first two, an entry that turns 0.2 into 0.6 sets both
            // to 0.6. If it does not change, the separate values survive. Later entries of the row
            // build on the result.
            const auto all = (float) entry.applyTo (feedbacks[0]);
            if (all != feedbacks[0])
                feedbacks.fill (all);
        }

        for (size_t i = 0; i < (size_t) numOperators; ++i)
        {
            if (matches (firstLevelCode + (int) i))
                levels[i] = (float) entry.applyTo (levels[i]);
            if (matches (firstRatioCode + (int) i))
                ratios[i] = (float) entry.applyTo (ratios[i]);
            if (matches (firstFeedbackCode + (int) i))
                feedbacks[i] = (float) entry.applyTo (feedbacks[i]);
        }
    }

    // A result that is not finite keeps the algorithm as it was. Clamping before the conversion
    // keeps huge values out of the cast to int; 4.6 becomes algorithm 5.
    if (std::isfinite (workingAlgorithm))
        setAlgorithm ((int) std::clamp (std::nearbyint (workingAlgorithm), 1.0, (double) numAlgorithms));

    for (int i = 0; i < numOperators; ++i)
    {
        // The setters apply the limits, so entries may overshoot on the way. Levels and feedbacks
        // glide from the next sample on, while changed ratios wait for setFrequency.
        setOperatorLevel (i, levels[(size_t) i]);
        setOperatorRatio (i, ratios[(size_t) i]);
        setOperatorFeedback (i, feedbacks[(size_t) i]);
    }
}
