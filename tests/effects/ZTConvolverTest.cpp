/*
 * Compares a partitioned convolver with a plain time-domain convolution of the same signal.
 * Decaying noise serves as the impulse response and sparse bursts as the input. The bursts go
 * through the convolver in calls of chosen lengths, and the output is held against a
 * double-precision reference, index by index, so added latency would count as error. Block sizes
 * come from the processor's static functions or are given outright, and init takes them with the
 * impulse before the first process call. Some tests look only at the sizes and stages chosen.
 */
#include "effects/MultiThreadedFFTConvolver.h"
#include "effects/ZTConvolutionProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise (std::size_t length, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-amplitude, amplitude);
    std::vector<float> result (length);
    for (auto& sample : result)
        sample = value (random);
    return result;
}

/** A decaying noise impulse: the shape of a room's response. */
std::vector<float> roomImpulse (std::size_t length, unsigned seed)
{
    auto impulse = noise (length, seed);
    // The decay is scaled to the length: at any size the last samples keep a range of about exp
    // (-3), or 5 % of the first ones, so the late tail blocks still carry energy.
    for (std::size_t i = 0; i < length; ++i)
        impulse[i] *= (float) std::exp (-3.0 * (double) i / (double) std::max<std::size_t> (length, 1));
    return impulse;
}

/** Input that is silent except for short bursts, so that direct convolution stays cheap while
    every stage of the convolver (head, first tail blocks, later tail blocks) gets its share. */
struct BurstInput
{
    std::vector<float> samples;
    // One entry for each sample the bursts wrote. Bursts must not overlap, or an index would stand
    // here twice and convolvedWith would count its sample twice.
    std::vector<std::size_t> nonZero;

    BurstInput (std::size_t length, std::initializer_list<std::size_t> burstStarts, std::size_t burstLength)
        : samples (length, 0.0f)
    {
        unsigned seed = 7;
        for (auto start : burstStarts)
        {
            const auto burst = noise (burstLength, seed++);
            for (std::size_t i = 0; i < burstLength && start + i < length; ++i)
            {
                samples[start + i] = burst[i];
                nonZero.push_back (start + i);
            }
        }
    }

    /** Direct time-domain convolution, in double. */
    std::vector<double> convolvedWith (const std::vector<float>& impulse) const
    {
        // The result is as long as the input, to match what process returns, and the rest of the
        // response is dropped. Three bursts of 128 against 480000 samples cost about 184 million
        // products; a dense input would need over 100 billion.
        std::vector<double> result (samples.size(), 0.0);
        for (auto k : nonZero)
            for (std::size_t j = 0; j < impulse.size() && k + j < result.size(); ++j)
                result[k + j] += (double) samples[k] * (double) impulse[j];
        return result;
    }
};

// Dividing by the reference's energy lets one tolerance fit every impulse length. A silent
// reference leaves nothing to divide by, so the root of the summed error is returned instead.
double relativeRmsError (const std::vector<float>& output, const std::vector<double>& reference)
{
    double error = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        error += std::pow ((double) output[i] - reference[i], 2.0);
        energy += reference[i] * reference[i];
    }
    return energy > 0.0 ? std::sqrt (error / energy) : std::sqrt (error);
}

/** Runs the input through the convolver in calls of the given lengths, cycling through them. */
std::vector<float> convolveInCalls (MultiThreadedFFTConvolver& convolver, const std::vector<float>& input,
                                    const std::vector<std::size_t>& callLengths)
{
    std::vector<float> output (input.size());
    std::size_t call = 0;

    // The list needs at least one length above zero, or the position would never advance. The last
    // call is cut to what remains: 20001 samples in calls of 64 end with one of 33.
    for (std::size_t position = 0; position < input.size(); ++call)
    {
        const auto length = std::min (callLengths[call % callLengths.size()], input.size() - position);
        convolver.process (input.data() + position, output.data() + position, length);
        position += length;
    }

    return output;
}

constexpr double tolerance = 1.0e-5;
} // namespace

