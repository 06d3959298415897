/*
 * Tests the unpacking of library archives, from the entry checks to the folder that is handed
 * back. Most tests write a small archive into a temporary home, unpack it through
 * unzipLibraryToTempDir and compare the resulting folder, the log lines and whatever is left among
 * the temporary files. An empty juce::File stands for failure, and a failed run must leave no
 * folder behind. Local sockets play the web server for the download tests, while the rules for
 * single entries, top-level folders and size budgets are also called directly.
 */
#include "ZTFileManagerTestSupport.h"
#include "ZTLibraryFixtures.h"

#include "foundation/ZTLibraryArchive.h"
#include "foundation/ZTFolders.h"

#include <cstring>
#include <thread>

namespace
{
struct ZTLibraryArchiveTest : ::testing::Test
{
    ZTScopedTemporaryHome home;
    // Initialised from home, so it has to be declared after it.
    juce::File archive = home.getHome().getChildFile ("Strings.ztlibrary");

    // Replaces the archive at the same path with the given entries and unpacks it. The returned
    // folder stays on disk until the caller or the fixture's home removes it.
    juce::File unzip (const std::vector<ZTArchiveEntry>& entries)
    {
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
        // method returns a file.
        EXPECT_TRUE (writeArchive (archive, entries));
        return ZTLibraryArchive::unzipLibraryToTempDir (juce::URL (archive));
    }

    /** The folders the program has left in its temporary-files folder. */
    juce::StringArray temporaryFolders() const { return listTree (getTemporaryFilesFolder()); }
};
} // namespace

