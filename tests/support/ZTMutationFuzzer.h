#pragma once

// A small deterministic mutation fuzzer for the readers of files that come from anywhere
// (presets, archives, samples, tuning and import files). It runs inside the test suite, so a
// bounded run is part of every CI build; the count can be raised for a long run with the
// environment variable ZENTARO_FUZZ_RUNS (for example under AddressSanitizer).
//
// Each input is a seed from the corpus with a few mutations stacked on it: bit flips, byte
// changes to "interesting" values, insertions, deletions, duplicated and spliced chunks, and
// overwrites with numbers at the edges of their range. The generator is seeded, so a failing
// run is repeated exactly by its seed and index.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zentaro::test
{
using FuzzBytes = std::vector<uint8_t>;

struct FuzzRunOptions
{
    uint64_t seed = 0x5a656e7461726fULL;
    // Inputs tried when ZENTARO_FUZZ_RUNS is not set.
    int defaultRuns = 2000;
    // Inputs never grow beyond this size, so no reader is tested only against its memory use.
    size_t maxInputSize = 1 << 20;
    // Mutations stacked on one seed, at most.
    int maxStackedMutations = 6;
};

struct FuzzRunResult
{
    int inputsTried = 0;
};

// The number of inputs a run tries: ZENTARO_FUZZ_RUNS when it is set to a positive number,
// else the given default.
int fuzzRunCount (int defaultRuns);

FuzzBytes bytesOfFile (const std::string& path);
FuzzBytes bytesOfText (const std::string& text);

class ZTMutationFuzzer
{
public:
    ZTMutationFuzzer (std::vector<FuzzBytes> corpus, FuzzRunOptions options = {});

    // Calls `target` with every seed as it is, then with mutated inputs until the run count is
    // reached. The target must not throw for any input; a crash or a sanitizer report fails the
    // test that called this.
    FuzzRunResult run (const std::function<void (const FuzzBytes&)>& target);

    // One mutated input, for callers that drive the loop themselves.
    FuzzBytes nextInput();

private:
    uint64_t nextRandom();
    size_t randomBelow (size_t bound);
    void mutateOnce (FuzzBytes& data);

    std::vector<FuzzBytes> corpus;
    FuzzRunOptions options;
    uint64_t state;
};
} // namespace zentaro::test
