/*
 * Feeds a target the corpus seeds unchanged, then mutated copies of them, until the run count is
 * reached. run() takes each mutated input from nextInput(), which copies a random seed and has
 * mutateOnce() change that copy several times, so the corpus stays as given. The random choices
 * all draw on one 64-bit state, so the same seed, corpus, options and order of calls repeat the
 * same inputs, and adding or reordering a draw shifts the inputs that follow.
 */
#include "support/ZTMutationFuzzer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zentaro::test
{
namespace
{
// Values that sit at the edges of the ranges readers check: sizes, counts and signed numbers.
constexpr uint8_t interestingBytes[] = { 0x00, 0x01, 0x7f, 0x80, 0xff, 0x20, 0x0a, 0x3c, 0x3e, 0x22 };
constexpr int progressInterval = 10000;
constexpr uint32_t interestingWords[] = { 0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0x10000u, 0xffffu };
} // namespace

int fuzzRunCount (int defaultRuns)
{
    if (const char* text = std::getenv ("ZENTARO_FUZZ_RUNS"))
    {
        // Text with no leading number parses as 0 and, like a negative number, falls back to the
        // default; "500x" counts as 500. The cap keeps the result within int, also when strtol
        // overflows to LONG_MAX.
        const long value = std::strtol (text, nullptr, 10);
        if (value > 0)
            return (int) std::min<long> (value, 2000000000L);
    }
    return defaultRuns;
}

FuzzBytes bytesOfFile (const std::string& path)
{
    std::ifstream stream (path, std::ios::binary);
    if (! stream)
        throw std::runtime_error ("cannot read fuzz seed " + path);
    return FuzzBytes (std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>());
}

FuzzBytes bytesOfText (const std::string& text)
{
    return FuzzBytes (text.begin(), text.end());
}

// Setting the lowest bit keeps the state from being zero, which xorshift could never leave. Seeds
// 4 and 5 therefore give the same sequence.
ZTMutationFuzzer::ZTMutationFuzzer (std::vector<FuzzBytes> corpusToUse, FuzzRunOptions optionsToUse)
    : corpus (std::move (corpusToUse)), options (optionsToUse), state (optionsToUse.seed | 1u)
{
    // One empty input takes the place of an empty corpus, so that picking a seed has an element to
    // index.
    if (corpus.empty())
        corpus.emplace_back();
}

FuzzRunResult ZTMutationFuzzer::run (const std::function<void (const FuzzBytes&)>& target)
{
    FuzzRunResult result;
    for (const auto& seed : corpus)
    {
        target (seed);
        ++result.inputsTried;
    }

    const int runs = fuzzRunCount (options.defaultRuns);
    // A long run says how far it has come, so one stopped early still tells its count.
    const bool longRun = runs > options.defaultRuns;
    // Seeds count towards the total: 3 seeds and 2000 runs leave 1997 mutated inputs. If the seeds
    // alone reach the count, nothing is mutated.
    while (result.inputsTried < runs)
    {
        target (nextInput());
        if (++result.inputsTried % progressInterval == 0 && longRun)
            std::fprintf (stderr, "fuzz: %d inputs tried\n", result.inputsTried);
    }
    return result;
}

FuzzBytes ZTMutationFuzzer::nextInput()
{
    FuzzBytes data = corpus[randomBelow (corpus.size())];
    const int mutations = 1 + (int) randomBelow ((size_t) std::max (1, options.maxStackedMutations));
    for (int i = 0; i < mutations; ++i)
        mutateOnce (data);
    // The cut comes after the whole stack, so data may pass the limit between mutations.
    if (data.size() > options.maxInputSize)
        data.resize (options.maxInputSize);
    return data;
}

// xorshift64*: fast, and the same sequence on every machine.
uint64_t ZTMutationFuzzer::nextRandom()
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
}

size_t ZTMutationFuzzer::randomBelow (size_t bound)
{
    return bound == 0 ? 0 : (size_t) (nextRandom() % bound);
}

void ZTMutationFuzzer::mutateOnce (FuzzBytes& data)
{
    // The end counts as a position too, so bytes can be appended, and empty data gives 0.
    const auto position = [&] { return randomBelow (data.size() + 1); };

    switch (randomBelow (8))
    {
        case 0: // flip one bit
            if (! data.empty())
                data[randomBelow (data.size())] ^= (uint8_t) (1u << randomBelow (8));
            break;
        case 1: // one byte to an interesting value
            if (! data.empty())
                data[randomBelow (data.size())] = interestingBytes[randomBelow (std::size (interestingBytes))];
            break;
        case 2: // one random byte
            if (! data.empty())
                data[randomBelow (data.size())] = (uint8_t) nextRandom();
            break;
        case 3: // insert a few random bytes
        {
            const size_t at = position();
            const size_t count = 1 + randomBelow (8);
            // Each byte goes in at the same index and pushes the earlier ones back. The iterator
            // is made anew each time because an insertion may move the storage.
            for (size_t i = 0; i < count; ++i)
                data.insert (data.begin() + (std::ptrdiff_t) at, (uint8_t) nextRandom());
            break;
        }
        case 4: // delete a run
            if (! data.empty())
            {
                const size_t at = randomBelow (data.size());
                const size_t count = std::min (data.size() - at, 1 + randomBelow (32));
                data.erase (data.begin() + (std::ptrdiff_t) at, data.begin() + (std::ptrdiff_t) (at + count));
            }
            break;
        case 5: // duplicate a chunk somewhere else
            if (! data.empty())
            {
                const size_t from = randomBelow (data.size());
                const size_t count = std::min (data.size() - from, 1 + randomBelow (64));
                // The chunk is copied out first, since a vector must not insert a range of its own
                // elements.
                const FuzzBytes chunk (data.begin() + (std::ptrdiff_t) from, data.begin() + (std::ptrdiff_t) (from + count));
                const size_t at = position();
                data.insert (data.begin() + (std::ptrdiff_t) at, chunk.begin(), chunk.end());
            }
            break;
        case 6: // a 32-bit number at the edge of its range, in either byte order
            if (data.size() >= 4)
            {
                // The last start that leaves room for four bytes is size - 4. There 0x10000 is
                // written as 00 01 00 00 in big-endian order and 00 00 01 00 in little-endian.
                const size_t at = randomBelow (data.size() - 3);
                const uint32_t word = interestingWords[randomBelow (std::size (interestingWords))];
                const bool bigEndian = randomBelow (2) == 1;
                for (size_t i = 0; i < 4; ++i)
                    data[at + i] = (uint8_t) (word >> (8 * (bigEndian ? 3 - i : i)));
            }
            break;
        default: // splice: the tail of another seed after a cut of this one
        {
            const FuzzBytes& other = corpus[randomBelow (corpus.size())];
            const size_t cut = position();
            const size_t from = randomBelow (other.size() + 1);
            data.resize (cut);
            data.insert (data.end(), other.begin() + (std::ptrdiff_t) from, other.end());
            break;
        }
    }
}
} // namespace zentaro::test
