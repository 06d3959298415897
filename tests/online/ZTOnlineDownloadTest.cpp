/*
 * Tests the way of a product from its download address through the archive and its unpacking to an
 * installed, registered library. The fixture's publish puts a catalog entry and an archive on the
 * test server and fetches the catalog; download then needs that product and returns the outcome as
 * text. Results are checked in the library folder, the database rows and the private temporary
 * folder, which has to end up empty. Later tests interrupt the work by a cancel, a quit, a stall
 * or a write limit and check that no library is left half installed.
 */
#include "ZTStoreTestSupport.h"

#include "foundation/ZTFolders.h"

#include <csignal>
#include <sys/resource.h>

namespace
{
using Entries = std::map<juce::String, juce::MemoryBlock>;

const juce::MemoryBlock info = textBlock ("<ZTLibraryInfo/>");
const juce::MemoryBlock preset = textBlock ("<Zentaro/>");

/** Every file under the folder, as paths relative to it, sorted. */
juce::StringArray tree (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        paths.add (f.getRelativePathFrom (folder));
    // Directory listings come in no fixed order. The sort minds case, so capitals come first: the
    // expected lists put "ZTLibraryInfo.xml" before "a.ztpreset".
    paths.sort (false);
    return paths;
}

/** Leftovers of downloads (files and folders) in the private temporary folder. */
juce::StringArray temporaryLeftovers()
{
    juce::StringArray paths;
    // Folders are counted as well, because an empty folder left behind by a download is a leftover
    // too.
    for (const auto& f : getTemporaryFilesFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        paths.add (f.getRelativePathFrom (getTemporaryFilesFolder()));
    return paths;
}
} // namespace

class ZTDownloadTest : public ZTStoreTest
{
protected:
    /** Publishes the product (catalog entry and archive) and fetches the catalog. */
    void publish (const juce::String& id, const juce::MemoryBlock& archive, const juce::String& version = "1.0.0",
                  juce::var extra = {})
    {
        // Replaces the whole catalog, so the server offers just this one product afterwards.
        server.setCatalog (juce::Array<juce::var> { catalogEntry (id, "Product " + id, version, extra) });
        server.addFile ("product-" + id + ".zip", archive);
        recorder.events.clear();
        manager->fetchCatalog();
        // A failed ASSERT leaves only this method, and the calling test goes on; its own checks
        // then fail as well.
        ASSERT_TRUE (waitFor ("catalogUpdated"));
    }

    /** Downloads and waits for the outcome; returns its event text. */
    juce::String download (const juce::String& id, bool isUpdate = false)
    {
        // Cleared so that the event and the progress values belong to this download alone. The
        // result reads "downloadFinished ok 12: " on success, with nothing behind the colon, or
        // "downloadFinished failed 12: " and the message.
        recorder.events.clear();
        recorder.progress.clear();
        manager->downloadProduct (id, isUpdate);
        // An EXPECT and not an ASSERT, since ASSERT can only be used in functions that return
        // nothing.
        EXPECT_TRUE (waitFor ("downloadFinished"));
        return recorder.first ("downloadFinished");
    }

    juce::StringArray libraryTree() { return tree (host->libraryFolder); }
};

TEST_F (ZTDownloadTest, InstallsTheLibraryRegistersItAndReportsProgress)
{
    publish ("12", makeZip ({ { "Lib/ZTLibraryInfo.xml", info }, { "Lib/Samples/a.wav", textBlock ("RIFF") } }));
    // The archive's top folder "Lib" becomes the bundle "Lib.ztbundle", with the files below it
    // unchanged.
    EXPECT_EQ (download ("12"), "downloadFinished ok 12: ");
    EXPECT_EQ (libraryTree(), juce::StringArray ({ "Lib.ztbundle/Samples/a.wav", "Lib.ztbundle/ZTLibraryInfo.xml" }));
    ASSERT_FALSE (recorder.progress.isEmpty());
    EXPECT_DOUBLE_EQ (recorder.progress.getLast(), 1.0);

    const auto rows = host->database.getSampleLibrariesByProductId ("12");
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0].fileUrl.getLocalFile(), host->libraryFolder.getChildFile ("Lib.ztbundle"));
    EXPECT_EQ (rows[0].version.toString(), "1.0.0");
    EXPECT_EQ (manager->getProduct ("12")->installedLibraries.size(), 1);
    EXPECT_EQ (manager->getNumDownloads(), 0);
    EXPECT_TRUE (temporaryLeftovers().isEmpty());

    // The download address was asked for with this hour's key.
    const auto asked = server.getRequestsTo ("/store/api/products/12/download-url");
    ASSERT_EQ (asked.size(), 1);
    EXPECT_TRUE (recentRequestKeys().contains (asked[0]["query"]["k"].toString()));

    // Downloading again without asking for an update leaves the installed copy alone: the name is
    // taken, so the new one becomes "Lib (2)".
    EXPECT_EQ (download ("12"), "downloadFinished ok 12: ");
    EXPECT_TRUE (libraryTree().contains ("Lib (2).ztbundle/ZTLibraryInfo.xml"));
}

