/*
 * Drives a file manager against real files and a real database, both kept in a temporary home, and
 * checks the outcome through the preset list, the current URL, database rows and captured log
 * lines. Walking a folder, loading a preset and announcing a download finish after the call that
 * starts them, so the tests keep the message loop running until a condition holds and only then
 * compare. Index writes happen later still, on the database's worker, and are awaited by polling
 * or by a task queued behind them. The second fixture builds on the first by pointing the manager
 * at a library folder that exists.
 */
#include "ZTFileManagerTestSupport.h"
#include "ZTLibraryFixtures.h"

#include "database/ZTDatabase.h"
#include "foundation/ZTFolders.h"

#include <optional>
#include <thread>

namespace
{
/** A test host with a real database in the test's home. */
struct ZTDatabaseFileManagerHost : ZTTestFileManagerHost
{
    ZTDatabase* getDatabaseIfAvailable() override { return &database; }
    // Belongs to the derived struct, so it is constructed after the base part with its fileManager
    // and destroyed before it.
    ZTDatabase database { nullptr };
};

// Keeps each announced path in order, so a test can check how often a download was announced as
// well as which file it was.
struct HeardDownloads : ZTFileManager::Listener
{
    void libraryDownloadFinished (const juce::String& file) override { files.add (file); }
    juce::StringArray files;
};

/** A download task that has written its file. */
struct FinishedDownload : juce::URL::DownloadTask
{
    // Sets the base class's own state directly, so no network transfer is involved: the task
    // reports itself finished with the given file as its target.
    explicit FinishedDownload (const juce::File& file)
    {
        targetLocation = file;
        finished = true;
    }
};

// The order of the members matters. The data home is made from the temporary home, and the host
// with its database comes after both, so on teardown the host goes first, while the folders still
// exist. The two references point into the host, which must therefore stay the same object for the
// whole test.
struct ZTFileManagerLibraryTest : ::testing::Test
{
    ZTScopedTemporaryHome home;
    ZTScopedDataHome dataHome { home.getHome() };
    std::unique_ptr<ZTDatabaseFileManagerHost> host = std::make_unique<ZTDatabaseFileManagerHost>();
    ZTFileManager& files = host->fileManager;
    ZTDatabase& database = host->database;
    // Just a path at this stage; nothing is created on disk until a test or the derived fixture
    // does so.
    juce::File library = home.getHome().getChildFile ("Sample Libraries");

    /** Rebuilds the preset list and waits for the walk's answer to be published. */
    bool rebuild (const juce::File& folder)
    {
        bool published = false;
        // The continuation sets a local flag by reference, which is why this function stays in
        // runUntil until the flag is set. The result is runUntil's own, so callers assert it
        // before they read the list.
        files.rebuildPresetList (folder.getFullPathName(), [&published] { published = true; });
        return ZTTestFileManagerHost::runUntil ([&published] { return published; });
    }
};
} // namespace