TEST (ZTConvolver, EqualsDirectConvolutionForEveryImpulseLength)
{
    struct Case
    {
        std::size_t impulseLength;
        int expectedTail;
    };

    // Host block 64, so the head block is 64; the tail block follows the impulse's length.
    const Case cases[] = { { 1, 64 },        { 63, 64 },       { 64, 64 },         { 65, 64 },
                           { 1000, 1024 },   { 48000, 8192 },  { 480000, 8192 } };
    constexpr int hostBlock = 64;

    for (const auto& c : cases)
    {
        const auto impulse = roomImpulse (c.impulseLength, (unsigned) c.impulseLength);
        const auto head = ZTConvolutionProcessor::getHeadBlockSize (hostBlock);
        const auto tail = ZTConvolutionProcessor::getTailBlockSize ((int) c.impulseLength, head);
        EXPECT_EQ (head, 64);
        EXPECT_EQ (tail, c.expectedTail) << "impulse " << c.impulseLength;

        MultiThreadedFFTConvolver convolver;
        convolver.init ((size_t) head, (size_t) tail, impulse.data(), impulse.size());

        // Bursts at the start, across the first tail blocks and deep into the tail.
        const auto length = c.impulseLength + 20000;
        // The last burst ends at 17128 and the input runs 20000 samples beyond the impulse's
        // length, so the whole response to each burst is compared.
        const BurstInput input (length, { 0, 5000, 17000 }, 128);
        const auto output = convolveInCalls (convolver, input.samples, { hostBlock });

        EXPECT_LT (relativeRmsError (output, input.convolvedWith (impulse)), tolerance)
            << "impulse " << c.impulseLength;
    }
}

TEST (ZTConvolver, EqualsDirectConvolutionForEveryHostBlockSize)
{
    // 20000 samples reach past the first two tail blocks at every head size, so the background
    // tail takes part in every case.
    const auto impulse = roomImpulse (20000, 3);
    const BurstInput input (30000, { 0, 3000, 12000, 21000 }, 96);
    const auto reference = input.convolvedWith (impulse);

    for (int hostBlock : { 1, 7, 32, 64, 256, 1024, 4096 })
    {
        const auto head = ZTConvolutionProcessor::getHeadBlockSize (hostBlock);
        const auto tail = ZTConvolutionProcessor::getTailBlockSize ((int) impulse.size(), head);
        EXPECT_EQ (tail, 8192) << "host block " << hostBlock;

        MultiThreadedFFTConvolver convolver;
        convolver.init ((size_t) head, (size_t) tail, impulse.data(), impulse.size());
        EXPECT_TRUE (convolver.hasTail());

        const auto output = convolveInCalls (convolver, input.samples, { (size_t) hostBlock });
        EXPECT_LT (relativeRmsError (output, reference), tolerance) << "host block " << hostBlock;
    }
}

TEST (ZTConvolver, EqualsDirectConvolutionWithRandomCallLengths)
{
    const auto impulse = roomImpulse (20000, 5);
    const BurstInput input (40000, { 0, 7000, 16000, 30000 }, 200);

    std::mt19937 random (11);
    std::uniform_int_distribution<std::size_t> length (1, 1500);
    std::vector<std::size_t> callLengths (400);
    for (auto& call : callLengths)
        call = length (random);

    // Prepared for 512: calls shorter and longer than the head block both occur.
    const auto head = ZTConvolutionProcessor::getHeadBlockSize (512);
    MultiThreadedFFTConvolver convolver;
    convolver.init ((size_t) head, (size_t) ZTConvolutionProcessor::getTailBlockSize (20000, head),
                    impulse.data(), impulse.size());

    const auto output = convolveInCalls (convolver, input.samples, callLengths);
    EXPECT_LT (relativeRmsError (output, input.convolvedWith (impulse)), tolerance);
}

TEST (ZTConvolver, ResetForgetsWhatWasHeard)
{
    const auto impulse = roomImpulse (20000, 9);
    MultiThreadedFFTConvolver convolver;
    convolver.init (64, 8192, impulse.data(), impulse.size());

    const BurstInput loud (20000, { 0 }, 4000);
    // This run only fills the convolver, and its output is dropped. The response to 4000 loud
    // samples lasts 23999 samples, so it is still sounding when reset is called at 20000.
    convolveInCalls (convolver, loud.samples, { 64 });
    convolver.reset();

    // The burst starts at 100, so the reference is silent before it and anything left from the
    // loud run counts as error.
    const BurstInput input (30000, { 100 }, 64);
    const auto output = convolveInCalls (convolver, input.samples, { 64 });
    EXPECT_LT (relativeRmsError (output, input.convolvedWith (impulse)), tolerance);
}