TEST_F (ZTDownloadTest, ArchiveLayoutsInstallWhereTheyBelong)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock archive;
        const char* installationDirectory;
        bool preserve;
        juce::StringArray expected;
    };
    // The loop wraps this archive eleven times, which puts it eleven levels below the one that is
    // downloaded, one more than the ten that are unpacked.
    const auto inner = makeZip ({ { "Deep/a.ztpreset", preset } });
    auto nested = inner;
    for (int level = 0; level < 11; ++level)
        nested = makeZip ({ { "level.zip", nested } });

    // A folder that holds a preset but no ZTLibraryInfo.xml is still installed as a library and
    // given that file, as B and Deep show. With the hierarchy preserved no bundle is made: "Top"
    // is dropped and "Pianos" is not doubled, and without an installation directory the product's
    // title serves as the folder.
    const Case cases[] = {
        { "two libraries", makeZip ({ { "A/ZTLibraryInfo.xml", info }, { "B/x.ztpreset", preset } }), "", false,
          { "A.ztbundle/ZTLibraryInfo.xml", "B_3.ztbundle/ZTLibraryInfo.xml", "B_3.ztbundle/x.ztpreset" } },
        { "an archive in the archive", makeZip ({ { "inner.zip", inner } }), "", false,
          { "Deep.ztbundle/ZTLibraryInfo.xml", "Deep.ztbundle/a.ztpreset" } },
        { "installation directory", makeZip ({ { "Lib/ZTLibraryInfo.xml", info } }), "Pianos", false,
          { "Pianos/Lib.ztbundle/ZTLibraryInfo.xml" } },
        { "preserved hierarchy", makeZip ({ { "Top/Pianos/Grand/g.ztpreset", preset } }), "Pianos", true,
          { "Pianos/Grand/g.ztpreset" } },
        { "preserved hierarchy under the title", makeZip ({ { "Kit/k.ztpreset", preset } }), "", true,
          { "Product 7/Kit/k.ztpreset" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The tree is compared as a whole, so files from the previous case have to go first.
        host->libraryFolder.deleteRecursively();
        host->libraryFolder.createDirectory();
        auto* extra = new juce::DynamicObject();
        extra->setProperty ("installation_directory", c.installationDirectory);
        extra->setProperty ("preserve_archive_hierarchy", c.preserve);
        publish ("7", c.archive, "1.0.0", juce::var (extra));
        EXPECT_EQ (download ("7"), "downloadFinished ok 7: ");
        EXPECT_EQ (libraryTree(), c.expected);
        EXPECT_TRUE (temporaryLeftovers().isEmpty());
    }

    // Archives nested deeper than ten levels are not unpacked: nothing is installed.
    host->libraryFolder.deleteRecursively();
    host->libraryFolder.createDirectory();
    publish ("8", nested);
    // Going past the limit has no message of its own. Nothing installable was found, so the
    // download ends as it would for an empty archive.
    EXPECT_EQ (download ("8"), "downloadFinished failed 8: Zip file was empty: "
                                   + host->libraryFolder.getChildFile ("product-8.zip").getFullPathName());
    EXPECT_TRUE (libraryTree().isEmpty());
}

TEST_F (ZTDownloadTest, EveryFailureGivesItsMessageAndLeavesNothingBehind)
{
    const auto good = makeZip ({ { "Lib/ZTLibraryInfo.xml", info } });
    struct Case
    {
        const char* name;
        juce::String route;
        int status;
        juce::String body;
        juce::var extra;
        juce::String installationDirectory;
        juce::String expected;
    };
    // Options for the test server, made anew on each call so that no two cases share one object.
    const auto truncated = [] { auto* o = new juce::DynamicObject(); o->setProperty ("truncate", 40); return juce::var (o); };
    const auto base64 = [] { auto* o = new juce::DynamicObject(); o->setProperty ("base64", true); return juce::var (o); };
    // The override takes its body as text, so binary archives are passed in Base64.
    const auto goodBase64 = juce::Base64::toBase64 (good.getData(), good.getSize());
    // Its only entry climbs out of the folder it is unpacked into; a file named "evil" outside
    // would show that the path had been followed.
    const auto climbing = makeZip ({ { "../evil/ZTLibraryInfo.xml", info } });
    const juce::String urlRoute = "GET /store/api/products/5/download-url";
    const juce::String fileRoute = "GET /files/product-5.zip";

    // Cases with a route spoil one of the two requests, the one for the address or the one for the
    // file. Those without a route get the normal answers and fail by their installation directory,
    // which is refused when it climbs, starts at the home folder or is absolute. The truncated
    // file is reported with status 200, because the headers were fine and only the body ended
    // early.
    const Case cases[] = {
        { "address refused", urlRoute, 403, R"({"message":"Not for sale"})", {}, "",
          "Unable to find a download URL for this sample library. Server response: Not for sale" },
        { "address not JSON", urlRoute, 200, "<html>", {}, "", "Unable to parse a download URL for this sample library. " },
        { "address missing", urlRoute, 200, R"({"link":"x"})", {}, "", "Unable to find a download URL for this sample library. " },
        { "address not secure", urlRoute, 200, R"({"url":"http://files.example.com/a.zip"})", {}, "",
          "Unable to find a download URL for this sample library. " },
        { "file not found", fileRoute, 404, "<html>Not found</html>", {}, "", "Unable to download the file. Status code: 404" },
        { "server error", fileRoute, 500, "oops", {}, "", "Unable to download the file. Status code: 500" },
        { "truncated", fileRoute, 200, goodBase64, truncated(), "", "Unable to download the file. Status code: 200" },
        { "not an archive", fileRoute, 200, "<html>Welcome</html>", {}, "",
          "Zip file was empty: " + host->libraryFolder.getChildFile ("product-5.zip").getFullPathName() },
        { "climbing entry", fileRoute, 200, juce::Base64::toBase64 (climbing.getData(), climbing.getSize()), base64(), "",
          "Unable to unzip downloaded file to " },
        { "climbing installation directory", {}, 0, {}, {}, "../../outside", "Unable to create installation directory: ../../outside" },
        { "home installation directory", {}, 0, {}, {}, "~", "Unable to create installation directory: ~" },
        { "absolute installation directory", {}, 0, {}, {}, "/tmp/x", "Unable to create installation directory: /tmp/x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* extra = new juce::DynamicObject();
        extra->setProperty ("installation_directory", c.installationDirectory);
        publish ("5", good, "1.0.0", juce::var (extra));
        if (c.route.isNotEmpty())
            server.override (c.route, c.status, c.body, 1, c.extra);

        const auto outcome = download ("5");
        // Compares just the beginning, as the unzip message goes on with a path that the table
        // does not give.
        EXPECT_TRUE (outcome.startsWith ("downloadFinished failed 5: " + c.expected)) << outcome;
        EXPECT_TRUE (libraryTree().isEmpty());
        EXPECT_TRUE (host->database.getSampleLibrariesByProductId ("5").isEmpty());
        EXPECT_TRUE (temporaryLeftovers().isEmpty());
        // Seen from the library folder, "../evil" lies in its parent and "../../outside" one
        // folder further up, so these are the places to look.
        EXPECT_FALSE (host->libraryFolder.getParentDirectory().getChildFile ("evil").exists());
        EXPECT_FALSE (host->libraryFolder.getParentDirectory().getParentDirectory().getChildFile ("outside").exists());
        EXPECT_EQ (manager->getNumDownloads(), 0);
    }
}

TEST_F (ZTDownloadTest, ProductIdsAreEncodedInThePathAndClimbingIdsRefused)
{
    publish ("7 b", makeZip ({ { "Lib/ZTLibraryInfo.xml", info } }));
    EXPECT_EQ (download ("7 b"), "downloadFinished ok 7 b: ");
    const auto requests = server.getRequestsTo ("/store/api/products/7%20b/download-url");
    ASSERT_EQ (requests.size(), 1);
    // The raw path shows what was really sent: the space in the id travels as %20, and the id
    // stays one part of the path.
    EXPECT_TRUE (requests[0]["rawPath"].toString().startsWith ("/store/api/products/7%20b/download-url?k="));

    // These ids would change the path of the request. They are refused before anything is sent,
    // which the request count after the loop confirms, and still end in a normal downloadFinished
    // event.
    for (const auto* id : { "../5", "..", "5/../../x", "~" })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (download (id), juce::String ("downloadFinished failed ") + id
                                      + ": Unable to find a download URL for this sample library. ");
    }
    EXPECT_EQ (server.getRequests().size(), requests.size() + 2); // the catalog and the one download
}

TEST_F (ZTDownloadTest, AnUpdateReplacesTheOlderVersion)
{
    publish ("9", makeZip ({ { "Lib/ZTLibraryInfo.xml", info } }), "1.0.0");
    ASSERT_EQ (download ("9"), "downloadFinished ok 9: ");
    // Publishing only changes the offer. The installed copy stays at 1.0.0 until the update is
    // downloaded.
    publish ("9", makeZip ({ { "Lib/ZTLibraryInfo.xml", info }, { "Lib/new.ztpreset", preset } }), "2.0.0");
    manager->refreshProductFromDatabase (9); // what the product page does after a download
    EXPECT_EQ (manager->getProduct ("9")->downloadedVersion.toString(), "1.0.0");
    EXPECT_TRUE (manager->getProduct ("9")->isUpdateAvailable());
    ASSERT_EQ (download ("9", true), "downloadFinished ok 9: ");

    // The new version was installed as "Lib (2)"; with the old one in the trash it loses its number.
    EXPECT_EQ (libraryTree(), juce::StringArray ({ "Lib .ztbundle/ZTLibraryInfo.xml", "Lib .ztbundle/new.ztpreset" }));
    // The old version is moved to the trash and not deleted, so the user could still get it back.
    EXPECT_EQ (host->trashed, juce::StringArray ({ "Lib.ztbundle" }));
    EXPECT_EQ (tree (host->trash), juce::StringArray ({ "Lib.ztbundle/ZTLibraryInfo.xml" }));
    const auto rows = host->database.getSampleLibrariesByProductId ("9");
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0].version.toString(), "2.0.0");
    // The row has to follow the renaming on disk, or it would point to "Lib (2)", which no longer
    // exists. Only the number is dropped, so the space before it stays in the name.
    EXPECT_EQ (rows[0].fileUrl.getLocalFile().getFileName(), "Lib .ztbundle");
    const auto product = manager->getProduct ("9");
    ASSERT_EQ (product->installedLibraries.size(), 1);
    EXPECT_EQ (product->downloadedVersion.toString(), "2.0.0");
    EXPECT_FALSE (product->isUpdateAvailable());

    // A product whose row has gone leaves the list when it is refreshed.
    host->database.removeProductByProductId (9);
    manager->refreshProductFromDatabase (9);
    EXPECT_EQ (manager->getProduct ("9"), nullptr);
}