TEST_F (ZTFileManagerLibraryTest, PresetListHoldsTheLibrarysOwnPresetsAndIndexesThem)
{
    const auto bundle = library.getChildFile ("Keys.ztbundle");
    // Three of these seven should be listed: those at the top, one folder down and three folders
    // down. The others each try one reason to be left out: five folders deep, inside a nested
    // bundle, inside Info, or not a preset. Four folders deep is not tried, so the test does not
    // fix the exact limit.
    for (const auto* path : { "Grand.ztpreset", "Sub/Upright.ztpreset", "Sub/Two/Three/Deep.ztpreset",
                              "a/b/c/d/e/TooDeep.ztpreset", "Nested.ztbundle/Inner.ztpreset",
                              "Info/Own.ztpreset", "readme.txt" })
        writePreset (bundle.getChildFile (path));
    bundle.getChildFile ("Info/ZTLibraryInfo.xml").create();

    // The folder is walked on a thread of its own; the list changes when its answer comes.
    files.rebuildPresetList (bundle.getFullPathName());
    // Both checks rely on the answer not being published before runUntil gets to run, however
    // quickly the walk itself ends.
    EXPECT_TRUE (files.isFindingLibraryPresets());
    EXPECT_TRUE (files.getLibraryPresetList().isEmpty());
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! files.isFindingLibraryPresets(); }));

    juce::StringArray listed;
    for (const auto& url : files.getLibraryPresetList())
        listed.add (url.getLocalFile().getRelativePathFrom (bundle));
    // The walk's order is not part of what is tested, so the paths are sorted first. The sort is
    // case-sensitive and by character, which puts Sub/Two/Three/Deep before Sub/Upright, because T
    // comes before U.
    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ({ "Grand.ztpreset", "Sub/Two/Three/Deep.ztpreset", "Sub/Upright.ztpreset" }));

    // The index is written on the database's worker, once the list is made.
    const auto numIndexed = [&] { return database.searchIndex ("", ZTDatabase::presetKind, bundle.getFullPathName()).size(); };
    // Polled, because the list can be complete while the index still holds fewer than three
    // entries.
    EXPECT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return numIndexed() == 3; }));

    // A second rebuild replaces the entries instead of adding to them; an empty folder empties the list.
    ASSERT_TRUE (rebuild (bundle));
    juce::WaitableEvent reindexed;
    // Acts as a fence: it is queued after the rebuild's index write, and the test counts on the
    // worker taking tasks in order. Without it, the count below could still be the three entries
    // of the first rebuild. Had the second rebuild added instead of replaced, the count would be
    // 6.
    database.addTask ([&] { reindexed.signal(); });
    ASSERT_TRUE (reindexed.wait (10000));
    EXPECT_EQ (numIndexed(), 3);
    // This folder is never created, so a missing folder also has to answer, with an empty list.
    ASSERT_TRUE (rebuild (library.getChildFile ("Empty")));
    EXPECT_TRUE (files.getLibraryPresetList().isEmpty());

    // A rebuild asked for while another walks supersedes it: only the last list and its
    // continuation arrive.
    bool firstAnswered = false, secondAnswered = false;
    // The list is already empty here, so if this walk's answer got through, its three presets
    // would show in the last check.
    files.rebuildPresetList (bundle.getFullPathName(), [&] { firstAnswered = true; });
    files.rebuildPresetList (library.getChildFile ("Empty").getFullPathName(), [&] { secondAnswered = true; });
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! files.isFindingLibraryPresets(); }));
    EXPECT_FALSE (firstAnswered);
    EXPECT_TRUE (secondAnswered);
    EXPECT_TRUE (files.getLibraryPresetList().isEmpty());
}

TEST_F (ZTFileManagerLibraryTest, AnOpenedLibraryIsIndexedOnTheDatabasesWorkerNotOnTheCaller)
{
    const auto bundle = library.getChildFile ("Pads.ztbundle");
    for (const auto* path : { "Warm.ztpreset", "Cold.ztpreset", "Sub/Wide.ztpreset" })
        writePreset (bundle.getChildFile (path));

    // The worker is busy with something else: the list is made all the same.
    juce::WaitableEvent release, reindexed;
    // Holds the only worker task slot this test relies on until release is signalled, so an index
    // write queued behind it cannot start. The wait gives up after 10000 ms.
    database.addTask ([&] { release.wait (10000); });
    ASSERT_TRUE (rebuild (bundle));
    EXPECT_EQ (files.getLibraryPresetList().size(), 3);
    // Had the caller written the index itself, the three entries would be here already, as the
    // worker is still held.
    EXPECT_TRUE (database.searchIndex ("", ZTDatabase::presetKind, bundle.getFullPathName()).isEmpty());

    release.signal();
    // Queued behind the index write, so once it has run the three entries must be there and no
    // polling is needed.
    database.addTask ([&] { reindexed.signal(); });
    ASSERT_TRUE (reindexed.wait (10000));
    EXPECT_EQ (database.searchIndex ("", ZTDatabase::presetKind, bundle.getFullPathName()).size(), 3);
}

