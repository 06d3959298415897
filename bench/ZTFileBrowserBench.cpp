// The file browser over a library folder of the size users reach: 500 libraries lying directly
// in it (the widest tree its root can have) and 10,000 presets, one library holding 1,000 of
// them. The database knows every row and the search index is built, as after the first visit.
// Goals: the browser opens under 300 ms, a search updates the tree under 16 ms (one frame),
// opening the library of 1,000 presets takes under 50 ms.
#include "dialogs/ZTFileBrowser.h"
#include "dialogs/ZTFileBrowserOperations.h"
#include "dialogs/ZTModalManager.h"
#include "files/ZTFileManager.h"
#include "model/ZTLibraryInfoFile.h"
#include "processor/ZTAudioProcessor.h"
#include "ZTMessageStallMeter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int numLibraries = 500;
constexpr int presetsPerSmallLibrary = 18; // 499 x 18 + 1,000 = 9,982 presets
constexpr int presetsInLargeLibrary = 1000;

/** A home of its own (so the user's database is never touched), the library folder in it, and
    a processor whose database and file manager the browser uses. */
struct BenchWorld
{
    BenchWorld ()
    {
        base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("zentaro-file-browser-bench", "", false);
        base.getChildFile ("home").createDirectory ();
        ::setenv ("HOME", base.getChildFile ("home").getFullPathName ().toRawUTF8 (), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        makeLibraries ();

        processor = std::make_unique<ZTAudioProcessor> ();
        processor->getFileManager ().setSampleLibraryFolder (libraries ().getFullPathName ());
        processor->getDatabase ().scanFolderIntoCurrentSearchIndex (libraries (), {});

        // A first visit registers every row; the figures are for the visits after it.
        ZTFileBrowser warmUp (overlay, processor->getDatabase (), processor->getFileManager ());
        if (auto* large = warmUp.findItem (largeLibrary ().getFullPathName ()))
            large->setOpen (true);
    }

    ~BenchWorld ()
    {
        processor.reset ();
        base.deleteRecursively ();
    }

    void makeLibraries ()
    {
        for (int l = 0; l < numLibraries; ++l)
        {
            const auto library =
                l == 0 ? largeLibrary ()
                       : libraries ().getChildFile ("Library " + juce::String (l) + ".ztbundle");
            library.createDirectory ();
            writeLibraryInfoFile (library, library.getFileNameWithoutExtension (), {}, {}, {1, 0, 0});

            const int count = l == 0 ? presetsInLargeLibrary : presetsPerSmallLibrary;
            for (int p = 0; p < count; ++p)
            {
                const auto folder = p % 2 == 0 ? library : library.getChildFile ("Presets");
                const auto preset = folder.getChildFile ((p % 5 == 0 ? "Soft Pad " : "Preset ") +
                                                         juce::String (p) + ".ztpreset");
                preset.getParentDirectory ().createDirectory ();
                preset.replaceWithText ("<Zentaro/>");
            }
        }
    }

    juce::File libraries () const { return base.getChildFile ("Libraries"); }
    juce::File largeLibrary () const { return libraries ().getChildFile ("Large Library.ztbundle"); }

    juce::File base;
    juce::ScopedJuceInitialiser_GUI juce;
    ZTModalManager overlay;
    std::unique_ptr<ZTAudioProcessor> processor;
};

BenchWorld& world ()
{
    static BenchWorld instance;
    return instance;
}

void BM_OpenBrowser (benchmark::State& state)
{
    auto& w = world ();
    for (auto _ : state)
    {
        ZTFileBrowser browser (w.overlay, w.processor->getDatabase (), w.processor->getFileManager ());
        browser.setBounds (0, 0, 900, 560);
        benchmark::DoNotOptimize (browser.getRootItem ().getNumSubItems ());
    }
}
BENCHMARK (BM_OpenBrowser)->Unit (benchmark::kMillisecond);

void BM_SearchUpdatesTree (benchmark::State& state)
{
    auto& w = world ();
    ZTFileBrowser browser (w.overlay, w.processor->getDatabase (), w.processor->getFileManager ());
    browser.setBounds (0, 0, 900, 560);
    int keystroke = 0;
    for (auto _ : state)
    {
        // Each keystroke a different text: "Library 1", "Library 12", "Library 1", ...
        browser.setSearchText (keystroke++ % 2 == 0 ? "Library 1" : "Library 12", false);
        benchmark::DoNotOptimize (browser.getRootItem ().getNumSubItems ());
    }
}
BENCHMARK (BM_SearchUpdatesTree)->Unit (benchmark::kMillisecond);

void BM_ExpandLibraryOf1000Presets (benchmark::State& state)
{
    auto& w = world ();
    ZTFileBrowser browser (w.overlay, w.processor->getDatabase (), w.processor->getFileManager ());
    browser.setBounds (0, 0, 900, 560);
    auto* large = browser.findItem (w.largeLibrary ().getFullPathName ());
    if (large == nullptr)
    {
        state.SkipWithError ("the large library is not in the tree");
        return;
    }
    for (auto _ : state)
    {
        large->setOpen (true); // every opening reads the library from the disk again
        benchmark::DoNotOptimize (large->getNumSubItems ());
        state.PauseTiming ();
        large->setOpen (false);
        state.ResumeTiming ();
    }
    state.counters["presets"] = large->getNumSubItems ();
}
BENCHMARK (BM_ExpandLibraryOf1000Presets)->Unit (benchmark::kMillisecond);

// The first visit of that library: none of its presets has a row yet, so each is registered.
// The figure is the longest message-thread stall until all its presets show (goal: 16 ms).
void BM_FirstOpeningOfLibraryOf1000Presets (benchmark::State& state)
{
    auto& w = world ();
    auto& database = w.processor->getDatabase ();
    ZTFileBrowser browser (w.overlay, database, w.processor->getFileManager ());
    auto* large = browser.findItem (w.largeLibrary ().getFullPathName ());
    if (large == nullptr)
    {
        state.SkipWithError ("the large library is not in the tree");
        return;
    }
    const auto libraryId = large->getLibraryRecord ().sampleLibraryId;
    double longestStallMs = 0.0, untilShownMs = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming ();
        large->setOpen (false);
        for (const auto& row : database.getPresetsOfSampleLibrary (libraryId))
            database.removePreset (row.presetId);
        state.ResumeTiming ();
        // The rows are registered on the database's worker and shown when they come back.
        ZTMessageStallMeter meter;
        meter.measure ([large] { large->setOpen (true); },
                       [large] { return large->getNumSubItems () == presetsInLargeLibrary; });
        state.SetIterationTime (meter.longestStallMs / 1000.0);
        longestStallMs = juce::jmax (longestStallMs, meter.longestStallMs);
        untilShownMs += meter.totalMs;
    }
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["until_shown_ms"] = untilShownMs / (double)state.iterations ();
}
BENCHMARK (BM_FirstOpeningOfLibraryOf1000Presets)->Unit (benchmark::kMillisecond)->UseManualTime ()->Iterations (3);

