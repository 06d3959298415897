// The pure pieces of a wave player: pan law, pitch and glide, loop crossfade, and the frame
// loops that read from memory and from a streamed block.

#include "engine/ZTLoopCrossfade.h"
#include "engine/ZTPanLaw.h"
#include "engine/ZTPlayerPitch.h"
#include "engine/ZTWaveFrameRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float minus3dB = 0.70710677f;

TEST (PanLaw, EqualPowerGainsFromTheTable)
{
    struct Case { float position, left, right; };
    for (auto c : { Case { -1.0f, 1.0f, 0.0f }, Case { 0.0f, minus3dB, minus3dB }, Case { 1.0f, 0.0f, 1.0f },
                    Case { 0.5f, 0.38268343f, 0.92387953f }, Case { -7.0f, 1.0f, 0.0f }, Case { 3.0f, 0.0f, 1.0f } })
    {
        EXPECT_NEAR (ZTPanLaw::getGain (ZTPanLaw::left, c.position), c.left, 1.0e-6f) << c.position;
        EXPECT_NEAR (ZTPanLaw::getGain (ZTPanLaw::right, c.position), c.right, 1.0e-6f) << c.position;
    }
}

TEST (PanLaw, ThreePositionsMultiply)
{
    EXPECT_NEAR (ZTPanLaw::getGain (ZTPanLaw::left, 0.0f, 0.0f, 0.0f), std::pow (minus3dB, 3.0f), 1.0e-6f);
    EXPECT_NEAR (ZTPanLaw::getGain (ZTPanLaw::right, 0.0f, 0.0f, 0.0f), std::pow (minus3dB, 3.0f), 1.0e-6f);

    // The zone hard left with group and instrument centred.
    EXPECT_NEAR (ZTPanLaw::getGain (ZTPanLaw::left, -1.0f, 0.0f, 0.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (ZTPanLaw::getGain (ZTPanLaw::right, -1.0f, 0.0f, 0.0f), 0.0f, 1.0e-6f);
}

TEST (PlayerPitch, RatioFollowsNoteTuningRatesAndCap)
{
    struct Case { double tuning, note, bend; int root; double keyTrack, fileRate, playRate, expected; };
    const Case cases[] = {
        { 0, 60, 0, 60, 1, 44100, 44100, 1.0 },
        { 0, 84, 0, 60, 1, 48000, 44100, 4.0 * 48000.0 / 44100.0 }, // two octaves up, 48 kHz at 44.1 kHz
        { 0, 48, 0, 60, 1, 44100, 44100, 0.5 },
        { 1, 60, 1, 60, 1, 44100, 44100, std::exp2 (2.0 / 12.0) },  // tuning and bend add
        { 5, 72, 3, 60, 0, 48000, 44100, 48000.0 / 44100.0 },      // no key tracking: recorded pitch
        { 0, 72, 0, 60, 0.5, 44100, 44100, std::exp2 (0.5) },
        { 0, 127, 0, 0, 1, 96000, 44100, ZTPlayerPitch::maxRatio },  // held at the cap
    };

    for (auto& c : cases)
        EXPECT_NEAR (ZTPlayerPitch::getRatio (c.tuning, c.note, c.bend, c.root, c.keyTrack, c.fileRate, c.playRate),
                     c.expected, 1.0e-9) << c.note << " root " << c.root;
}

TEST (PlayerPitch, GlideIsLinearInSemitones)
{
    struct Case { double target; int start; double time, elapsed, expected; };
    const Case cases[] = {
        { 64, 60, 0.5, 0.25, 62 },   // half way
        { 64, 60, 0.5, 0.0, 60 },    // starts at the previous note
        { 64, 60, 0.5, 0.5, 64 },    // arrived
        { 64, 60, 0.5, 3.0, 64 },
        { 64, 64, 0.5, 0.1, 64 },    // from the same note: no glide
        { 64, -1, 0.5, 0.1, 64 },    // no previous note
        { 64, 60, 0.0, 0.0, 64 },    // no glide time: at once
        { 55, 67, 1.0, 0.25, 64 },   // downwards
    };

    for (auto& c : cases)
        EXPECT_NEAR (ZTPlayerPitch::getGlidedNote (c.target, c.start, c.time, c.elapsed), c.expected, 1.0e-9)
            << c.start << " to " << c.target << " at " << c.elapsed;
}

TEST (LoopCrossfade, GeometryIsCutByTheLoopStart)
{
    struct Case { int end, loopStart, loopEnd, fade; bool looping, active; int length, source, zone; };
    const Case cases[] = {
        { 9999, 300, 2000, 500, true, true, 300, 0, 1701 },       // cut to the frames before the loop start
        { 9999, 1000, 1999, 100, true, true, 100, 900, 1900 },
        { 9999, 1000, 1200, 800, true, true, 800, 200, 401 },     // longer than the loop: starts before it
        { 1500, 1000, 1999, 100, true, true, 100, 900, 1401 },    // loop end beyond the effective end
        { 9999, 2000, 1000, 100, true, true, 100, 900, 901 },     // start after end: the end bounds both
        { 9999, 1000, 1999, 0, true, false, 0, 0, 0 },
        { 9999, 0, 1999, 100, true, false, 0, 0, 0 },             // nothing before the loop start
        { 9999, 1000, 1999, 100, false, false, 0, 0, 0 },
    };

    for (auto& c : cases)
    {
        ZTLoopCrossfade fade;
        fade.update (c.looping, c.end, c.loopStart, c.loopEnd, c.fade, ZTLoopCrossfade::equalPower);
        ASSERT_EQ (fade.isActive(), c.active) << c.loopStart << ".." << c.loopEnd;
        if (c.active)
        {
            EXPECT_EQ (fade.getLength(), c.length);
            EXPECT_EQ (fade.getSourceStart(), c.source);
            EXPECT_EQ (fade.getZoneStart(), c.zone);
        }
    }
}

TEST (LoopCrossfade, ReadMixesTailWithTheFramesBeforeTheLoopStart)
{
    // Loop 1000..1999 with a 100-frame fade: the tail 1900..1999 holds 1, the source 900..999 holds 0.25.
    std::vector<float> data (3000, 0.0f);
    std::fill (data.begin() + 1900, data.begin() + 2000, 1.0f);
    std::fill (data.begin() + 900, data.begin() + 1000, 0.25f);

    struct Case { int mode; juce::int64 frame; float expected; };
    const Case cases[] = {
        { ZTLoopCrossfade::linear, 1899, 0.0f },          // before the zone: plain
        { ZTLoopCrossfade::linear, 1900, 1.0f },          // all tail
        { ZTLoopCrossfade::linear, 1950, 0.625f },        // half and half
        { ZTLoopCrossfade::equalPower, 1950, minus3dB * 1.25f },
        { ZTLoopCrossfade::equalPower, 1900, 1.0f },
        { ZTLoopCrossfade::linear, 1999, 0.01f * 1.0f + 0.99f * 0.25f },
        { ZTLoopCrossfade::linear, 2000, 0.0f },          // past the loop: plain
        { ZTLoopCrossfade::linear, 5000, 0.0f },          // outside the data
    };

    for (auto& c : cases)
    {
        ZTLoopCrossfade fade;
        fade.update (true, 2999, 1000, 1999, 100, c.mode);
        EXPECT_NEAR (fade.read (data.data(), (juce::int64) data.size(), c.frame), c.expected, 1.0e-6f)
            << "mode " << c.mode << " frame " << c.frame;
    }

    for (int i = 0; i <= 100; ++i)
        EXPECT_NEAR (std::pow (ZTLoopCrossfade::getEqualPowerGain (i), 2.0f)
                         + std::pow (ZTLoopCrossfade::getEqualPowerGain (100 - i), 2.0f), 1.0f, 1.0e-6f);
}

/** A ramp source (frame k holds k), one frame rendered at a time into a stereo buffer. */
struct FrameLoop : ::testing::Test
{
    std::vector<float> ramp;
    juce::AudioBuffer<float> dest { 2, 16 };
    float increments[16], gainsLeft[16], gainsRight[16];
    ZTLoopCrossfade noFade;

    FrameLoop() : ramp (4000)
    {
        for (size_t k = 0; k < ramp.size(); ++k)
            ramp[k] = (float) k;
        setControls (1.0f, 1.0f, 1.0f);
        dest.clear();
    }

    void setControls (float increment, float left, float right)
    {
        std::fill (std::begin (increments), std::end (increments), increment);
        std::fill (std::begin (gainsLeft), std::end (gainsLeft), left);
        std::fill (std::begin (gainsRight), std::end (gainsRight), right);
    }

    ZTWaveFrameRenderer::Frames frames() const { return { ramp.data(), ramp.data(), (juce::int64) ramp.size() }; }
    ZTWaveFrameRenderer::Controls controls() const { return { increments, gainsLeft, gainsRight }; }
};

TEST_F (FrameLoop, MemoryLoopWrapsKeepingTheFraction)
{
    struct Case { double position; float increment; double next; float value; };
    const Case cases[] = {
        { 2000.5, 1.0f, 1000.5, 1500.0f },  // interpolates frames 2000 and 1000
        { 1999.2, 1.0f, 2000.2, 1999.2f },  // next below 2001: no wrap
        { 1999.5, 2.0f, 1000.5, 1499.5f },  // ratio 2: the loop start is already the partner
        { 1500.0, 3.5f, 1503.5, 1500.0f },
        { 2000.0, 1.0f, 1000.0, 2000.0f },  // whole frame: the partner does not count
    };

    for (auto& c : cases)
    {
        setControls (c.increment, 1.0f, 1.0f);
        auto position = c.position;
        const auto result = ZTWaveFrameRenderer::renderFromMemory (frames(), noFade, { 3999, 1000, 2000, true }, position,
                                                                   controls(), dest, 0, 1);
        EXPECT_EQ (result.frames, 1);
        EXPECT_FALSE (result.ended);
        EXPECT_NEAR (position, c.next, 1.0e-9) << c.position;
        EXPECT_NEAR (dest.getSample (0, 0), c.value, 1.0e-3f) << c.position;
    }
}

TEST_F (FrameLoop, MemoryZoneEndsAfterItsLastFrame)
{
    auto position = 1998.0;
    const auto result = ZTWaveFrameRenderer::renderFromMemory (frames(), noFade, { 2000, 0, 0, false }, position,
                                                               controls(), dest, 0, 16);
    ASSERT_TRUE (result.ended);
    EXPECT_EQ (result.frames, 3); // 1998, 1999, 2000: the last one interpolates with itself
    EXPECT_FLOAT_EQ (dest.getSample (0, 2), 2000.0f);
    EXPECT_FLOAT_EQ (dest.getSample (0, 3), 0.0f);
}

TEST_F (FrameLoop, GainsPerChannelAndMonoDestination)
{
    setControls (1.0f, 0.5f, 0.25f);
    auto position = 100.0;
    ZTWaveFrameRenderer::renderFromMemory (frames(), noFade, { 3999, 0, 0, false }, position, controls(), dest, 0, 2);
    EXPECT_FLOAT_EQ (dest.getSample (0, 1), 50.5f);
    EXPECT_FLOAT_EQ (dest.getSample (1, 1), 25.25f);

    juce::AudioBuffer<float> mono (1, 4);
    position = 100.0;
    ZTWaveFrameRenderer::renderFromMemory (frames(), noFade, { 3999, 0, 0, false }, position, controls(), mono, 0, 1);
    EXPECT_FLOAT_EQ (mono.getSample (0, 0), (50.0f + 25.0f) * 0.5f);

    setControls (1.0f, 0.0f, 0.0f);
    dest.clear();
    dest.setSample (0, 0, 9.0f);
    position = 100.0;
    ZTWaveFrameRenderer::renderFromMemory (frames(), noFade, { 3999, 0, 0, false }, position, controls(), dest, 0, 1);
    EXPECT_FLOAT_EQ (dest.getSample (0, 0), 0.0f);
    EXPECT_DOUBLE_EQ (position, 101.0);
}

TEST_F (FrameLoop, StereoCallsClearOfEndsLoopsAndFadesRenderAsTheGeneralLoopDoes)
{
    // A stereo destination takes the plain loop when the whole call stays clear of the end, the
    // loop end and the fade zone; a three-channel one always takes the general loop. Both must
    // give the same frames, bit for bit, and the same position.
    struct Case { const char* name; double position; ZTWaveFrameRenderer::Window window; bool fade; };
    const Case cases[] = {
        { "inside the file", 500.3, { 3999, 0, 0, false }, false },
        { "inside the loop", 1200.7, { 3999, 1000, 2000, true }, false },
        { "across the loop end", 1985.2, { 3999, 1000, 2000, true }, false },
        { "across the end", 3985.6, { 3990, 0, 0, false }, false },
        { "before the fade zone", 1500.1, { 3999, 1000, 2000, true }, true },
        { "into the fade zone", 1895.4, { 3999, 1000, 2000, true }, true },
    };

    // Increments that change every frame, and increments held over slices of 5 frames (the
    // decision reads each slice's one increment), the call beginning 2 frames into a slice.
    for (const auto sliceLength : { 1, 5 })
    for (const auto& c : cases)
    {
        for (int j = 0; j < 16; ++j)
        {
            const auto slice = sliceLength == 1 ? j : (j + 2) / sliceLength;
            increments[j] = 0.75f + 0.1f * (float) slice * (float) sliceLength;
            gainsLeft[j] = j == 3 ? 0.0f : 0.5f + 0.01f * (float) j;
            gainsRight[j] = j == 3 ? 0.0f : 0.25f;
        }
        auto sliced = controls();
        sliced.sliceLength = sliceLength;
        sliced.sliceOffset = sliceLength == 1 ? 0 : 2;

        ZTLoopCrossfade fade;
        fade.update (c.window.looping, c.window.effectiveEnd, c.window.loopStart, c.window.loopEnd, c.fade ? 100 : 0,
                     ZTLoopCrossfade::equalPower);

        juce::AudioBuffer<float> stereo (2, 16), wide (3, 16);
        stereo.clear();
        wide.clear();
        auto stereoPosition = c.position, widePosition = c.position;
        const auto a = ZTWaveFrameRenderer::renderFromMemory (frames(), fade, c.window, stereoPosition, sliced, stereo, 0, 16);
        const auto b = ZTWaveFrameRenderer::renderFromMemory (frames(), fade, c.window, widePosition, sliced, wide, 0, 16);

        EXPECT_EQ (a.frames, b.frames) << c.name << ", slices of " << sliceLength;
        EXPECT_EQ (a.ended, b.ended) << c.name << ", slices of " << sliceLength;
        EXPECT_EQ (stereoPosition, widePosition) << c.name << ", slices of " << sliceLength;
        for (int j = 0; j < 16; ++j)
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_EQ (stereo.getSample (channel, j), wide.getSample (channel, j))
                    << c.name << ", slices of " << sliceLength << ", frame " << j;
    }
}

TEST_F (FrameLoop, StreamBlockIsReadRelativeToItsFirstFrame)
{
    // The block holds stream frames 500 .. 509 (values 0 .. 9 of the ramp).
    const ZTWaveFrameRenderer::Frames block { ramp.data(), ramp.data(), 10 };
    setControls (1.5f, 1.0f, 1.0f);
    auto position = 500.5;

    const auto result = ZTWaveFrameRenderer::renderFromStream (block, 500, { 3999, 0, 0, false }, position, controls(),
                                                               dest, 0, 8);
    EXPECT_EQ (result.frames, 8);
    EXPECT_FALSE (result.ended);
    EXPECT_FLOAT_EQ (dest.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (dest.getSample (0, 1), 2.0f);
    EXPECT_FLOAT_EQ (dest.getSample (0, 5), 8.0f);
    EXPECT_FLOAT_EQ (dest.getSample (0, 6), 9.0f);  // 509.5: the partner is held at the block's end
    EXPECT_FLOAT_EQ (dest.getSample (0, 7), 0.0f);  // 511: beyond the block, silent
    EXPECT_DOUBLE_EQ (position, 512.5);

    position = 505.0;
    setControls (1.0f, 1.0f, 1.0f);
    const auto ending = ZTWaveFrameRenderer::renderFromStream (block, 500, { 506, 0, 0, false }, position, controls(),
                                                               dest, 0, 8);
    EXPECT_TRUE (ending.ended);
    EXPECT_EQ (ending.frames, 2);
}

/** A streamed read's stretch found by adding the increments one frame at a time. */
ZTWaveFrameRenderer::Stretch stretchFrameByFrame (double position, const std::vector<float>& increments, int first,
                                                  int numFrames, int maxSpan)
{
    const auto origin = (int) position;
    auto end = position;
    auto count = 0;
    while (count < numFrames)
    {
        const auto next = end + increments[(size_t) (first + count)];
        if (count > 0 && (int) (next - origin) > maxSpan)
            break;
        end = next;
        ++count;
    }
    return { count, (int) (end - origin) };
}

/** One increment per slice of 64 frames, each filled over its slice as the player fills them. */
std::vector<float> sliceIncrements (std::initializer_list<float> ratios)
{
    std::vector<float> increments;
    for (auto ratio : ratios)
        increments.insert (increments.end(), 64, ratio);
    return increments;
}

TEST (StreamStretch, FitsAsManyFramesAsAddingOneAtATime)
{
    // The frames a streamed read plays and the span it reads decide which source frames are
    // copied and kept as history: they must be what adding one increment at a time gives, also
    // where the sum lands on a whole frame, crosses the buffer's limit, or rounds.
    const auto afterFinerSteps = ZTWaveFrameRenderer::advance (1000.0, sliceIncrements ({ 0.3f }).data(), 37);
    struct Case { const char* name; double position; std::vector<float> increments; int first, numFrames, maxSpan; };
    const Case cases[] = {
        { "unity from a whole frame", 500.0, sliceIncrements ({ 1.0f, 1.0f, 1.0f, 1.0f }), 0, 256, 10000 },
        { "landing on the limit", 500.0, sliceIncrements ({ 1.0f, 1.0f, 1.0f, 1.0f }), 0, 256, 256 },
        { "one past the limit", 500.0, sliceIncrements ({ 1.0f, 1.0f, 1.0f, 1.0f }), 0, 256, 255 },
        { "the limit mid-slice", 500.25, sliceIncrements ({ 1.5f, 2.0f, 0.5f, 3.0f }), 0, 256, 200 },
        { "from inside a slice", 77.125, sliceIncrements ({ 0.7f, 1.3f, 1.05946f, 0.25f }), 40, 200, 10000 },
        { "after finer increments", afterFinerSteps, sliceIncrements ({ 1.0f, 2.0f }), 0, 128, 10000 },
        { "changing ratios", 12345.0, sliceIncrements ({ 1.0594631f, 0.943874f, 1.122462f, 0.1f }), 0, 256, 10000 },
        { "a held position", 900.0, sliceIncrements ({ 0.0f, 0.0f }), 0, 128, 10000 },
        { "the first frame beyond the limit", 100.0, sliceIncrements ({ 8.0f }), 0, 64, 4 },
        { "too far out for exact sums", 2.0e9 + 0.1, sliceIncrements ({ 0.3f, 1.7f }), 0, 128, 10000 },
        // At 2^30 every addition of 0.1f rounds down: ten of them stay short of the next frame.
        { "rounding at every addition", 1073741824.0, sliceIncrements ({ 0.1f }), 0, 10, 10000 },
        { "rounding at every addition, at the limit", 1073741824.0, sliceIncrements ({ 0.1f }), 0, 10, 0 },
        { "going backwards", 600.0, sliceIncrements ({ 1.0f, -1.0f }), 0, 128, 10000 },
        { "no frames", 600.5, sliceIncrements ({ 1.0f }), 0, 0, 10000 },
    };

    for (const auto& c : cases)
    {
        const auto expected = stretchFrameByFrame (c.position, c.increments, c.first, c.numFrames, c.maxSpan);
        const auto found = ZTWaveFrameRenderer::fitStretch (c.position, c.increments.data(), c.first, c.numFrames, 64,
                                                            c.maxSpan);
        EXPECT_EQ (found.frames, expected.frames) << c.name;
        EXPECT_EQ (found.span, expected.span) << c.name;
    }
}

TEST (StreamStretch, AgreesWithAddingOneAtATimeOverManyReads)
{
    // A note played on through many reads at pitches that change every slice, as a streamed
    // player plays it: the position carries every earlier increment's bits.
    juce::Random random (54);
    auto position = 3.0;
    for (int read = 0; read < 4000; ++read)
    {
        std::vector<float> increments;
        for (int slice = 0; slice < 4; ++slice)
            increments.insert (increments.end(), 64, random.nextInt (8) == 0 ? 1.0f : 0.05f + 3.0f * random.nextFloat());

        const auto first = random.nextInt (64);
        const auto numFrames = 1 + random.nextInt (256 - first);
        const auto maxSpan = random.nextInt (3) == 0 ? random.nextInt (400) : 100000;
        const auto expected = stretchFrameByFrame (position, increments, first, numFrames, maxSpan);
        const auto found = ZTWaveFrameRenderer::fitStretch (position, increments.data(), first, numFrames, 64, maxSpan);
        ASSERT_EQ (found.frames, expected.frames) << "read " << read;
        ASSERT_EQ (found.span, expected.span) << "read " << read;
        position = ZTWaveFrameRenderer::advance (position, increments.data() + first, expected.frames);
    }
}
} // namespace