TEST_F (ZTFileManagerLibraryTest, TemporaryFoldersAreCleanedThroughTheDatabase)
{
    const auto vanished = getNonexistentTemporaryFolder();
    const auto young = createTemporaryFolder();
    // Both folders get a row, but only the second exists on disk, so the clean-up has one stale
    // record and one recent folder to tell apart.
    database.addOrUpdateTempDirectory (vanished.getFullPathName());
    database.addOrUpdateTempDirectory (young.getFullPathName());

    files.cleanUpTempFolders();
    // A lookup that finds no row gives an id of -1, while a stored row has an id of 0 or more. The
    // missing folder loses its row; the recent one keeps both its row and its directory.
    EXPECT_EQ (database.getTempDirectoryByPath (vanished.getFullPathName()).tempDirectoryId, -1);
    EXPECT_GE (database.getTempDirectoryByPath (young.getFullPathName()).tempDirectoryId, 0);
    EXPECT_TRUE (young.isDirectory());
}

TEST_F (ZTFileManagerLibraryTest, NothingLoadedMeansNoLibraryInUseAndNoFavouriteToToggle)
{
    // The row carries the same "5" that is asked about next, so the answer is false because
    // nothing is loaded, not because the library is unknown.
    database.addOrUpdateSampleLibraryRow ("Keys", juce::URL (library.getChildFile ("Keys.ztbundle")), "5", {}, {}, {});
    EXPECT_FALSE (files.isLibraryInUse ("5"));

    // With no current preset the toggle must leave everything alone. A toggle that takes effect
    // would also set the verification as pending, as the favourite test further down shows.
    files.toggleCurrentPresetFavorite();
    EXPECT_FALSE ((bool) files.getCurrentPresetIsFavoriteValue().getValue());
    EXPECT_FALSE (files.getLoadingStatus().isVerificationPending());
}

TEST_F (ZTFileManagerLibraryTest, FinishedDownloadMovesToItsPlaceAndIsAnnounced)
{
    HeardDownloads heard;
    files.addListener (&heard);

    const auto written = home.getHome().getChildFile ("download.part");
    written.replaceWithText ("archive bytes");
    const auto destination = home.getHome().getChildFile ("Strings.ztlibrary");

    // A failed download changes nothing.
    files.setDownloadedFile (destination.getFullPathName());
    FinishedDownload task (written);
    // The destination outlives a failure, which lets the same task be reported again below without
    // setting it anew.
    files.finished (&task, false);
    EXPECT_TRUE (heard.files.isEmpty());
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (files.getDownloadedFile(), destination.getFullPathName());

    // One reported from the download's own thread is handed over on the message thread.
    std::thread ([&] { files.finished (&task, true); }).join();
    // The thread has been joined, so finished() has already returned. Nothing is heard yet because
    // the hand-over still waits for the message loop, which runUntil runs.
    EXPECT_TRUE (heard.files.isEmpty());
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! heard.files.isEmpty(); }));
    EXPECT_EQ (heard.files, juce::StringArray (destination.getFullPathName()));
    EXPECT_EQ (destination.loadFileAsString(), "archive bytes");
    // The destination is used up by the successful move; this is what leaves the next report with
    // nowhere to go.
    EXPECT_TRUE (files.getDownloadedFile().isEmpty());

    // With nowhere to move it, the line is logged with the empty path and nobody hears of it.
    written.replaceWithText ("more bytes");
    ZTLogCapture capture;
    // Called on the test's own thread this time, so the log line can be checked straight away. The
    // single entry in heard is still the one from the earlier move.
    files.finished (&task, true);
    EXPECT_EQ (capture.linesContaining ("Unable to move downloaded file to ").size(), 1);
    EXPECT_EQ (heard.files.size(), 1);
    EXPECT_TRUE (written.existsAsFile());
    // The listener is a local, while the manager lives on in the fixture after the test body ends,
    // so it has to be removed first.
    files.removeListener (&heard);
}

//==============================================================================
// Opening bundles and archives, the preset list and the library folder

namespace
{
struct ZTFileManagerBundleTest : ZTFileManagerLibraryTest
{
    void SetUp() override
    {
        files.setSampleLibraryFolder (library.getFullPathName());
        library.createDirectory();
    }

    // The directory is created explicitly so that a bundle with no presets exists too. Presets
    // already in a bundle of the same name are left in place.
    juce::File makeBundle (const juce::String& name, juce::StringArray presets)
    {
        const auto bundle = library.getChildFile (name);
        bundle.createDirectory();
        for (const auto& preset : presets)
            writePreset (bundle.getChildFile (preset));
        return bundle;
    }

