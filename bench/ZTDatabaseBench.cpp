// The sample-library database at the size users reach: a library folder of 500 libraries and
// 10,000 presets (empty preset files made here), indexed by a rebuild, then searched and stepped
// through. Goals: a rebuild under 10 s, a search under 20 ms, a next-preset step under 5 ms.
#include "database/ZTDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int numLibraries = 500;
constexpr int presetsPerLibrary = 20;

// The benchmark works in a home of its own, so it never touches the user's database.
struct BenchHome
{
    // Sets HOME before making the libraries, which lie beside the home folder and not inside it.
    BenchHome()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("zentaro-database-bench", "", false);
        root.getChildFile ("home").createDirectory();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        makeLibraries();
    }

    ~BenchHome() { root.deleteRecursively(); }

    // Each library: half its presets at its top, half two levels down, as installed libraries
    // usually are.
    void makeLibraries()
    {
        for (int l = 0; l < numLibraries; ++l)
        {
            // Spreads the libraries over 25 vendor folders, 20 in each: library 28 becomes "Vendor
            // 3/Library 28.ztbundle".
            const auto library = libraries().getChildFile ("Vendor " + juce::String (l % 25))
                                     .getChildFile ("Library " + juce::String (l) + ".ztbundle");

            for (int p = 0; p < presetsPerLibrary; ++p)
            {
                // Even presets lie at the top. For odd ones p % 4 is 1 or 3, so they share the
                // folders "Set 1" and "Set 3", five in each.
                const auto folder = p % 2 == 0 ? library : library.getChildFile ("Presets").getChildFile ("Set " + juce::String (p % 4));
                // Presets 0, 5, 10 and 15 of each library are named "Soft Pad", 2,000 in all,
                // which gives the search for "pad" something to find. The number is unique across
                // libraries: library 3, preset 5 becomes "Soft Pad 65".
                const auto preset = folder.getChildFile ((p % 5 == 0 ? "Soft Pad " : "Preset ") + juce::String (l * presetsPerLibrary + p) + ".ztpreset");
                preset.getParentDirectory().createDirectory();
                preset.create();
            }
        }
    }

    juce::File libraries() const { return root.getChildFile ("Libraries"); }

    juce::File root;
};

// The first call makes the folders and sets HOME, so it has to come before any use of the
// database.
BenchHome& benchHome()
{
    static BenchHome home;
    return home;
}

struct FolderOwner : public ZTDatabase::Owner
{
    juce::File getSampleLibraryFolder() override { return benchHome().libraries(); }
};

// Polls until the index reports the wanted generation. There is no time limit, and a measured
// rebuild can come out longer by one sleep.
void waitForGeneration (ZTDatabase& database, int generation)
{
    while (database.getCurrentSearchIndex() != generation)
        juce::Thread::sleep (5);
}

ZTDatabase& indexedDatabase()
{
    // Called before the statics below for two reasons: HOME is set before the database opens, and
    // statics are destroyed in reverse order, so the folder is deleted after the database has
    // closed.
    benchHome();
    static FolderOwner owner;
    static ZTDatabase database (&owner);
    static bool indexed = false;

    // The rebuild happens once, for whichever benchmark asks first, and before that benchmark's
    // timed loop.
    if (! indexed)
    {
        database.rebuildSearchIndex();
        waitForGeneration (database, 2);
        indexed = true;
    }

    return database;
}

void rebuildIntoFreshDatabase (benchmark::State& state)
{
    benchHome(); // before anything reads HOME
    FolderOwner owner;

    for (auto _ : state)
    {
        // Only deleting the file is left out of the timing; opening, rebuilding and closing the
        // database all count. The previous turn's database was destroyed at the end of its scope,
        // so the file is no longer in use by it.
        state.PauseTiming();
        ZTDatabase::getDatabaseFile().deleteFile();
        state.ResumeTiming();

        ZTDatabase database (&owner);
        database.rebuildSearchIndex();
        waitForGeneration (database, 2);
    }

    // Counts presets, 10,000 for each rebuild, so the rate reads as presets per second.
    state.SetItemsProcessed (state.iterations() * numLibraries * presetsPerLibrary);
}

void rebuildOverKnownRows (benchmark::State& state)
{
    auto& database = indexedDatabase();

    for (auto _ : state)
    {
        // The generation alternates between 1 and 2. The target is worked out before the rebuild
        // starts, because afterwards the index may already have switched.
        const auto next = database.getCurrentSearchIndex() == 1 ? 2 : 1;
        database.rebuildSearchIndex();
        waitForGeneration (database, next);
    }

    state.SetItemsProcessed (state.iterations() * numLibraries * presetsPerLibrary);
}

void searchPresetsByName (benchmark::State& state)
{
    auto& database = indexedDatabase();
    const auto folder = benchHome().libraries().getFullPathName();

    for (auto _ : state)
        benchmark::DoNotOptimize (database.searchIndex ("pad", ZTDatabase::presetKind, folder));

    // One more search outside the timed loop, only to report the number of results.
    state.counters["found"] = (double) database.searchIndex ("pad", ZTDatabase::presetKind, folder).size();
}

void searchLibrariesInAFolder (benchmark::State& state)
{
    auto& database = indexedDatabase();
    // This vendor holds libraries 3, 28, 53 and so on up to 478: 20 of the 500.
    const auto folder = benchHome().libraries().getChildFile ("Vendor 3").getFullPathName();

    for (auto _ : state)
        benchmark::DoNotOptimize (database.searchIndex ({}, ZTDatabase::libraryKind, folder));
}

void stepToTheNextPreset (benchmark::State& state)
{
    auto& database = indexedDatabase();
    auto path = database.getNextPresetPath ({});

    for (auto _ : state)
    {
        // Each step starts from the path the last one returned, so the loop walks through the
        // library instead of repeating one lookup.
        path = database.getNextPresetPath (path);

        // An empty path means the end was reached, so the walk starts again; that iteration pays
        // for two lookups.
        if (path.isEmpty())
            path = database.getNextPresetPath ({});
    }
}
} // namespace

// Real time is needed because the calling thread mostly sleeps while the index is rebuilt, and its
// own CPU time would miss that work.
BENCHMARK (rebuildIntoFreshDatabase)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (rebuildOverKnownRows)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (searchPresetsByName)->Unit (benchmark::kMillisecond);
BENCHMARK (searchLibrariesInAFolder)->Unit (benchmark::kMillisecond);
BENCHMARK (stepToTheNextPreset)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