TEST_F (ZTDownloadTest, AnUpdateKeepsTheOlderCopiesThatAreTheUsers)
{
    const auto desktop = host->libraryFolder.getParentDirectory().getChildFile ("Desktop");
    struct Case
    {
        const char* what;
        std::function<juce::File (const juce::File& installed)> useTheCopy; // gives where the old copy now lies
        // Where the old copy has been moved away, its name is free and the update is called
        // "Lib.ztbundle". Where it still lies in the library folder, the update arrives as "Lib
        // (2)" and ends as "Lib .ztbundle", beside the old one.
        const char* updateInstalledAs;
    };
    const Case cases[] = {
        { "a copy the user moved to the desktop and edited",
          [&] (const juce::File& installed) {
              const auto moved = desktop.getChildFile ("Lib.ztbundle");
              desktop.createDirectory();
              EXPECT_TRUE (installed.moveFileTo (moved));
              moved.getChildFile ("a.ztpreset").replaceWithText ("<Zentaro volume=\"-3dB\"/>");
              return moved;
          },
          "Lib.ztbundle" },
        { "a preset of the copy changed by the user",
          [] (const juce::File& installed) {
              installed.getChildFile ("a.ztpreset").replaceWithText ("<Zentaro volume=\"-3dB\"/>");
              return installed;
          },
          "Lib .ztbundle" },
        { "a preset added to the copy by the user",
          [] (const juce::File& installed) {
              installed.getChildFile ("Mine.ztpreset").replaceWithText ("<Zentaro/>");
              return installed;
          },
          "Lib .ztbundle" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host->libraryFolder.deleteRecursively();
        host->libraryFolder.createDirectory();
        desktop.deleteRecursively();
        // The folders of the previous case are gone, so their rows go too; otherwise the check for
        // a single old row below would fail.
        for (const auto& row : host->database.getSampleLibrariesByProductId ("9"))
            host->database.removeSampleLibrary (row.sampleLibraryId);

        publish ("9", makeZip ({ { "Lib/ZTLibraryInfo.xml", info }, { "Lib/a.ztpreset", preset } }), "1.0.0");
        ASSERT_EQ (download ("9"), "downloadFinished ok 9: ");
        const auto installed = host->libraryFolder.getChildFile ("Lib.ztbundle");
        // Installed an hour ago; what the user does comes now.
        const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
        // Without this gap the install and the user's changes would fall within moments of each
        // other, and the file times could not tell them apart.
        for (const auto& file : installed.findChildFiles (juce::File::findFiles, true))
            file.setLastModificationTime (anHourAgo);
        const auto copy = c.useTheCopy (installed);
        const auto oldRows = host->database.getSampleLibrariesByProductId ("9");
        ASSERT_EQ (oldRows.size(), 1);
        // Tells the database where the copy lies now, since the move was made on disk only. For a
        // copy that did not move this sets the same place again.
        host->database.setSampleLibraryFileUrl (oldRows[0].sampleLibraryId, juce::URL (copy));
        // Taken after the user's change, so the comparison at the end covers the changed or added
        // preset as well.
        const auto before = tree (copy);
        const auto presetBefore = copy.getChildFile ("a.ztpreset").loadFileAsString();

        publish ("9", makeZip ({ { "Lib/ZTLibraryInfo.xml", info }, { "Lib/a.ztpreset", preset } }), "2.0.0");
        manager->refreshProductFromDatabase (9);
        ASSERT_EQ (download ("9", true), "downloadFinished ok 9: ");

        // The update must neither add, remove nor rewrite anything in the user's copy, nor move it
        // to the trash.
        EXPECT_EQ (tree (copy), before);
        EXPECT_EQ (copy.getChildFile ("a.ztpreset").loadFileAsString(), presetBefore);
        EXPECT_TRUE (host->trashed.isEmpty());
        EXPECT_EQ (host->database.getSampleLibrariesByProductId ("9").size(), 2) << "both copies stay known";
        EXPECT_TRUE (libraryTree().contains (juce::String (c.updateInstalledAs) + "/a.ztpreset")) << "the update is installed beside it";
    }
}

TEST_F (ZTDownloadTest, ACancelOrAQuitDuringAStalledDownloadEndsAtOnceWithoutAReport)
{
    // Random bytes hardly compress, so the archive stays at about half a megabyte and part of it
    // can arrive before the server stalls.
    juce::MemoryBlock big (512 * 1024);
    juce::Random random (3);
    random.fillBitsRandomly (big.getData(), big.getSize());
    const auto archive = makeZip ({ { "Lib/ZTLibraryInfo.xml", info }, { "Lib/big.bin", big } }, 0);
    host->user().setValue (ZTOnlineSettings::requestTimeoutKey, 30000); // only the cancel may end it

    for (const bool quit : { false, true })
    {
        SCOPED_TRACE (quit ? "quit" : "cancel");
        if (manager == nullptr)
            restart();
        publish ("4", archive);
        recorder.progress.clear();
        auto* stall = new juce::DynamicObject();
        stall->setProperty ("stall", 20);
        stall->setProperty ("base64", true);
        server.override ("GET /files/product-4.zip", 200, juce::Base64::toBase64 (archive.getData(), archive.getSize()),
                         1, juce::var (stall));

        manager->downloadProduct ("4", false);
        // Progress shows that data is flowing, so the cancel or quit meets a download in the
        // middle of its transfer and not one still waiting to start.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! recorder.progress.isEmpty(); }));
        if (quit)
        {
            manager->shutDown();
            manager.reset(); // the processor going: its manager closes the stream and ends the thread
        }
        else
        {
            manager->cancelAllDownloads();
            EXPECT_EQ (manager->getNumDownloads(), 0);
        }
        // Gives a report that was wrongly posted the time to arrive; without this the next check
        // could pass too early.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        EXPECT_FALSE (recorder.has ("downloadFinished"));
        // The cancel does not wait for the thread: it ends by itself, taking its files along.
        EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return temporaryLeftovers().isEmpty(); }));
        EXPECT_TRUE (libraryTree().isEmpty());
    }
}

