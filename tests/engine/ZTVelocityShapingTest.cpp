/*
 * Pins the numbers that come out of the velocity and MPE shaping code and the bookkeeping of note
 * starts. A raw velocity goes through the pre-processor's drive, compression, output range and
 * random spread, and ZTNoteVelocity then carries the result both as a MIDI value and as a scaled
 * float. The MPE curves are checked in their float form and their 14-bit form. The random
 * generator is handed in by the caller, so a fixed seed makes the spread repeatable.
 */
#include "engine/ZTMPECurveSettings.h"
#include "engine/ZTNoteStarts.h"
#include "engine/ZTNoteVelocity.h"
#include "engine/ZTVelocityPreprocessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Returned by value, so a caller gets its own sequence from the same start and one test's
    // draws can't shift another's.
    juce::Random fixedRandom() { return juce::Random (1234); }
}

TEST (ZTVelocityPreprocessorShaping, InitialValuesKeepEveryVelocity)
{
    ZTVelocityPreprocessor preprocessor;
    auto random = fixedRandom();
    for (int v = 0; v <= 127; ++v)
    {
        EXPECT_EQ (preprocessor.process (v, random), v);
        EXPECT_EQ (preprocessor.processWithoutSpread (v), v);
    }

    // Inputs outside 0..127 are held at the nearest end: -5 becomes 0 and 300 becomes 127.
    EXPECT_EQ (preprocessor.process (-5, random), 0);
    EXPECT_EQ (preprocessor.process (300, random), 127);
}

TEST (ZTVelocityPreprocessorShaping, RangeDriveAndCompressionShapeTheCurve)
{
    struct Case { int outLow, outHigh; float drive, compression; int input, expected; };
    const Case cases[] = {
        { 20, 100, 0.0f, 0.0f, 127, 100 },
        { 20, 100, 0.0f, 0.0f, 0, 20 },
        { 20, 100, 0.0f, 0.0f, 64, 60 },   // 20 + 80 x 64 / 127 = 60.3, truncated
        { 0, 127, 1.0f, 0.0f, 127, 126 },  // tanh (5) is just below 1
        { 0, 127, 1.0f, 0.0f, 13, 59 },    // tanh (5 x 13 / 127) x 127 = 59.9: full drive lifts soft notes
        { 0, 127, -1.0f, 0.0f, 64, 14 },   // atanh (0.504) / 5 x 127 = 14.0
        { 0, 127, 0.0f, 1.0f, 76, 109 },   // 0.5 + 0.0984^0.2 / 1.74 = 0.861: expansion pushes away from the middle
        { 0, 127, 0.0f, -1.0f, 95, 65 },   // 0.5 + (1.74 x 0.248)^5 = 0.515: compression pulls towards it
        { 100, 20, 0.0f, 0.0f, 127, 20 },  // an inverted range inverts the response
    };

    for (auto& c : cases)
    {
        // A fresh pre-processor per row keeps the drive or compression of one row out of the next.
        ZTVelocityPreprocessor preprocessor;
        preprocessor.outLow = c.outLow;
        preprocessor.outHigh = c.outHigh;
        preprocessor.drive = c.drive;
        preprocessor.compression = c.compression;
        auto random = fixedRandom();
        EXPECT_EQ (preprocessor.process (c.input, random), c.expected)
            << c.outLow << ".." << c.outHigh << " drive " << c.drive << " compression " << c.compression << " input " << c.input;
    }
}

TEST (ZTVelocityPreprocessorShaping, RandomSpreadStaysInsideItsWidthAndTheMidiRange)
{
    ZTVelocityPreprocessor preprocessor;
    preprocessor.random = 64;
    auto random = fixedRandom();

    int lowest = 127, highest = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const auto v = preprocessor.process (64, random);
        lowest = juce::jmin (lowest, v);
        highest = juce::jmax (highest, v);
    }

    // A width of 64 around 64 spans 0 to 128, so 2000 draws have to come near both ends while the
    // top is held at 127.
    EXPECT_LE (lowest, 5);
    EXPECT_GE (highest, 122);
    EXPECT_GE (lowest, 0);
    EXPECT_LE (highest, 127);
    EXPECT_EQ (preprocessor.processWithoutSpread (64), 64);

    preprocessor.random = 4;
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR (preprocessor.process (64, random), 64, 4);
}

TEST (ZTMPECurveShaping, NeutralCurvesPassEveryValue)
{
    ZTMPECurveSettings curves;
    for (int value = 0; value <= 16383; value += 7)
    {
        EXPECT_EQ (curves.applyTimbreCurve14 (value), value);
        EXPECT_EQ (curves.applyPressureCurve14 (value), value);
    }
    // The steps of 7 stop at 16380, so the top value needs a check of its own.
    EXPECT_EQ (curves.applyTimbreCurve14 (16383), 16383);

    for (float x : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        EXPECT_NEAR (curves.applyTimbreCurve (x), x, 1.0e-6f);
        EXPECT_NEAR (curves.applyPressureCurve (x), x, 1.0e-6f);
    }
}