// A single top-level folder is opened, so its content lies directly in the result. "__MACOSX" and
// ".DS_Store" do not count against it, but a readme or a second folder does, and then everything
// stays where it was unpacked.
TEST_F (ZTLibraryArchiveTest, OpensTheLibraryFolderOfTheArchivesTopLevel)
{
    struct Case
    {
        const char* what;
        std::vector<ZTArchiveEntry> entries;
        juce::StringArray opened; // what the returned folder holds
        bool movedUp;             // a fresh folder, not the extraction folder itself
    };
    const Case cases[] = {
        { "one folder beside the macOS leftovers",
          { { "Lib/Piano.ztpreset", "p" }, { "Lib/Samples/c4.wav", "w" }, { "__MACOSX/Lib/._Piano.ztpreset", "m" },
            { ".DS_Store", "d" } },
          { "Piano.ztpreset", "Samples", "Samples/c4.wav" }, true },
        { "one folder and a readme",
          { { "Lib/Piano.ztpreset", "p" }, { "readme.txt", "r" } },
          { "Lib", "Lib/Piano.ztpreset", "readme.txt" }, false },
        { "two folders", { { "A/a.ztpreset", "a" }, { "B/b.ztpreset", "b" } },
          { "A", "A/a.ztpreset", "B", "B/b.ztpreset" }, false },
        { "presets at the top", { { "Piano.ztpreset", "p" } }, { "Piano.ztpreset" }, false },
        { "folder entries of their own", { { "Lib/", "" }, { "Lib/Piano.ztpreset", "p" } }, { "Piano.ztpreset" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = unzip (c.entries);
        ASSERT_TRUE (folder.isDirectory());
        EXPECT_EQ (listTree (folder), c.opened);
        // A library that was moved up also lies directly in the temporary-files folder, not inside
        // a folder that was used for the extraction.
        EXPECT_EQ (folder.getParentDirectory(), getTemporaryFilesFolder());
        EXPECT_TRUE (folder.getFileName().startsWith ("temp_"));
        // Nothing else stays behind: a library moved up leaves no extraction folder.
        EXPECT_EQ (getTemporaryFilesFolder().findChildFiles (juce::File::findDirectories, false).size(), 1);
        // Bears on the moved-up cases, where the preset has to lie at the top of the folder; in
        // the other cases both sides are false.
        EXPECT_EQ (folder.getChildFile ("Piano.ztpreset").existsAsFile() && c.movedUp, c.movedUp);
        // Without this, the count of folders in the next case would include this one.
        folder.deleteRecursively();
    }
}

// "Lib" is the single top-level folder, so the files are found without it in their paths.
TEST_F (ZTLibraryArchiveTest, ContentIsWrittenAsStored)
{
    const auto folder = unzip ({ { "Lib/Samples/c4.wav", "the sample's bytes" }, { "Lib/a.ztpreset", "<Zentaro/>" } });
    EXPECT_EQ (folder.getChildFile ("Samples/c4.wav").loadFileAsString(), "the sample's bytes");
    EXPECT_EQ (folder.getChildFile ("a.ztpreset").loadFileAsString(), "<Zentaro/>");
}

// Goes through four sources that give no library: a missing file, an archive without entries, a
// text file and a folder. Each capture has its own scope, so it counts the lines of one attempt.
TEST_F (ZTLibraryArchiveTest, FailuresLogTheirLineAndLeaveNoFolder)
{
    const auto missing = home.getHome().getChildFile ("Missing.ztlibrary");
    {
        ZTLogCapture capture;
        EXPECT_EQ (ZTLibraryArchive::unzipLibraryToTempDir (juce::URL (missing)), juce::File());
        EXPECT_EQ (capture.linesContaining ("unzipLibraryToTempDir could not find file: " + juce::URL (missing).toString (false)).size(), 1);
    }
    {
        ZTLogCapture capture;
        EXPECT_EQ (unzip ({}), juce::File());
        EXPECT_EQ (capture.linesContaining ("Found 0 files within library file.").size(), 1);
    }
    {
        // Not an archive at all: the reader finds no entries.
        archive.replaceWithText ("this is not a zip file");
        EXPECT_EQ (ZTLibraryArchive::unzipLibraryToTempDir (juce::URL (archive)), juce::File());
    }
    {
        // A folder with the archive's name is no archive either.
        const auto folder = home.getHome().getChildFile ("Folder.zip");
        folder.createDirectory();
        EXPECT_EQ (ZTLibraryArchive::unzipLibraryToTempDir (juce::URL (folder)), juce::File());
    }
    // Looked at once, after all four attempts, so a folder left by any one of them shows up here.
    EXPECT_TRUE (temporaryFolders().isEmpty()) << temporaryFolders().joinIntoString (", ");
}

TEST_F (ZTLibraryArchiveTest, DamagedEntryFailsTheArchive)
{
    ASSERT_TRUE (writeArchive (archive, { { "Lib/a.ztpreset", juce::String::repeatedString ("compressible ", 2000) } }));

    // Flip bytes in the middle of the compressed data; the central directory stays intact.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (archive.loadFileAsData (bytes));
    // A local zip header takes 30 bytes and the name "Lib/a.ztpreset" another 14, so without an
    // extra field the data starts at byte 44. Starting at 60 leaves the header and the name
    // readable, and the failure comes from decompressing.
    for (size_t i = 60; i < 90; ++i)
        static_cast<char*> (bytes.getData())[i] ^= 0x5a;
    ASSERT_TRUE (archive.replaceWithData (bytes.getData(), bytes.getSize()));

    ZTLogCapture capture;
    EXPECT_EQ (ZTLibraryArchive::unzipLibraryToTempDir (juce::URL (archive)), juce::File());
    EXPECT_EQ (capture.linesContaining ("unzipLibraryToTempDir: Could not decompress file.").size(), 1);
    EXPECT_TRUE (temporaryFolders().isEmpty());
}

// Each archive holds one entry that must be refused, in some cases after a good one. The good
// entry must not survive either: the whole archive fails and the temporary-files folder ends up
// empty.
TEST_F (ZTLibraryArchiveTest, EntriesThatWouldWriteOutsideAreRefusedAndNothingIsWritten)
{
    const auto outside = home.getTemporaryFolder().getChildFile ("escaped.txt");
    const auto absolute = home.getHome().getChildFile ("absolute.txt");
    const auto secret = home.getHome().getChildFile ("secret.txt");
    secret.replaceWithText ("private");
    const auto scratch = home.getHome().getChildFile ("scratch");
    scratch.createDirectory();

    struct Case
    {
        const char* what;
        // A function, because the archive with the link needs a different writer; it runs just
        // before the unpacking, since all cases share one archive path.
        std::function<bool()> write;
    };
    // In "Lib/../../../escaped.txt" the first parent step merely cancels "Lib", so the entry aims
    // at the same place as "../../escaped.txt". Counting steps from the start of the name alone
    // would miss it.
    const Case cases[] = {
        { "a parent step", [&] { return writeArchive (archive, { { "Lib/a.ztpreset", "p" }, { "../../escaped.txt", "x" } }); } },
        { "a parent step in backslashes", [&] { return writeArchive (archive, { { "..\\..\\escaped.txt", "x" } }); } },
        { "a parent step inside the path", [&] { return writeArchive (archive, { { "Lib/../../../escaped.txt", "x" } }); } },
        { "an absolute path", [&] { return writeArchive (archive, { { "Lib/a.ztpreset", "p" }, { absolute.getFullPathName(), "x" } }); } },
        { "a drive letter", [&] { return writeArchive (archive, { { "C:/escaped.txt", "x" } }); } },
        { "a symbolic link", [&] { return writeArchiveWithLink (archive, "link.wav", secret, scratch); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.write());
        ZTLogCapture capture;
        EXPECT_EQ (ZTLibraryArchive::unzipLibraryToTempDir (juce::URL (archive)), juce::File());
        EXPECT_EQ (capture.linesContaining ("unzipLibraryToTempDir: Could not decompress file.").size(), 1);
        // One line for one bad entry: the reason is logged in addition to the general failure
        // line, not in its place.
        EXPECT_EQ (capture.linesContaining ("Refusing the archive entry").size(), 1) << capture.getLines().joinIntoString ("\n");
        EXPECT_FALSE (outside.exists());
        EXPECT_FALSE (absolute.exists());
        EXPECT_TRUE (temporaryFolders().isEmpty()) << temporaryFolders().joinIntoString (", ");
        scratch.deleteRecursively();
        scratch.createDirectory();
    }
    // The link pointed at this file, so its content shows that nothing was written through the
    // link.
    EXPECT_EQ (secret.loadFileAsString(), "private");
}

TEST_F (ZTLibraryArchiveTest, EntryRulesNameTheReason)
{
    struct Case
    {
        const char* path;
        bool link;
        const char* reason;
    };
    // Two dots are a parent step only as a whole component, so "..hidden" and "a..b.wav" pass.
    // Backslashes separate components like slashes, and "c:a.wav" counts as absolute even without
    // a slash. The overlong form has to be reported for its encoding, not as a parent step. An
    // empty reason means that the entry is accepted.
    const Case cases[] = {
        { "Lib/a.ztpreset", false, "" },
        { "Lib/..hidden/a.wav", false, "" },
        { "Lib/a..b.wav", false, "" },
        { "../a.wav", false, "it leaves the extraction folder" },
        { "Lib\\..\\..\\a.wav", false, "it leaves the extraction folder" },
        { "/etc/passwd", false, "its path is absolute" },
        { "\\\\server\\share\\a.wav", false, "its path is absolute" },
        { "c:a.wav", false, "its path is absolute" },
        { "Lib/a.wav", true, "it is a symbolic link" },
        { "Lib/\xc3\xa9t\xc3\xa9.wav", false, "" },
        { "Lib/\xf0\x9f\x8e\xb9.wav", false, "" },
        { "\xd3/b", false, "its name is not valid UTF-8" },
        { "Lib/\xe6", false, "its name is not valid UTF-8" },
        { "Lib/\xff\xfe.wav", false, "its name is not valid UTF-8" },
        { "Lib/\x80.wav", false, "its name is not valid UTF-8" },
        { "..\xc0\xaf..\xc0\xaf" "a.wav", false, "its name is not valid UTF-8" }, // an overlong "/"
        { "Lib/\xed\xa0\x80.wav", false, "its name is not valid UTF-8" },       // a surrogate
        { "Lib/\xf4\x90\x80\x80.wav", false, "its name is not valid UTF-8" },  // beyond U+10FFFF
    };
    for (const auto& c : cases)
    {
        // The braces zero the other fields, so the verdict rests on the name and the link flag set
        // below.
        juce::ZipFile::ZipEntry entry {};
        entry.filename = juce::String::fromUTF8 (c.path, (int) std::strlen (c.path)); // as the zip reader does
        entry.isSymbolicLink = c.link;
        EXPECT_EQ (ZTLibraryArchive::whyEntryIsRefused (entry), juce::String (c.reason)) << c.path;
    }
}

// The log has to hold both the specific reason and the general failure line, once each.
TEST_F (ZTLibraryArchiveTest, ArchivesWithMalformedEntryNamesAreRefusedWhole)
{
    // Archives once found to crash the unpacking: entry names whose bytes are not UTF-8.
    for (const auto* name : { "zip-entry-name-invalid-utf8-a.zip", "zip-entry-name-invalid-utf8-b.zip" })
    {
        SCOPED_TRACE (name);
        const auto fixture = juce::File (ZT_FILES_FIXTURES).getChildFile (name);
        ASSERT_TRUE (fixture.existsAsFile());
        ASSERT_TRUE (fixture.copyFileTo (archive));

        ZTLogCapture capture;
        EXPECT_EQ (ZTLibraryArchive::unzipLibraryToTempDir (juce::URL (archive)), juce::File());
        EXPECT_EQ (capture.linesContaining ("its name is not valid UTF-8").size(), 1) << capture.getLines().joinIntoString ("\n");
        EXPECT_EQ (capture.linesContaining ("unzipLibraryToTempDir: Could not decompress file.").size(), 1);
        EXPECT_TRUE (temporaryFolders().isEmpty()) << temporaryFolders().joinIntoString (", ");
    }
}

// Calls the rule on real folders. Leftovers are ignored, but they do not make up a library: with
// "__MACOSX" and ".DS_Store" alone there is no single folder, and the answer is an empty file.
TEST_F (ZTLibraryArchiveTest, SingleTopLevelFolderRules)
{
    const auto root = home.getHome().getChildFile ("unpacked");
    struct Case
    {
        juce::StringArray folders, files;
        const char* single; // empty: none
    };
    const Case cases[] = {
        { { "Lib" }, {}, "Lib" },
        { { "Lib", "__MACOSX" }, { ".DS_Store" }, "Lib" },
        { { "Lib" }, { "readme.txt" }, "" },
        { { "Lib", "More" }, {}, "" },
        { { "__MACOSX" }, { ".DS_Store" }, "" },
        { {}, { "a.ztpreset" }, "" },
        { { "Lib", "__macosx" }, {}, "" }, // the names are compared exactly
    };
    for (const auto& c : cases)
    {
        // Starts each case from nothing, as folders of the previous one would count as further
        // top-level folders.
        root.deleteRecursively();
        for (const auto& f : c.folders)
            root.getChildFile (f).createDirectory();
        // create() also makes missing parent folders, which the case without any folder relies on.
        for (const auto& f : c.files)
            root.getChildFile (f).create();

        const auto found = ZTLibraryArchive::findSingleTopLevelFolder (root);
        const auto expected = juce::String (c.single).isEmpty() ? juce::File() : root.getChildFile (c.single);
        EXPECT_EQ (found, expected) << c.folders.joinIntoString (",") << " / " << c.files.joinIntoString (",");
    }
}

namespace
{
/** Serves one file over HTTP on the loopback interface, once. */
class ZTOneShotHttpServer : private juce::Thread
{
public:
    // Listens before the thread starts, so the port is fixed and a client can connect as soon as
    // the constructor returns.
    explicit ZTOneShotHttpServer (juce::MemoryBlock body) : juce::Thread ("test http server"), content (std::move (body))
    {
        // Starts at a random port from 28000 to 29999 and moves up by one while the port is taken.
        for (port = 28000 + juce::Random::getSystemRandom().nextInt (2000); ! socket.createListener (port, "127.0.0.1"); ++port)
            ;
        startThread();
    }

    ~ZTOneShotHttpServer() override
    {
        // Closing the socket first ends the wait for a connection in run(), so the thread can
        // finish even when no client ever came. It has to stop here, before the members it uses
        // are destroyed.
        socket.close();
        stopThread (2000);
    }

    int getPort() const noexcept { return port; }

private:
    void run() override
    {
        // Blocks until a client connects, and gives null when the socket is closed instead. The
        // caller owns the returned socket, hence the unique_ptr.
        std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
        if (client == nullptr)
            return;

        char request[4096];
        // The false makes the read return with whatever has arrived. Waiting for a full buffer
        // would stall, because the client sends a short request and then waits for the answer.
        client->read (request, (int) sizeof (request) - 1, false); // the request itself does not matter
        // The length tells the client where the body ends, and the empty line at the end separates
        // the header from it.
        const auto header = "HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\nContent-Length: "
                            + juce::String ((juce::int64) content.getSize()) + "\r\nConnection: close\r\n\r\n";
        client->write (header.toRawUTF8(), (int) header.getNumBytesAsUTF8());
        client->write (content.getData(), (int) content.getSize());
        client->close();
    }

    juce::MemoryBlock content;
    juce::StreamingSocket socket;
    int port = 0;
};
} // namespace

TEST_F (ZTLibraryArchiveTest, ArchiveFromAWebAddressUnpacksLikeALocalOne)
{
    ASSERT_TRUE (writeArchive (archive, { { "Lib/Piano.ztpreset", "<Zentaro/>" }, { ".DS_Store", "d" } }));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (archive.loadFileAsData (bytes));

    // The server works on its own copy of the bytes and has to stay alive until the unpacking
    // below has returned.
    ZTOneShotHttpServer server (bytes);
    const juce::URL web ("http://127.0.0.1:" + juce::String (server.getPort()) + "/Strings.zip");
    const auto folder = ZTLibraryArchive::unzipLibraryToTempDir (web);
    ASSERT_TRUE (folder.isDirectory());
    EXPECT_EQ (listTree (folder), juce::StringArray ("Piano.ztpreset"));
    // The download itself does not stay behind.
    EXPECT_EQ (listTree (getTemporaryFilesFolder()), juce::StringArray (folder.getFileName(), folder.getFileName() + "/Piano.ztpreset"));
}

TEST_F (ZTLibraryArchiveTest, AddressThatCannotBeOpenedIsReported)
{
    // A loopback port that nothing listens on refuses the connection at once.
    int port = 29500;
    {
        // Listening succeeds only on a port that nobody else holds. The probe closes at the end of
        // this block, which leaves the port without a listener when the download tries it.
        juce::StreamingSocket probe;
        while (! probe.createListener (port, "127.0.0.1"))
            ++port;
    }
    const juce::URL web ("http://127.0.0.1:" + juce::String (port) + "/Strings.zip");

    ZTLogCapture capture;
    EXPECT_EQ (ZTLibraryArchive::unzipLibraryToTempDir (web), juce::File());
    EXPECT_EQ (capture.linesContaining ("Unable to open file: " + web.toString (false)).size(), 1);
    EXPECT_TRUE (temporaryFolders().isEmpty());
}

TEST_F (ZTLibraryArchiveTest, AnAddressWhoseServerNeverAnswersIsGivenUp)
{
    // It takes the connection and never says a word.
    juce::StreamingSocket silent;
    // Port 0 lets the system choose a free one, which getBoundPort then reports. The system
    // completes the connection by itself, although no code here accepts it or sends an answer.
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));
    const juce::URL web ("http://127.0.0.1:" + juce::String (silent.getBoundPort()) + "/Strings.zip");

    // On a thread of its own, so that a download that never ends fails the test instead of
    // holding it; the bound only tells ending from hanging.
    auto ended = std::make_shared<juce::WaitableEvent>();
    // Shared and captured by value: the detached thread may outlive this test if the download
    // hangs, and references to local variables would then dangle.
    auto folder = std::make_shared<juce::File>();
    std::thread ([web, ended, folder]
    {
        *folder = ZTLibraryArchive::unzipLibraryToTempDir (web);
        // Signalled after the result is stored, so the test reads the folder only once the thread
        // has finished writing it.
        ended->signal();
    }).detach();
    // Leaves the test when the time runs out, so the result is not read while the thread might
    // still write it.
    ASSERT_TRUE (ended->wait (ZTHungAfterMs)) << "the download waited for the silent server";
    EXPECT_EQ (*folder, juce::File());
    EXPECT_TRUE (temporaryFolders().isEmpty());
}

// juce::File treats a path with a leading "~" as absolute, and where the name matches no user it
// resolves against the working directory. An empty folder is therefore made the working directory,
// so that stray files would show up in it.
TEST_F (ZTLibraryArchiveTest, EntriesThatBeginLikeAHomeFolderAreUnpackedInside)
{
    const auto workingFolder = home.getHome().getChildFile ("Working");
    workingFolder.createDirectory();
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    workingFolder.setAsCurrentWorkingDirectory();

    // One top-level folder: its content becomes the library.
    const auto single = unzip ({ { "~Lib/a.ztpreset", "p" }, { "~Lib/~b.wav", "w" } });
    ASSERT_NE (single, juce::File());
    EXPECT_EQ (listTree (single), juce::StringArray ({ "a.ztpreset", "~b.wav" }));

    const auto several = unzip ({ { "~notes.txt", "n" }, { "Lib/a.ztpreset", "p" } });
    ASSERT_NE (several, juce::File());
    EXPECT_EQ (listTree (several), juce::StringArray ({ "Lib", "Lib/a.ztpreset", "~notes.txt" }));
    // Joined as text, because getChildFile would take "~notes.txt" for an absolute path and look
    // elsewhere.
    EXPECT_EQ (juce::File (several.getFullPathName() + "/~notes.txt").loadFileAsString(), "n");

    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    previousWorkingFolder.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (listTree (workingFolder).isEmpty()) << listTree (workingFolder).joinIntoString (", ");
}

TEST_F (ZTLibraryArchiveTest, ArchivesThatUnpackBeyondTheBudgetAreRefusedBeforeAnythingIsWritten)
{
    // The contents are 1000 and 2000 bytes long, so the unpacked size is 3000 however small the
    // archive is.
    ASSERT_TRUE (writeArchive (archive, { { "Lib/a.ztpreset", juce::String::repeatedString ("x", 1000) },
                                          { "Lib/b.wav", juce::String::repeatedString ("y", 2000) } }));
    juce::ZipFile zip (archive);
    EXPECT_EQ (ZTLibraryArchive::unpackedSizeOf (zip), 3000);

    struct Case
    {
        juce::int64 budget;
        bool refused;
    };
    // The limit is inclusive: 3000 bytes fit a budget of 3000 but not one of 2999. A budget of 0
    // means no room at all, not that there is no limit.
    for (const auto& c : { Case { 2999, true }, Case { 3000, false }, Case { 0, true } })
    {
        const auto reason = ZTLibraryArchive::whyTooLargeToUnpack (zip, home.getHome(), c.budget);
        EXPECT_EQ (reason.isNotEmpty(), c.refused) << c.budget;
        if (c.refused)
        {
            EXPECT_TRUE (reason.startsWith ("it unpacks to ")) << reason;
        }
    }

    // An entry that claims more than the disk holds refuses the whole archive, and no folder
    // of it stays behind. The size field of the central directory is the one the reader takes.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (archive.loadFileAsData (bytes));
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    int patched = 0;
    // A central directory record starts with "PK", 1, 2 and has a fixed part of 46 bytes. The loop
    // bound keeps that part, and so the size field at offset 24, inside the block.
    for (size_t i = 0; i + 46 <= bytes.getSize(); ++i)
        if (data[i] == 'P' && data[i + 1] == 'K' && data[i + 2] == 1 && data[i + 3] == 2)
        {
            std::memset (data + i + 24, 0xff, 4); // uncompressed size: 4 GB
            ++patched;
        }
    // One record for each of the two entries; another number would mean that the search missed one
    // or changed bytes elsewhere.
    ASSERT_EQ (patched, 2);
    ASSERT_TRUE (archive.replaceWithData (bytes.getData(), bytes.getSize()));

    // Opened anew, because the first reader took its entry list from the file before the sizes
    // were changed.
    juce::ZipFile claimed (archive);
    const auto extraction = home.getHome().getChildFile ("extracted");
    ASSERT_TRUE (extraction.createDirectory());
    const auto result = ZTLibraryArchive::extractAll (claimed, extraction);
    EXPECT_TRUE (result.failed());
    // The two entries together claim about 8 GB. Where the disk has more room than that, the size
    // is no ground for refusal, so the message is checked only when the space falls short.
    if (extraction.getBytesFreeOnVolume() < 2 * 0xffffffffLL)
    {
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Refusing the archive: it unpacks to ")) << result.getErrorMessage();
    }
    // A refusal for size comes before the first write, so the folder is empty. Otherwise files may
    // have been written, and the message has to speak of damage.
    EXPECT_TRUE (listTree (extraction).isEmpty() || result.getErrorMessage().contains ("damaged"));
}