TEST_F (ZTDownloadTest, ACancelDuringAnInstallReturnsAtOnceAndTheInstallEndsWhole)
{
    publish ("9", makeZip ({ { "Lib/ZTLibraryInfo.xml", info } }), "1.0.0");
    ASSERT_EQ (download ("9"), "downloadFinished ok 9: ");
    // The second version is needed because only an update moves an old copy to the trash, and that
    // move is where the test holds the install.
    publish ("9", makeZip ({ { "Lib/ZTLibraryInfo.xml", info }, { "Lib/new.ztpreset", preset } }), "2.0.0");
    manager->refreshProductFromDatabase (9);

    // The update's install holds still in its last step, the old version's move to the trash,
    // until the test lets it go.
    juce::WaitableEvent inTrash, letGo;
    // Called by the install on its own thread, which is why waiting here does not block the
    // message loop. It refers to the two local events, so the test may not end before the install
    // has.
    host->beforeTrash = [&]
    {
        inTrash.signal();
        letGo.wait (ZTHungAfterMs);
    };
    recorder.events.clear();
    manager->downloadProduct ("9", true);
    // Looks without waiting: a blocking wait on this thread would stop the message loop that the
    // download's progress relies on.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return inTrash.wait (0); }));

    // The cancel returns while the install is held, and the message thread goes on meanwhile.
    manager->cancelAllDownloads();
    // A cancelled download no longer counts, even though its thread is still at work.
    EXPECT_EQ (manager->getNumDownloads(), 0);
    bool handled = false;
    juce::MessageManager::callAsync ([&] { handled = true; });
    EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return handled; }));
    EXPECT_TRUE (host->trashed.isEmpty()) << "the install was still held";
    letGo.signal();

    // The install was past its last check: it finishes on its own thread, reporting nothing.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return temporaryLeftovers().isEmpty(); }));
    EXPECT_EQ (host->trashed, juce::StringArray ({ "Lib.ztbundle" }));
    EXPECT_EQ (libraryTree(), juce::StringArray ({ "Lib .ztbundle/ZTLibraryInfo.xml", "Lib .ztbundle/new.ztpreset" }));
    // Exactly one row, of the new version: the cancel did not leave the database between the two
    // versions.
    const auto rows = host->database.getSampleLibrariesByProductId ("9");
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0].version.toString(), "2.0.0");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (recorder.has ("downloadFinished"));
}