TEST (ZTConvolver, HeadAndTailBlocksFollowTheHostBlockAndTheImpulse)
{
    struct Case
    {
        int hostBlock, impulseLength, head, tail;
    };

    // The tail is sized from what the impulse leaves past the head: 3000 - 64 = 2936 gives 4096,
    // while 300 fits inside a head of 512 and the tail takes the head's size.
    const Case cases[] = {
        { 512, 48000, 512, 8192 }, // one second at 48 kHz
        { 512, 600, 512, 512 },    // 88 samples past the head are raised to the head
        { 500, 48000, 512, 8192 },
        { 512, 300, 512, 512 },
        { 64, 3000, 64, 4096 },
        { 16384, 48000, 8192, 8192 }, // a host block beyond the largest tail block is cut
    };

    for (const auto& c : cases)
    {
        const auto head = ZTConvolutionProcessor::getHeadBlockSize (c.hostBlock);
        EXPECT_EQ (head, c.head) << c.hostBlock;
        EXPECT_EQ (ZTConvolutionProcessor::getTailBlockSize (c.impulseLength, head), c.tail)
            << c.hostBlock << " / " << c.impulseLength;
    }
}

TEST (ZTConvolver, OnlyAConvolverWithATailStartsABackgroundThread)
{
    const auto shortImpulse = roomImpulse (1000, 1);
    const auto longImpulse = roomImpulse (40000, 2);

    MultiThreadedFFTConvolver withoutTail, withTail;
    // The 1000 samples end within the first block of 1024, while 40000 run past several blocks of
    // 8192.
    withoutTail.init (64, 1024, shortImpulse.data(), shortImpulse.size());
    withTail.init (64, 8192, longImpulse.data(), longImpulse.size());

    EXPECT_FALSE (withoutTail.hasTail());
    EXPECT_TRUE (withTail.hasTail());
}

TEST (ZTConvolver, AMiddleStageJoinsWhenTheHeadBlockIsFarShorterThanTheTailBlock)
{
    struct Case
    {
        std::size_t head, tail;
        std::vector<std::size_t> backgroundBlocks;
    };

    const auto impulse = roomImpulse (60000, 4);
    // No middle size is passed, so init's default applies, 1024 by these results. A head of 1024
    // already equals it and a tail of 4096 is too short for a split, so both cases keep a single
    // stage.
    const Case cases[] = { { 64, 8192, { 1024, 8192 } }, { 512, 8192, { 1024, 8192 } },
                           { 1024, 8192, { 8192 } },      { 64, 4096, { 4096 } } };

    for (const auto& c : cases)
    {
        MultiThreadedFFTConvolver convolver;
        convolver.init (c.head, c.tail, impulse.data(), impulse.size());
        EXPECT_EQ (convolver.getBackgroundBlockSizes(), c.backgroundBlocks) << c.head << " / " << c.tail;
    }
}

TEST (ZTConvolver, TheMiddleBlockFollowsTheRateAndTheOutputStaysTheConvolution)
{
    struct Case
    {
        double rate;
        std::size_t middle;
    };

    // From 44.1 kHz up the block keeps its duration near 21 to 23 ms: 1024 / 48000 and 8192 /
    // 384000 are both 21.3 ms. Lower rates, and zero, stay at 1024.
    for (const auto& c : { Case { 0.0, 1024 }, Case { 22050.0, 1024 }, Case { 44100.0, 1024 }, Case { 48000.0, 1024 },
                           Case { 88200.0, 2048 }, Case { 96000.0, 2048 }, Case { 176400.0, 4096 },
                           Case { 192000.0, 4096 }, Case { 384000.0, 8192 } })
        EXPECT_EQ (MultiThreadedFFTConvolver::middleBlockSizeFor (c.rate), c.middle) << c.rate;

    struct Split
    {
        std::size_t head, tail, middle;
        std::vector<std::size_t> backgroundBlocks;
    };

    // A middle block longer than half the tail block is held there; a tail too short for a
    // middle stage at 48 kHz gets none at any rate.
    const auto impulse = roomImpulse (60000, 9);
    // In the last split the head is as long as the middle block, so a middle stage would have
    // nothing to take over.
    const Split splits[] = { { 64, 8192, 2048, { 2048, 8192 } }, { 256, 8192, 4096, { 4096, 8192 } },
                             { 64, 8192, 8192, { 4096, 8192 } }, { 64, 4096, 4096, { 4096 } },
                             { 4096, 8192, 4096, { 8192 } } };
    for (const auto& split : splits)
    {
        SCOPED_TRACE (juce::String ((int) split.head) + " / " + juce::String ((int) split.middle));
        MultiThreadedFFTConvolver convolver;
        convolver.init (split.head, split.tail, impulse.data(), impulse.size(), split.middle);
        EXPECT_EQ (convolver.getBackgroundBlockSizes(), split.backgroundBlocks);

        const BurstInput input (impulse.size() + 20000, { 0, 9000, 30000 }, 128);
        const auto output = convolveInCalls (convolver, input.samples, { split.head });
        EXPECT_LT (relativeRmsError (output, input.convolvedWith (impulse)), tolerance);
    }
}