    // An open that is still looking for its presets counts as in progress too, so this one wait
    // covers both the walk and the load that follows.
    bool waitForLoad()
    {
        return ZTTestFileManagerHost::runUntil ([this] { return ! files.isLoadInProgress(); });
    }

    juce::String currentName() const { return files.getCurrentUrl().getLocalFile().getFileName(); }
};
} // namespace

TEST_F (ZTFileManagerBundleTest, BundleWithSeveralPresetsAsksTheDelegateAndOneWithOneLoadsIt)
{
    const auto several = makeBundle ("Keys.ztbundle", { "Grand.ztpreset", "Upright.ztpreset" });
    {
        // Asks for info level because the dialog's lines are checked here; the inner scope ends
        // the capture before the next bundle is opened.
        ZTLogCapture capture (ZTLog::levelInfo);
        const auto result = files.openLibraryBundle (juce::URL (several), juce::URL (several), false, false,
                                                     ZTSampleLoadingStatus::contextUserAction);
        // Success together with pending means that the open was accepted, not that a preset was
        // loaded: the current URL is still empty afterwards, since no choice is made.
        EXPECT_TRUE (result.success);
        EXPECT_TRUE (result.pending); // the presets are found off the message thread
        ASSERT_TRUE (waitForLoad());
        EXPECT_TRUE (files.getCurrentUrl().isEmpty());
        EXPECT_EQ (capture.linesContaining ("[Choose Preset Dialog] Library: " + juce::URL (several).toString (false)).size(), 1);
        EXPECT_EQ (capture.linesContaining ("    - ").size(), 2);
        EXPECT_EQ (capture.linesContaining ("  Headless mode: no selection made").size(), 1);
        EXPECT_EQ (files.getLibraryPresetList().size(), 2);
    }

    const auto single = makeBundle ("Pad.ztbundle", { "Warm.ztpreset" });
    const auto result = files.openLibraryBundle (juce::URL (single), juce::URL (single), false, false,
                                                 ZTSampleLoadingStatus::contextUserAction);
    EXPECT_TRUE (result.success);
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (currentName(), "Warm.ztpreset");
    // The canonical URL stays that of the bundle, while the current URL is that of the preset
    // inside it.
    EXPECT_EQ (files.getCanonicalUrl(), juce::URL (single));

    // An empty library's open fails once its walk has found nothing.
    const auto empty = makeBundle ("Empty.ztbundle", {});
    ZTLogCapture capture;
    // Empty until the continuation runs, so the check below tells a reported failure from a
    // continuation that never came.
    std::optional<bool> opened;
    EXPECT_TRUE (files.openLibraryBundle (juce::URL (empty), juce::URL (empty), false, false,
                                          ZTSampleLoadingStatus::contextUserAction,
                                          [&opened] (const ZTFileManager::LoadResult& r) { opened = r.success; })
                     .pending);
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (opened, std::optional<bool> (false));
    EXPECT_EQ (capture.linesContaining ("The library " + juce::URL (empty).toString (false) + " was found to be empty!").size(), 1);
}

TEST_F (ZTFileManagerBundleTest, ArchivesOpenFromTheLibraryFolderOnceInstalled)
{
    const auto downloads = home.getHome().getChildFile ("Downloads");
    downloads.createDirectory();
    const auto archive = downloads.getChildFile ("Strings.ztlibrary");
    // The entry sits in a top folder named like the archive. Installing must not double that
    // folder: the preset ends up in Strings/Violins.ztpreset, not
    // Strings/Strings/Violins.ztpreset.
    ASSERT_TRUE (writeArchive (archive, { { "Strings/Violins.ztpreset", "<Zentaro><groups/></Zentaro>" } }));

    const auto result = files.openFile (juce::URL (archive), true, false, ZTSampleLoadingStatus::contextUserAction);
    EXPECT_TRUE (result.success);
    EXPECT_EQ (result.canonicalUrl, juce::URL (library.getChildFile ("Strings")));
    EXPECT_FALSE (result.isTemporary);
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (files.getCurrentUrl(), juce::URL (library.getChildFile ("Strings/Violins.ztpreset")));

    // Opened without install, it stays in its temporary folder, recorded for the clean-up.
    const auto temporary = files.openLibraryArchive (juce::URL (archive), false, false, ZTSampleLoadingStatus::contextUserAction);
    EXPECT_TRUE (temporary.success);
    EXPECT_TRUE (temporary.isTemporary);
    // Exactly one row, so the installed open above left no temporary folder on record.
    EXPECT_EQ (database.getAllTempDirectories().size(), 1);

    ZTLogCapture capture;
    EXPECT_FALSE (files.openLibraryArchive (juce::URL (downloads.getChildFile ("none.ztlibrary")), true, false,
                                            ZTSampleLoadingStatus::contextUserAction).success);
    EXPECT_EQ (capture.linesContaining ("unzipLibraryToTempDir could not find file: ").size(), 1);
}