TEST_F (ZTDownloadTest, AnInstanceClosedDuringInstallsLeavesEachLibraryWholeOrGone)
{
    // Many libraries in one archive: the close falls among their copies and registrations (once
    // so many have arrived), and whatever was installed by then must be whole and known, the
    // rest gone.
    Entries entries;
    // Forty libraries of 256 KiB each make 10 MiB to copy, which leaves time for the close to fall
    // in between. The bytes are zeros, so the archive itself stays small and downloads quickly.
    const juce::MemoryBlock body (256 * 1024, true);
    for (int i = 0; i < 40; ++i)
    {
        const auto name = "Lib" + juce::String (i).paddedLeft ('0', 2);
        entries[name + "/ZTLibraryInfo.xml"] = info;
        entries[name + "/a.ztpreset"] = preset;
        entries[name + "/body.bin"] = body;
    }
    publish ("5", makeZip (entries));
    // A copy, because the host is destroyed in the loop while the folder is still needed for the
    // checks.
    const auto libraryFolder = host->libraryFolder;

    const auto librariesCopied = [&] { return libraryFolder.findChildFiles (juce::File::findDirectories, false, "*").size(); };
    // The number of library folders that must exist before the close: 0 closes as soon as the
    // download is complete, 30 when most of the forty have arrived.
    for (int closeAfterLibraries : { 0, 1, 10, 30 })
    {
        SCOPED_TRACE (closeAfterLibraries);
        // Each pass ends with manager and host destroyed, so the later ones start by making both
        // again and publishing anew.
        if (manager == nullptr)
        {
            host = std::make_unique<ZTOnlineTestHost>();
            restart();
            publish ("5", makeZip (entries));
        }
        recorder.progress.clear();
        manager->downloadProduct ("5", false);
        // A progress of 1.0 means the archive has arrived in full; from here on the close falls
        // into the install.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return recorder.progress.contains (1.0); }));
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return librariesCopied() >= closeAfterLibraries; }));

        // The instance goes: its manager, then its database. The close must not wait for the
        // install, and the install must not touch the database once it has gone.
        manager->shutDown();
        manager.reset();
        host.reset();
        // The install thread may outlive the manager. Its files disappear when it ends, and only
        // then is the result on disk final.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return temporaryLeftovers().isEmpty(); }));

        // Opened afresh, so that it shows what was written to disk before the close.
        ZTDatabase reopened (nullptr);
        juce::StringArray registered;
        for (const auto& row : reopened.getSampleLibrariesByProductId ("5"))
        {
            const auto folder = row.fileUrl.getLocalFile();
            registered.add (folder.getFileName());
            // First direction: a registered library must have all three of its files.
            EXPECT_EQ (tree (folder), juce::StringArray ({ "ZTLibraryInfo.xml", "a.ztpreset", "body.bin" })) << folder.getFullPathName();
        }
        // Second direction: a folder on disk must have its row, or the user would have a library
        // the program does not know of.
        for (const auto& folder : libraryFolder.findChildFiles (juce::File::findDirectories, false, "*"))
            EXPECT_TRUE (registered.contains (folder.getFileName())) << "left without its row: " << folder.getFullPathName();
        // Rows and folders are removed together, so the next pass starts with neither.
        for (const auto& row : reopened.getSampleLibrariesByProductId ("5"))
            reopened.removeSampleLibrary (row.sampleLibraryId);
        libraryFolder.deleteRecursively();
        libraryFolder.createDirectory();
    }
}