/** Runs everything queued on the database's worker so far (a rebuild, index moves). */
void drainDatabaseWorker (ZTDatabase& database)
{
    juce::WaitableEvent done;
    database.addTask ([&done] { done.signal (); });
    done.wait (-1);
}

/** A plain folder of 300 presets in the library folder, indexed; made on first use. */
juce::File folderOf300Presets (BenchWorld& w)
{
    const auto folder = w.libraries ().getChildFile ("Moving 0");
    if (!folder.isDirectory ())
    {
        for (int p = 0; p < 300; ++p)
            folder.getChildFile ("Set " + juce::String (p % 3)).getChildFile ("Preset " + juce::String (p) + ".ztpreset")
                .create ();
        w.processor->getDatabase ().rebuildSearchIndex ();
        drainDatabaseWorker (w.processor->getDatabase ());
    }
    return folder;
}

// What the message thread spends in a rename of a folder of 300 presets, given right after
// "Rescan Samples Folder" (the rescan walks the 500 libraries meanwhile on the database's worker),
// and the same rename with the index idle.
void renameFolderOf300Presets (benchmark::State& state, bool rescanFirst)
{
    auto& w = world ();
    auto& database = w.processor->getDatabase ();
    ZTFileBrowserOperations operations (database, w.processor->getFileManager (), w.libraries ());
    auto folder = folderOf300Presets (w);
    int n = 0;
    for (auto _ : state)
    {
        state.PauseTiming ();
        if (rescanFirst)
            database.rebuildSearchIndex ();
        state.ResumeTiming ();
        const auto outcome = operations.renameFolder (folder, "Moving " + juce::String (++n));
        state.PauseTiming ();
        if (outcome.done)
            folder = outcome.entry;
        drainDatabaseWorker (database);
        state.ResumeTiming ();
    }
}
void BM_RenameFolderOf300PresetsRightAfterARescan (benchmark::State& state) { renameFolderOf300Presets (state, true); }
void BM_RenameFolderOf300Presets (benchmark::State& state) { renameFolderOf300Presets (state, false); }
BENCHMARK (BM_RenameFolderOf300PresetsRightAfterARescan)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_RenameFolderOf300Presets)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

BENCHMARK_MAIN ();
