#pragma once

#include <array>

/** A four-stage attack, decay, sustain, release envelope whose attack, decay and release
    segments each bend from concave (-100) through a straight line (0) to convex (100).

    Stage lengths are whole samples computed from seconds at the current sample rate. One
    getNextSample call advances one sample; skip advances any number without computing levels,
    which is how players run the envelope at control rate (one level per slice, skip the rest).

    Threads: configure on any one thread, then use from the audio thread. Nothing here
    allocates, locks or throws after construction; copying an envelope is a plain copy. */
class ZTCurvedADSR
{
public:
    /** The seven settings of an envelope, in the order sounds store them. */
    struct Parameters
    {
        float attack = 0.1f;   ///< seconds
        float decay = 0.1f;    ///< seconds
        float sustain = 1.0f;  ///< level 0..1
        float release = 0.1f;  ///< seconds
        float attackCurve = -100.0f;
        float decayCurve = 100.0f;
        float releaseCurve = 100.0f;
    };

    /** One 101-point shape, read with linear interpolation. */
    struct CurveTable
    {
        float base = 1.0f;
        float range = 10.0f;
        std::array<float, 101> values {};
        bool mirrored = false;
    };

    enum class State
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4
    };

    /** Counter value of the stages that have no end of their own (sustain, idle). */
    static constexpr int openEndedCounter = 0xffff;

    ZTCurvedADSR();

    /** Takes all seven settings at once and recalculates. */
    void setParameters (const Parameters& newParameters);
    const Parameters& getParameters() const noexcept { return parameters; }

    /** Stores the rate and recalculates the stage lengths. */
    void setSampleRate (double newSampleRate);
    double getSampleRate() const noexcept { return sampleRate; }

    /** Stage lengths from the times, sustain clamped to 0..1, curves taken into use. */
    void recalculate();

    /** Change one stage's time without touching the rest. */
    void setDecayMs (float milliseconds);
    void setReleaseMs (float milliseconds);

    void noteOn();
    void noteOff();
    void reset();

    /** The level of the next sample, 0..1. */
    float getNextSample();

    /** Advances n samples (stage counters only); the next getNextSample computes the level
        of the stage reached. */
    void skip (int numSamples);

    /** The shape of a curve setting at position x (0..1): the straight line blended with the
        concave table for negative curves or the convex table for positive ones. */
    float getCurveValue (float curve, float x) const;

    State getState() const noexcept { return state; }
    bool isIdle() const noexcept { return state == State::idle; }
    bool isActive() const noexcept { return state != State::idle; }
    float getLevel() const noexcept { return level; }

    int getAttackSamples() const noexcept { return attackSamples; }
    int getDecaySamples() const noexcept { return decaySamples; }
    int getReleaseSamples() const noexcept { return releaseSamples; }

    /** The three shapes every envelope shares: concave, straight, convex. */
    using CurveTables = std::array<CurveTable, 3>;
    static const CurveTables& getCurveTables();

private:
    static CurveTable makeCurveTable (float base, bool mirrored);
    static int secondsToSamples (float seconds, double rate);
    static int millisecondsToSamples (float milliseconds, double rate);
    static float interpolate (const CurveTable& table, int i, int j, float fraction);

    /** Attack, decay and release count down to their end; sustain and idle keep their counter. */
    bool isCountingStage() const noexcept
    {
        return state == State::attack || state == State::decay || state == State::release;
    }

    void goToNextStage();
    void advanceAttack();
    void advanceDecay();
    void advanceRelease();

    State state = State::idle;
    Parameters parameters;
    int counter = openEndedCounter;
    int attackSamples = 1;
    int decaySamples = 1;
    int releaseSamples = 1;
    double sampleRate = 44100.0;
    float level = 0.0f;
    const CurveTables* curveTables = nullptr;
    float activeAttackCurve = 0.0f;
    float activeDecayCurve = 0.0f;
    float activeReleaseCurve = 0.0f;
    float peakLevel = 1.0f;
    float releaseStartLevel = 0.0f;
    float activeSustain = 0.0f;
};