TEST_F (ZTDownloadTest, AStalledDownloadTimesOut)
{
    const auto archive = makeZip ({ { "Lib/ZTLibraryInfo.xml", info } });
    publish ("4", archive);
    // Part of the archive is sent and then the server goes quiet. The request timeout is left as
    // the fixture has it, because here it is meant to end the wait.
    auto* stall = new juce::DynamicObject();
    stall->setProperty ("truncate", 30);
    stall->setProperty ("stall", 15);
    stall->setProperty ("base64", true);
    server.override ("GET /files/product-4.zip", 200, juce::Base64::toBase64 (archive.getData(), archive.getSize()), 1,
                     juce::var (stall));
    // The status is still 200, since the headers had arrived before the body stalled.
    EXPECT_EQ (download ("4"), "downloadFinished failed 4: Unable to download the file. Status code: 200");
    EXPECT_TRUE (libraryTree().isEmpty());
    EXPECT_TRUE (temporaryLeftovers().isEmpty());
}

TEST_F (ZTDownloadTest, AFullDiskGivesItsMessageAndLeavesNothingHalfInstalled)
{
    // Noise for the first case and zeros for the second decide where the limit of 256 KiB is met.
    // An archive with 400 KiB of noise is itself too large and fails while being saved. Two
    // megabytes of zeros shrink to a small archive that is saved in full, and the write fails when
    // z.bin is unpacked.
    juce::MemoryBlock noise (400 * 1024);
    juce::Random random (5);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    const juce::MemoryBlock zeros (2 * 1024 * 1024, true);

    struct Case
    {
        const char* name;
        juce::MemoryBlock archive;
        juce::String expected;
    };
    const Case cases[] = {
        { "while downloading", makeZip ({ { "Lib/ZTLibraryInfo.xml", info }, { "Lib/n.bin", noise } }, 0),
          "Unable to save the downloaded file to " },
        { "while unpacking", makeZip ({ { "Lib/ZTLibraryInfo.xml", info }, { "Lib/z.bin", zeros } }),
          "Unable to unzip downloaded file to " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Published before the limit is set, because the catalog fetch writes to the database
        // file.
        publish ("6", c.archive);

        // Files of this process may not grow beyond 256 KiB meanwhile: writes fail as on a full disk.
        struct rlimit saved {};
        getrlimit (RLIMIT_FSIZE, &saved);
        // By default this signal ends the process when a file would pass the limit. Ignored, it
        // lets the write return an error, which is what the download has to handle.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        limited.rlim_cur = 256 * 1024;
        setrlimit (RLIMIT_FSIZE, &limited);

        // Nothing between setting and restoring the limit may leave the test early, or later tests
        // would run with it; download uses EXPECT and so always returns.
        const auto outcome = download ("6");

        // Put back before the checks, so that neither they nor the next case's publish run under
        // the limit.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_TRUE (outcome.startsWith ("downloadFinished failed 6: " + c.expected)) << outcome;
        EXPECT_TRUE (libraryTree().isEmpty());
        EXPECT_TRUE (temporaryLeftovers().isEmpty());
        EXPECT_TRUE (host->database.getSampleLibrariesByProductId ("6").isEmpty());
    }
}

TEST_F (ZTDownloadTest, AManagerDestroyedMidRequestAnswersNothingAndDoesNotWait)
{
    auto* hang = new juce::DynamicObject();
    hang->setProperty ("hang", 20);
    server.override ("POST /store/api/auth/login", 200, "", 1, juce::var (hang));
    host->user().setValue (ZTOnlineSettings::requestTimeoutKey, 30000);

    manager->login ("user@example.com", "secret");
    // Waits until the server has the login request, so that the manager is destroyed while the
    // answer is outstanding.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return server.getRequestsTo ("/store/api/auth/login").size() == 1; }));
    manager.reset(); // closes the request's stream: the worker ends without waiting for the server
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    // Not even a failed login is reported, since the manager that would have told the listeners
    // has gone.
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (ZTDownloadTest, FoldersThatCannotBeMadeGiveTheirMessages)
{
    const auto archive = makeZip ({ { "Lib/ZTLibraryInfo.xml", info } });
    // Kept because the host's library folder is pointed elsewhere further down.
    const auto realLibrary = host->libraryFolder;

    // A file where the installation folder should be.
    realLibrary.getChildFile ("Pianos").replaceWithText ("in the way");
    auto* extra = new juce::DynamicObject();
    extra->setProperty ("installation_directory", "Pianos");
    publish ("3", archive, "1.0.0", juce::var (extra));
    // The message gives the full path here, unlike that for a refused directory, which repeats the
    // entry's text as it came.
    EXPECT_EQ (download ("3"), "downloadFinished failed 3: Unable to create installation directory: "
                                   + realLibrary.getChildFile ("Pianos").getFullPathName());
    // The file in the way is left as it was, and nothing is installed beside it.
    EXPECT_EQ (libraryTree(), juce::StringArray ({ "Pianos" }));

    // A library folder nothing can be written into, not even by root.
    host->libraryFolder = juce::File ("/proc/zentaro-no-library");
    // Set to empty on purpose: the same product was published with "Pianos" above, and this
    // attempt must reach the move into the library folder itself.
    auto* none = new juce::DynamicObject();
    none->setProperty ("installation_directory", "");
    publish ("3", archive, "1.0.0", juce::var (none));
    const auto outcome = download ("3");
    // The source is a path in the temporary folder that the test does not know, so the message is
    // checked from both ends.
    EXPECT_TRUE (outcome.startsWith ("downloadFinished failed 3: Unable to move directory from ")) << outcome;
    EXPECT_TRUE (outcome.endsWith (" to /proc/zentaro-no-library/Lib.ztbundle")) << outcome;
    EXPECT_TRUE (host->database.getSampleLibrariesByProductId ("3").isEmpty());
    EXPECT_TRUE (temporaryLeftovers().isEmpty());
    host->libraryFolder = realLibrary;
}
