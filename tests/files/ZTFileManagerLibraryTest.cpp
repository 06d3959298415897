#include "ZTFileManagerTestSupport.h"
#include "ZTLibraryFixtures.h"

#include "database/ZTDatabase.h"
#include "model/ZTFolders.h"

#include <thread>

namespace
{
/** A test host with a real database in the test's home. */
struct ZTDatabaseFileManagerHost : ZTTestFileManagerHost
{
    ZTDatabase* getDatabaseIfAvailable() override { return &database; }
    ZTDatabase database { nullptr };
};

struct HeardDownloads : ZTFileManager::Listener
{
    void libraryDownloadFinished (const juce::String& file) override { files.add (file); }
    juce::StringArray files;
};

/** A download task that has written its file. */
struct FinishedDownload : juce::URL::DownloadTask
{
    explicit FinishedDownload (const juce::File& file)
    {
        targetLocation = file;
        finished = true;
    }
};

struct ZTFileManagerLibraryTest : ::testing::Test
{
    ZTScopedTemporaryHome home;
    ZTScopedDataHome dataHome { home.getHome() };
    std::unique_ptr<ZTDatabaseFileManagerHost> host = std::make_unique<ZTDatabaseFileManagerHost>();
    ZTFileManager& files = host->fileManager;
    ZTDatabase& database = host->database;
    juce::File library = home.getHome().getChildFile ("Sample Libraries");
};
} // namespace

TEST_F (ZTFileManagerLibraryTest, PresetListHoldsTheLibrarysOwnPresetsAndIndexesThem)
{
    const auto bundle = library.getChildFile ("Keys.ztbundle");
    for (const auto* path : { "Grand.ztpreset", "Sub/Upright.ztpreset", "Sub/Two/Three/Deep.ztpreset",
                              "a/b/c/d/e/TooDeep.ztpreset", "Nested.ztbundle/Inner.ztpreset",
                              "Info/Own.ztpreset", "readme.txt" })
        writePreset (bundle.getChildFile (path));
    bundle.getChildFile ("Info/ZTLibraryInfo.xml").create();

    files.rebuildPresetList (bundle.getFullPathName());

    juce::StringArray listed;
    for (const auto& url : files.getLibraryPresetList())
        listed.add (url.getLocalFile().getRelativePathFrom (bundle));
    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ({ "Grand.ztpreset", "Sub/Two/Three/Deep.ztpreset", "Sub/Upright.ztpreset" }));

    const auto indexed = database.searchIndex ("", ZTDatabase::presetKind, bundle.getFullPathName());
    EXPECT_EQ (indexed.size(), 3);

    // A second rebuild replaces the entries instead of adding to them; an empty folder empties the list.
    files.rebuildPresetList (bundle.getFullPathName());
    EXPECT_EQ (database.searchIndex ("", ZTDatabase::presetKind, bundle.getFullPathName()).size(), 3);
    files.rebuildPresetList (library.getChildFile ("Empty").getFullPathName());
    EXPECT_TRUE (files.getLibraryPresetList().isEmpty());
}

TEST_F (ZTFileManagerLibraryTest, TemporaryFoldersAreCleanedThroughTheDatabase)
{
    const auto vanished = getNonexistentTemporaryFolder();
    const auto young = createTemporaryFolder();
    database.addOrUpdateTempDirectory (vanished.getFullPathName());
    database.addOrUpdateTempDirectory (young.getFullPathName());

    files.cleanUpTempFolders();
    EXPECT_EQ (database.getTempDirectoryByPath (vanished.getFullPathName()).tempDirectoryId, -1);
    EXPECT_GE (database.getTempDirectoryByPath (young.getFullPathName()).tempDirectoryId, 0);
    EXPECT_TRUE (young.isDirectory());
}

TEST_F (ZTFileManagerLibraryTest, NothingLoadedMeansNoLibraryInUseAndNoFavouriteToToggle)
{
    database.addOrUpdateSampleLibraryRow ("Keys", juce::URL (library.getChildFile ("Keys.ztbundle")), "5", {}, {}, {});
    EXPECT_FALSE (files.isLibraryInUse ("5"));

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
    files.finished (&task, false);
    EXPECT_TRUE (heard.files.isEmpty());
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (files.getDownloadedFile(), destination.getFullPathName());

    // One reported from the download's own thread is handed over on the message thread.
    std::thread ([&] { files.finished (&task, true); }).join();
    EXPECT_TRUE (heard.files.isEmpty());
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! heard.files.isEmpty(); }));
    EXPECT_EQ (heard.files, juce::StringArray (destination.getFullPathName()));
    EXPECT_EQ (destination.loadFileAsString(), "archive bytes");
    EXPECT_TRUE (files.getDownloadedFile().isEmpty());

    // With nowhere to move it, the line is logged with the empty path and nobody hears of it.
    written.replaceWithText ("more bytes");
    ZTLogCapture capture;
    files.finished (&task, true);
    EXPECT_EQ (capture.linesContaining ("Unable to move downloaded file to ").size(), 1);
    EXPECT_EQ (heard.files.size(), 1);
    EXPECT_TRUE (written.existsAsFile());
    files.removeListener (&heard);
}
