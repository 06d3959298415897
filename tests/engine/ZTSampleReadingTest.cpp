/*
 * Checks which frames a zone delivers when it reads straight on, folds into its loop, mixes a
 * crossfade or takes them from its preload. The fixture writes one stereo float tone, and the
 * expected values come from the generator that made it, which ties the results to frame positions.
 * A zone has to be loaded before it is read, and a new preload size replaces the buffer that later
 * reads use.
 */
#include "ZTZoneTestFixture.h"

#include "foundation/ZTLog.h"

#include <sys/resource.h>
#include <unistd.h>

namespace ids = ZTIdentifiers;

namespace
{
struct ReadingFixture : ZTZoneTestFixture
{
    ZTTestSine sine;

    ReadingFixture()
    {
        sine.lengthInSamples = 20000;
        sine.numChannels = 2;
        sine.bitsPerSample = 32; // float samples: every frame reads back exactly
        writeSineFile (temp / "Tone.wav", sine);
    }

    // The path is set last and overrides one among the attributes. Repeated calls add further
    // groups, so the returned zone is a new one.
    ZTSamplerSound& loadedZone (std::initializer_list<std::pair<juce::Identifier, juce::var>> attributes)
    {
        auto tree = sample (attributes);
        tree.setProperty (ids::path, "Tone.wav", nullptr);
        auto& g = addGroup ({}, { tree });
        loadSamples();
        return zone (g);
    }

    float at (int frame, int channel = 0) const { return sine.valueAt (frame, channel); }
};

// juce::AudioBuffer does not zero new memory, hence the clear. readWithLoop returns the position
// to go on from, already folded into the loop.
juce::AudioBuffer<float> readLooped (const ZTSamplerSound& z, int frames, int position, int* next = nullptr)
{
    juce::AudioBuffer<float> buffer (2, frames);
    buffer.clear();
    auto after = z.readWithLoop (buffer, frames, position);
    if (next != nullptr)
        *next = after;
    return buffer;
}
} // namespace

TEST_F (ReadingFixture, LoopCrossfadeMixesTheTailWithTheFramesBeforeTheLoop)
{
    struct Case
    {
        const char* mode;
        float tailGain, headGain; // at frame 1950, halfway through the crossfade
    };
    for (auto [mode, tailGain, headGain] : { Case { "linear", 0.5f, 0.5f }, Case { "equal_power", 0.70710677f, 0.70710677f } })
    {
        SCOPED_TRACE (mode);
        // The fade covers the last 100 of the loop's 1000 frames. Frame 1950 mixes with 950, one
        // loop length earlier, at a gain of one half each for linear and the square root of one
        // half for equal power.
        auto& z = loadedZone ({ { ids::loopStart, 1000 }, { ids::loopEnd, 1999 }, { ids::loopCrossfade, 100 },
                                { ids::loopCrossfadeMode, mode } });

        juce::AudioBuffer<float> fade (2, 100);
        z.readSamples (fade, 100, 1900, 0, true);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_FLOAT_EQ (fade.getSample (ch, 0), at (1900, ch)); // all loop tail
            EXPECT_NEAR (fade.getSample (ch, 50), tailGain * at (1950, ch) + headGain * at (950, ch), 1.0e-6f);
        }

        // Across the loop end: the crossfaded end, then the loop start as it is.
        int next = 0;
        // Ten frames reach 1999, so index 10 is frame 1000 and index 19 is 1009.
        auto across = readLooped (z, 20, 1990, &next);
        EXPECT_FLOAT_EQ (across.getSample (0, 10), at (1000));
        EXPECT_FLOAT_EQ (across.getSample (1, 19), at (1009, 1));
        EXPECT_EQ (next, 1010);
    }
}