TEST_F (ZTFileManagerBundleTest, InstalledBundleIsACopyThatKeepsItsExtension)
{
    const auto downloads = home.getHome().getChildFile ("Downloads");
    const auto source = downloads.getChildFile ("Piano.ztbundle");
    writePreset (source.getChildFile ("Grand.ztpreset"));
    // Takes the name in the library folder beforehand, so the install has to pick another. The
    // number starts at 0 and goes before the extension, giving "Piano (0).ztbundle", which still
    // ends as a bundle does.
    makeBundle ("Piano.ztbundle", { "Old.ztpreset" });

    const auto result = files.openLibraryBundle (juce::URL (source), juce::URL (source), true, false,
                                                 ZTSampleLoadingStatus::contextUserAction);
    EXPECT_TRUE (result.success);
    EXPECT_EQ (result.canonicalUrl, juce::URL (library.getChildFile ("Piano (0).ztbundle")));
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (files.getCurrentUrl(), juce::URL (library.getChildFile ("Piano (0).ztbundle/Grand.ztpreset")));
    // The source must survive, which a move would not allow.
    EXPECT_TRUE (source.getChildFile ("Grand.ztpreset").existsAsFile());
}

TEST_F (ZTFileManagerBundleTest, StepsThroughTheLibrarysPresets)
{
    const auto bundle = makeBundle ("Keys.ztbundle", { "A.ztpreset", "B.ztpreset", "C.ztpreset" });
    // Loading by index works on the published list, so the list has to be built before any index
    // means something.
    ASSERT_TRUE (rebuild (bundle));
    ASSERT_EQ (files.getLibraryPresetList().size(), 3);

    {
        ZTLogCapture capture;
        // The two values lie just outside the valid range of 0 to 2. Each is logged and leaves the
        // current preset unset.
        for (const int index : { -1, 3 })
            files.loadLibraryPresetByIndex (index);
        EXPECT_EQ (capture.linesContaining ("We've received a request to load a library preset with index -1 this is out of range. This should never happen.").size(), 1);
        EXPECT_EQ (capture.linesContaining ("with index 3 this is out of range").size(), 1);
        EXPECT_TRUE (files.getCurrentUrl().isEmpty());
    }
    EXPECT_FALSE (files.reloadCurrentPreset());

    // The first preset comes from the chooser, which loads it under the library's URL.
    auto nameOf = [] (const juce::URL& url) { return url.isEmpty() ? juce::String ("none") : url.getLocalFile().getFileName(); };
    auto presetOrder = files.getLibraryPresetList();
    // The list's order is not assumed to be alphabetical, so the position is looked up and the
    // neighbours are worked out from it.
    const auto b = presetOrder.indexOf (juce::URL (bundle.getChildFile ("B.ztpreset")));
    ASSERT_TRUE (files.loadPresetFromUrl (presetOrder[b], juce::URL (bundle), presetOrder, false,
                                          ZTSampleLoadingStatus::contextUserAction).success);
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (currentName(), "B.ztpreset");
    EXPECT_EQ (files.indexOfCurrentPreset(), b);
    // There is no wrapping at the ends. With b at 1 the neighbours are entries 0 and 2; with b at
    // 0 the previous one is "none", and with b at 2 the next one is.
    EXPECT_EQ (nameOf (files.getPreviousPresetUrl()), b > 0 ? nameOf (presetOrder[b - 1]) : "none");
    EXPECT_EQ (nameOf (files.getNextPresetUrl()), b < 2 ? nameOf (presetOrder[b + 1]) : "none");

    // The list is taken whole: stepping to the end and beyond.
    files.loadLibraryPresetByIndex (2);
    ASSERT_TRUE (waitForLoad());
    // A step counts from the current preset, so each load must finish before the next step. From
    // index 2 this goes back to 1, and the following call returns to 2.
    files.loadPreviousPreset();
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (files.getCurrentUrl(), presetOrder[1]);
    files.loadNextPreset();
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (files.getCurrentUrl(), presetOrder[2]);

    EXPECT_TRUE (files.reloadCurrentPreset());
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (files.getCurrentUrl(), presetOrder[2]);
}