TEST (ZTMPECurveShaping, SensitivityAndRangeBendTheFourteenBitCurves)
{
    ZTMPECurveSettings curves;
    curves.timbreSensitivity = 100.0f;
    EXPECT_LT (curves.applyTimbreCurve (0.5f), 1.0e-6f);
    EXPECT_EQ (curves.applyTimbreCurve14 (8192), 0);
    EXPECT_EQ (curves.applyPressureCurve14 (8192), 8192); // the other curve is untouched

    curves.pressureSensitivity = -100.0f;
    // Negative sensitivity bends the other way: an input of 100 out of 16383 already lands near
    // the top.
    EXPECT_GT (curves.applyPressureCurve14 (100), 16000);

    // The ends are the range's ends, whatever the sensitivity.
    curves.timbreMin = 0.25f;
    curves.timbreMax = 0.75f;
    for (float sensitivity : { -100.0f, -30.0f, 0.0f, 55.0f, 100.0f })
    {
        curves.timbreSensitivity = sensitivity;
        EXPECT_FLOAT_EQ (curves.applyTimbreCurve (0.0f), 0.25f) << sensitivity;
        EXPECT_FLOAT_EQ (curves.applyTimbreCurve (1.0f), 0.75f) << sensitivity;
        EXPECT_EQ (curves.applyTimbreCurve14 (0), 4096) << sensitivity; // 0.25 x 16383 = 4095.75
        // 0.75 x 16383 = 12287.25 gives 12287, and 4095.75 above gives 4096, so this form rounds
        // to nearest where the velocity curve truncates.
        EXPECT_EQ (curves.applyTimbreCurve14 (16383), 12287) << sensitivity;
    }
}

TEST (ZTNoteVelocityForms, MidiAndScaledFormsMeetForEveryVelocity)
{
    EXPECT_EQ (ZTNoteVelocity::to14Bit (0), 0);
    EXPECT_EQ (ZTNoteVelocity::to14Bit (64), 8192);
    // Above 64 the steps are wider than 128, since 127 x 128 = 16256 would miss full scale: 8192 +
    // 36 x 8191 / 63 = 12872.
    EXPECT_EQ (ZTNoteVelocity::to14Bit (100), 12872);
    EXPECT_EQ (ZTNoteVelocity::to14Bit (127), 16383);
    EXPECT_FLOAT_EQ (ZTNoteVelocity::fromMidi (100).scaled, 12872.0f / 16383.0f);
    EXPECT_FLOAT_EQ (ZTNoteVelocity::fromMidi (127).scaled, 1.0f);

    for (int v = 0; v <= 127; ++v)
    {
        const auto velocity = ZTNoteVelocity::fromMidi (v);
        EXPECT_EQ (velocity.midi, v);
        // The trip from MIDI to scaled and back has to lose nothing, or a note would change
        // velocity by being converted.
        EXPECT_EQ (ZTNoteVelocity::fromScaled (velocity.scaled).midi, v) << v;
    }

    EXPECT_EQ (ZTNoteVelocity::fromScaled (1.0f).midi, 127); // controller starts play at full velocity
}

TEST (ZTNoteVelocityForms, ANoteOnPassesThePreprocessorOnItsWayToThePlayers)
{
    ZTVelocityPreprocessor preprocessor;
    juce::Random random (5);

    // A neutral pre-processor: MIDI velocity 100 reaches players and modulators as 12872 / 16383.
    auto velocity = ZTNoteVelocity::fromNoteOn (juce::MPEValue::from7BitInt (100), preprocessor, random);
    EXPECT_EQ (velocity.midi, 100);
    EXPECT_FLOAT_EQ (velocity.scaled, 12872.0f / 16383.0f);

    preprocessor.outLow = 20;
    preprocessor.outHigh = 100;
    // Both forms follow the shaped value, not the raw one: 20 + 80 x 127 / 127 = 100, whose scaled
    // form is 12872 / 16383.
    velocity = ZTNoteVelocity::fromNoteOn (juce::MPEValue::from7BitInt (127), preprocessor, random);
    EXPECT_EQ (velocity.midi, 100);
    EXPECT_FLOAT_EQ (velocity.scaled, 12872.0f / 16383.0f);
}

TEST (ZTNoteStartTimes, HoldTimesComeFromTheStartAndNeverGoNegative)
{
    ZTNoteStarts starts;
    starts.record (60, 0.75f, 10000.0);
    // Times go in as milliseconds and come out as seconds: 12500 - 10000 = 2500 ms, or 2.5 s.
    EXPECT_FLOAT_EQ (starts.secondsHeld (60, 12500.0), 2.5f);
    EXPECT_FLOAT_EQ (starts.get (60).velocity, 0.75f);
    // A time before the start counts as 0 seconds held, not -1.
    EXPECT_FLOAT_EQ (starts.secondsHeld (60, 9000.0), 0.0f);

    // Notes outside 0..127 are dropped, and asking for one gives a velocity of 0.
    starts.record (128, 1.0f, 1.0);
    starts.record (-1, 1.0f, 1.0);
    EXPECT_FLOAT_EQ (starts.get (128).velocity, 0.0f);
}