TEST_F (ReadingFixture, ReadWithLoopFoldsWrapsOrReadsStraightOn)
{
    auto& z = loadedZone ({ { ids::loopStart, 1000 }, { ids::loopEnd, 1999 } });

    int next = 0;
    // (2500 - 1000) % 1000 = 500, so position 2500 reads frame 1500.
    auto folded = readLooped (z, 1, 2500, &next);
    EXPECT_FLOAT_EQ (folded.getSample (0, 0), at (1500));
    EXPECT_EQ (next, 1501);

    // Without a crossfade the loop end frame is followed by the loop start frame, unmixed.
    auto wrap = readLooped (z, 2, 1999, &next);
    EXPECT_FLOAT_EQ (wrap.getSample (0, 0), at (1999));
    EXPECT_FLOAT_EQ (wrap.getSample (0, 1), at (1000));
    EXPECT_EQ (next, 1001);

    // A read longer than the loop wraps as often as it must.
    auto longRead = readLooped (z, 2500, 1500, &next);
    // Index 500 is back at frame 1000, and so is index 1500, one loop length on. (500 + 2500) %
    // 1000 = 0, so reading continues at 1000.
    EXPECT_FLOAT_EQ (longRead.getSample (0, 500), at (1000));
    EXPECT_FLOAT_EQ (longRead.getSample (0, 1500), at (1000));
    EXPECT_EQ (next, 1000 + (1500 - 1000 + 2500) % 1000);

    z.setLoopEnabled (false);
    auto straight = readLooped (z, 2, 1999, &next);
    EXPECT_FLOAT_EQ (straight.getSample (0, 1), at (2000));
    EXPECT_EQ (next, 2001);
}

TEST_F (ReadingFixture, HasSampleAtFollowsTheLoopAndTheEnd)
{
    // With an end of 9999 the last position with a sample is 9998. A loop lifts that limit,
    // because later positions fold back into it.
    auto& z = loadedZone ({ { ids::end, 9999 } });
    EXPECT_TRUE (z.hasSampleAt (9998));
    EXPECT_FALSE (z.hasSampleAt (9999));
    z.setLoopEnabled (true);
    EXPECT_TRUE (z.hasSampleAt (50000));

    auto& noFile = zone (addGroup ({}, { sample() }));
    EXPECT_FALSE (noFile.hasSampleAt (0));
}

//==============================================================================
TEST_F (ReadingFixture, PreloadKeepsTheHeadOrTheWholeZone)
{
    auto& z = loadedZone ({ { ids::start, 100 } });

    // A negative size and one beyond the zone both give the whole zone: 20000 - 100 = 19900
    // frames, with frame 19999 at index 19899.
    for (auto request : { -1, 50000 })
    {
        z.setPreloadSize (request);
        auto* head = z.getPreloadBuffer();
        ASSERT_NE (head, nullptr);
        EXPECT_TRUE (z.isPrepared());
        EXPECT_FALSE (head->usesLoopedBuffer());
        EXPECT_EQ (head->getLength(), 20000 - 100);
        EXPECT_EQ (head->resumePosition, 20000);
        EXPECT_FLOAT_EQ (head->getChannel (0)[0], at (100));
        EXPECT_FLOAT_EQ (head->getChannel (1)[19899], at (19999, 1));
    }

    // A change of the sample window leaves the zone unprepared until it is preloaded again.
    z.setStart (200);
    EXPECT_FALSE (z.isPrepared());
    z.setPreloadSize (1000);
    EXPECT_EQ (z.getPreloadBuffer()->firstFrame, 200);
    EXPECT_EQ (z.getPreloadBuffer()->resumePosition, 1200);

    // A read of exactly the preloaded frames comes from memory: it still works once the file is gone.
    registry.clear();
    juce::AudioBuffer<float> fromMemory (2, 1000);
    fromMemory.clear();
    z.readSamples (fromMemory, 1000, 200, 0, false);
    EXPECT_FLOAT_EQ (fromMemory.getSample (0, 0), at (200));
    EXPECT_FLOAT_EQ (fromMemory.getSample (1, 999), at (1199, 1));

    // One frame more than the preload holds needs the file, and the read then delivers nothing,
    // not even the 1000 frames in memory. Clearing first makes silence mean untouched.
    juce::AudioBuffer<float> beyond (2, 1001);
    beyond.clear();
    z.readSamples (beyond, 1001, 200, 0, false);
    EXPECT_EQ (beyond.getMagnitude (0, 1001), 0.0f);
}

