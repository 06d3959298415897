// The pace of a host's blocks tells an undeclared offline render from a real-time one: only a
// render far ahead of the clock may be made to wait for its instrument.
#include "processor/ZTRenderPace.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** A stretch of blocks of one size, each arriving gapMs after the one before; a burst of
    blocksPerBurst arrives back to back, then the host waits for the whole burst's time. */
struct Stretch
{
    int blockSize;
    double speed;          // how many times faster than they play the blocks arrive
    int blocksPerBurst;    // 1: evenly spaced
    double seconds;        // of audio
};

struct PaceCase
{
    const char* name;
    std::vector<Stretch> stretches;
    bool aheadOfTimeAtTheEnd;
};

void PrintTo (const PaceCase& paceCase, std::ostream* os) { *os << paceCase.name; }

class ZTRenderPaceCases : public ::testing::TestWithParam<PaceCase> {};
} // namespace

TEST_P (ZTRenderPaceCases, MarksOnlyRendersFarAheadOfTheClock)
{
    ZTRenderPace pace;
    pace.prepare (sampleRate);
    double nowMs = 1000.0;
    for (const auto& stretch : GetParam().stretches)
    {
        const auto blockMs = 1000.0 * stretch.blockSize / sampleRate;
        const auto blocks = (int) (stretch.seconds * sampleRate / stretch.blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            pace.blockArrived (stretch.blockSize, nowMs);
            const bool lastOfBurst = (b + 1) % stretch.blocksPerBurst == 0;
            nowMs += lastOfBurst ? blockMs * stretch.blocksPerBurst / stretch.speed : 0.01;
        }
    }
    EXPECT_EQ (pace.isAheadOfTime(), GetParam().aheadOfTimeAtTheEnd);
}

INSTANTIATE_TEST_SUITE_P (Hosts, ZTRenderPaceCases, ::testing::Values (
    PaceCase { "RealTimeSmallBlocks", { { 64, 1.0, 1, 2.0 } }, false },
    PaceCase { "RealTimeLargeBlocks", { { 4096, 1.0, 1, 3.0 } }, false },
    // A host that fills three buffers of 2048 at once and then waits for them to play.
    PaceCase { "RealTimeInBursts", { { 2048, 1.0, 3, 3.0 } }, false },
    PaceCase { "SlightlyAheadWhileCatchingUp", { { 256, 2.0, 1, 1.0 } }, false },
    PaceCase { "ExportAtTwentyTimesRealTime", { { 1024, 20.0, 1, 1.0 } }, true },
    PaceCase { "ExportInSmallBlocks", { { 64, 50.0, 1, 1.0 } }, true },
    PaceCase { "ExportThenPlaybackAgain", { { 512, 20.0, 1, 2.0 }, { 512, 1.0, 1, 1.0 } }, false },
    PaceCase { "PlaybackThenExport", { { 512, 1.0, 1, 2.0 }, { 512, 20.0, 1, 1.0 } }, true }),
    [] (const auto& info) { return std::string (info.param.name); });