TEST_F (ZTFileManagerBundleTest, FavouriteMarkTogglesAndPersists)
{
    const auto bundle = makeBundle ("Keys.ztbundle", { "Grand.ztpreset" });
    const juce::URL preset (bundle.getChildFile ("Grand.ztpreset"));
    ASSERT_TRUE (files.openFile (preset, false, false, ZTSampleLoadingStatus::contextUserAction).success);
    ASSERT_TRUE (waitForLoad());
    // The mark is stored with the preset's database row, so loading must have given the preset an
    // id before it can be toggled.
    ASSERT_GT (files.getCurrentPresetId(), 0);

    files.toggleCurrentPresetFavorite();
    EXPECT_TRUE ((bool) files.getCurrentPresetIsFavoriteValue().getValue());
    EXPECT_TRUE (files.getLoadingStatus().isVerificationPending());
    {
        // A second database object reads what was actually stored, not what the first one may hold
        // in memory. The scope closes it before the next toggle.
        ZTDatabase reopened { nullptr };
        EXPECT_TRUE (reopened.getPresetByFileUrl (preset).isFavorite);
    }

    files.toggleCurrentPresetFavorite();
    EXPECT_FALSE ((bool) files.getCurrentPresetIsFavoriteValue().getValue());
    ZTDatabase reopened { nullptr };
    EXPECT_FALSE (reopened.getPresetByFileUrl (preset).isFavorite);
}

TEST_F (ZTFileManagerBundleTest, LibraryFolderComesFromTheSettings)
{
    auto& settings = host->getSettingsFiles();
    // Replaces the folder given in SetUp. With no folder in the settings yet, the default is used
    // and created, and the status becomes 3.
    files.resolveSampleLibraryFolder();
    EXPECT_EQ (files.getSampleLibraryFolder(), getDefaultSampleLibraryFolder().getFullPathName());
    EXPECT_EQ (files.getLoadingStatus().libraryLocationStatus.load(), 3);
    EXPECT_TRUE (getDefaultSampleLibraryFolder().isDirectory());
    EXPECT_EQ (files.getDefaultInstrumentFile(), getDefaultSampleLibraryFolder().getChildFile ("Tessaline.ztbundle").getFullPathName());

    // The setting keeps the text as written, with the variable in it, while the folder in use is
    // the expanded path. Here the variable stands for the test's home.
    files.setSampleLibraryLocation ("%USERPROFILE%/Elsewhere", {});
    EXPECT_EQ (files.getSampleLibraryFolder(), home.getHome().getChildFile ("Elsewhere").getFullPathName());
    EXPECT_EQ (settings.getUserSettings()->getValue ("sampleLibraryDirectory"), "%USERPROFILE%/Elsewhere");
    EXPECT_EQ (files.getLoadingStatus().libraryLocationStatus.load(), 0);

    // Now the stored setting wins over the default, and the status is 2, where setting the
    // location directly gave 0.
    files.resolveSampleLibraryFolder();
    EXPECT_EQ (files.getSampleLibraryFolder(), home.getHome().getChildFile ("Elsewhere").getFullPathName());
    EXPECT_EQ (files.getLoadingStatus().libraryLocationStatus.load(), 2);
    // Unlike the default folder, a configured folder that is missing is not created.
    EXPECT_FALSE (home.getHome().getChildFile ("Elsewhere").exists());
}