TEST_F (ReadingFixture, ALoopEndingInsideTheRequestIsUnrolled)
{
    // The loop includes both ends: 5000 - 3000 + 1 = 2001 frames. A request for 4000 stops before
    // the loop end and stays plain; one for 8000 passes it and is unrolled, crossfade included.
    auto& z = loadedZone ({ { ids::loopStart, 3000 }, { ids::loopEnd, 5000 }, { ids::loopCrossfade, 200 } });

    z.setPreloadSize (4000);
    EXPECT_FALSE (z.getPreloadBuffer()->usesLoopedBuffer());
    EXPECT_EQ (z.getPreloadBuffer()->getLength(), 4000);
    EXPECT_EQ (z.getPreloadBuffer()->resumePosition, 4000);

    z.setPreloadSize (8000);
    auto* unrolled = z.getPreloadBuffer();
    ASSERT_TRUE (unrolled->usesLoopedBuffer());
    EXPECT_EQ (unrolled->getLength(), 8000);

    int next = 0;
    auto expected = readLooped (z, 8000, 0, &next);
    EXPECT_EQ (unrolled->resumePosition, next);
    // 5000 % 2001 = 998, so playback resumes from the file at 3998.
    EXPECT_EQ (next, 3000 + (8000 - 3000) % 2001);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8000; ++i)
            ASSERT_EQ (unrolled->getChannel (ch)[i], expected.getSample (ch, i)) << ch << ":" << i;
}

TEST_F (ReadingFixture, PreloadWithoutAnOpenFileIsLoggedAndLeavesTheZoneUnprepared)
{
    auto& z = zone (addGroup ({}, { sample ({ { ids::path, "Missing.wav" } }) }));
    loadSamples();

    // Logged at level 500: it passes a minimum level that stops errors (400).
    auto log = ZTLog::getInstance();
    auto previousLevel = log->getMinimumLevel();
    log->setMinimumLevel (401);
    auto before = log->getLines().size();
    z.setPreloadSize (1000);
    // Restored before the assertions, because a failing ASSERT returns from the test and would
    // leave the shared log at 401.
    log->setMinimumLevel (previousLevel);
    auto lines = log->getLines();
    ASSERT_GT (lines.size(), before);
    EXPECT_TRUE (lines[0].endsWith ("Attempted to setPreloadSize() on a sample with a bad file. This hsould never happen."));
    EXPECT_FALSE (z.isPrepared());
    EXPECT_EQ (z.getPreloadBuffer(), nullptr);
}

TEST_F (ReadingFixture, PreloadThatFindsNoMemoryThrowsALoadingError)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own allocations do not survive a capped address space";
#endif
    // The loop is essential: without one the request would be cut to the 20000 frames of the file.
    auto& z = loadedZone ({ { ids::loopStart, 0 }, { ids::loopEnd, 999 } });
    z.setPreloadSize (1000);
    auto* previous = z.getPreloadBuffer();

    // Cap the address space so that an unrolled preload of 2^31 frames cannot be had.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_AS, &saved), 0);
    // Only the soft limit is lowered, so the process may raise it again. The first number in statm
    // is the program's size in pages; the cap adds 1 GiB to it.
    rlimit capped = saved;
    capped.rlim_cur = (rlim_t) juce::File ("/proc/self/statm").loadFileAsString().getLargeIntValue()
                          * (rlim_t) getpagesize() + ((rlim_t) 1 << 30);
    ASSERT_EQ (setrlimit (RLIMIT_AS, &capped), 0);

    bool thrown = false;
    try
    {
        z.setPreloadSize (std::numeric_limits<int>::max());
    }
    catch (const LoadingError& error)
    {
        thrown = true;
        EXPECT_EQ (error.fileName, "Tone.wav");
        EXPECT_EQ (error.message, "out of Memory!");
    }
    // Lifted before the checks, since reporting a failure needs memory too.
    setrlimit (RLIMIT_AS, &saved);

    EXPECT_TRUE (thrown);
    EXPECT_FALSE (z.isPrepared());
    EXPECT_EQ (z.getPreloadBuffer(), previous); // readers keep the preload they had
}
