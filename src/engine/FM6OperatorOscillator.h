#pragma once

#include "engine/ZTCurvedADSR.h"
#include "engine/ZTOscillator.h"
#include "engine/ZTRateLevelEnvelope.h"

#include <array>
#include <cstdint>
#include <utility>

/**
    Six sine operators that phase-modulate one another in one of 32 fixed routings (algorithms),
    one operator of each routing with self-feedback. Each operator runs at a ratio of the note
    frequency or at a fixed frequency, with its own level, feedback amount and amplitude
    envelope: a curved ADSR or a four-rate, four-level envelope.

    The player writes the sound's algorithm and operator values at every slice of 64 samples and
    then lets modulation change them. Changes of level and feedback glide over the next 64
    samples and a change of algorithm crosses over from the old routing to the new one in that
    time, so a modulated parameter never steps the output; frequency changes keep every phase.

    Each operator's sine comes from a table read linearly (about 3e-7 from the true sine), the
    routing of each algorithm is compiled into its own function, and ADSR envelopes are computed
    every 16 samples and joined by straight lines; rate/level envelopes step every 64 samples.

    Bad values are made harmless: the algorithm is limited to 1..32, feedback to 0..1, levels to
    0..1000, a fixed frequency below 0 counts as 0, and a frequency that is not finite stops its
    operator; ratios are taken as they are.

    Audio thread; nothing allocates.
*/
class FM6OperatorOscillator : public ZTModulatableOscillator
{
public:
    static constexpr int numOperators = 6;
    static constexpr int numAlgorithms = 32;

    /** The values of one operator, as the sound holds them. */
    struct Operator
    {
        float ratio = 1.0f;
        float level = 1.0f;
        float feedback = 0.0f;
        bool fixed = false;
        float fixedFrequency = 440.0f;
        bool rateLevelMode = false;
        /** A release below 0 holds the operator at full level without an envelope. */
        ZTCurvedADSR::Parameters adsr { 0.0f, 0.0f, 1.0f, -1.0f, -100.0f, 100.0f, 100.0f };
        ZTRateLevelEnvelope::Values rates { 99, 99, 99, 99 };
        ZTRateLevelEnvelope::Values levels { 99, 99, 99, 99 };
    };

    FM6OperatorOscillator() noexcept;

    void setFrequency (float frequency, float sampleRate) override;
    void resetPhase() override;
    float getNextSample() override;
    void skip (unsigned int numSamples) override;
    void noteOn (float velocity) override;

    bool hasModulation (const std::shared_ptr<ZTModulationData>& snapshot, int level, int groupIndex,
                        int effectIndex, const int* tags, int tagCount) const override;
    void applyModulation (const ZTModulationData::Row* row, int level, int groupIndex, int effectIndex,
                          const int* tags, int tagCount) override;

    /** Key release of every operator envelope. */
    void noteOff() noexcept;

    /** True when every operator's envelope has ended and its last stretch has come down to 0. */
    bool isFinished() const noexcept;

    // The player's per-slice writes; each takes effect from the next sample.
    void setAlgorithm (int algorithm) noexcept;
    void setOperatorLevel (int op, float level) noexcept;
    void setOperatorRatio (int op, float ratio) noexcept;
    void setOperatorFeedback (int op, float feedback) noexcept;
    void setOperatorFixedFrequency (int op, bool fixed, float frequency) noexcept;

    /** Every value of an operator, envelope settings included (taken at the next noteOn). */
    void setOperator (int op, const Operator& values) noexcept;

    int getAlgorithm() const noexcept { return targetAlgorithm; }
    const Operator& getOperator (int op) const noexcept { return operators[(size_t) op]; }

    /** Samples between two levels of an ADSR operator; the levels in between are interpolated. */
    static constexpr int envelopeControlInterval = 16;

private:
    using Envelopes = std::array<float, numOperators>;
    using FeedbackStates = std::array<float, numOperators>;
    using RoutingRenderer = float (FM6OperatorOscillator::*) (const Envelopes&, FeedbackStates&) const noexcept;

    /** One routing with every operator's inputs known at compile time. */
    template <int algorithmIndex>
    float renderRouting (const Envelopes& envelope, FeedbackStates& feedbackStates) const noexcept;
    template <int algorithmIndex, int op>
    void renderOperator (const Envelopes& envelope, FeedbackStates& feedbackStates,
                         std::array<float, numOperators>& out, float& sum) const noexcept;
    template <std::size_t... indices>
    static constexpr std::array<RoutingRenderer, numAlgorithms> makeRenderers (std::index_sequence<indices...>);
    static const std::array<RoutingRenderer, numAlgorithms> renderers;

    using SampleRenderer = float (FM6OperatorOscillator::*)() noexcept;
    template <int algorithmIndex>
    float nextSampleOf() noexcept;
    template <std::size_t... indices>
    static constexpr std::array<SampleRenderer, numAlgorithms> makeSampleRenderers (std::index_sequence<indices...>);
    static const std::array<SampleRenderer, numAlgorithms> sampleRenderers;

    void nextEnvelopes (Envelopes& envelope) noexcept;
    void takeEnvelopeStep() noexcept;
    void takeNewTargets() noexcept;
    void snapToTargets() noexcept;
    void updateIncrements() noexcept;

    std::array<Operator, numOperators> operators;
    std::array<ZTCurvedADSR, numOperators> adsr;
    std::array<ZTRateLevelEnvelope, numOperators> rateLevelEnvelope;
    std::array<float, numOperators> phase {};          // cycles, 0 ..< 1
    std::array<float, numOperators> phaseIncrement {}; // cycles per sample
    std::array<float, numOperators> feedbackState {};   // cycles
    std::array<float, numOperators> crossoverFeedbackState {};

    // Envelopes run at control rate: the value in use and its step per sample.
    std::array<float, numOperators> envelopeValue {}, envelopeStep {};
    int envelopeSamplesLeft = 0;

    // Levels and feedback amounts in use, gliding towards the operators' values.
    std::array<float, numOperators> currentLevel {}, levelStep {};
    std::array<float, numOperators> currentFeedback {}, feedbackStep {};
    int glideSamplesLeft = 0;

    int algorithm = 1;
    int targetAlgorithm = 1;
    int previousAlgorithm = 1;
    int crossoverSamplesLeft = 0;

    bool targetsChanged = false;
    bool frequenciesChanged = true;
    float noteFrequency = 440.0f;
    double sampleRate = 44100.0;
};
