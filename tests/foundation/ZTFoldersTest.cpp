/*
 * Checks where the program keeps its data, cache and temporary files, and how it searches folders
 * for presets and libraries. The fixture class points the home and temporary folders at throwaway
 * places, builds small file trees and turns results into short relative paths. Asking for a folder
 * often creates it too, so the tests look at the disk before and after a call. Failure to get a
 * usable folder leads to the fallback for the data folder, but to an empty File for the cache and
 * temporary folders.
 */
#include "foundation/ZTFolders.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class ZTFoldersTest : public ::testing::Test
{
protected:
    juce::File appData() const { return home.getAppDataFolder(); }
    juce::File fixture() const { return home.getHome().getChildFile ("fixture"); }

    /** Creates the files of a fixture; a path ending in "/" is a folder. */
    void makeTree (std::initializer_list<const char*> paths) const
    {
        for (juce::String path : paths)
        {
            // Creating a file also makes its missing parent folders, so "sub/deeper/d.ztpreset"
            // needs no entries for "sub" and "deeper".
            const auto entry = fixture().getChildFile (path);
            if (path.endsWithChar ('/'))
                entry.createDirectory();
            else
                entry.create();
        }
    }

    /** The found entries as paths relative to the fixture, folders marked with a final "/". */
    juce::StringArray relative (const juce::Array<juce::File>& found) const
    {
        // The order of the search is kept, so comparing the joined text checks order and repeats
        // as well as content.
        juce::StringArray paths;
        for (const auto& file : found)
            paths.add (file.getRelativePathFrom (fixture()) + (file.isDirectory() ? "/" : ""));
        return paths;
    }

    static mode_t permissions (const juce::File& folder)
    {
        // Zeroed first, so a failed lstat gives 0 and matches no expected mode. lstat looks at a
        // link itself and not at its target.
        struct stat info {};
        ::lstat (folder.getFullPathName().toRawUTF8(), &info);
        // The mask also keeps the set-user, set-group and sticky bits, so a match with 0700 means
        // that none of these is set.
        return info.st_mode & 07777;
    }

    ZTScopedTemporaryHome home;
};

// As a macro it reports failures at the line of the calling test, and more text can be added with
// "<<".
#define EXPECT_PATHS(found, ...) EXPECT_EQ (relative (found).joinIntoString (" "), juce::String (__VA_ARGS__))
} // namespace

//==============================================================================
TEST_F (ZTFoldersTest, DataFolderIsCreatedAndProvedWritable)
{
    const auto expected = appData().getChildFile ("Quenfold").getChildFile ("Zentaro");
    // The two getters differ: this one only names the folder, while getAppDataFolder creates it
    // and tries to write in it.
    EXPECT_EQ (getPreferredAppDataFolder(), expected);
    EXPECT_FALSE (expected.exists()) << "naming the folder touches nothing";

    EXPECT_EQ (getAppDataFolder(), expected);
    EXPECT_TRUE (expected.isDirectory());
    EXPECT_EQ (expected.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "the probe file is gone";

    expected.getChildFile ("test-file.tmp").create();
    EXPECT_EQ (getAppDataFolder(), expected);
    EXPECT_TRUE (expected.getChildFile ("test-file.tmp").existsAsFile()) << "an existing file is left alone";

    EXPECT_EQ (getDefaultSampleLibraryFolder(), expected.getChildFile ("Sample Libraries"));
}

TEST_F (ZTFoldersTest, DataFolderFallsBackWhenThePreferredOneCannotBeMade)
{
    appData().getChildFile ("Quenfold").create(); // a file where the maker's folder belongs
    EXPECT_EQ (getAppDataFolder(), appData().getChildFile ("Zentaro"));
    EXPECT_TRUE (appData().getChildFile ("Zentaro").isDirectory());
}

TEST_F (ZTFoldersTest, DataFolderFallsBackWhenThePreferredOneRefusesFiles)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";

    const auto preferred = getPreferredAppDataFolder();
    preferred.createDirectory();
    ::chmod (preferred.getFullPathName().toRawUTF8(), 0500);
    // Mode 0500 lets the owner list the folder but not add files. The folder exists, so only an
    // attempt to write shows that it cannot be used.
    EXPECT_EQ (getAppDataFolder(), getFallbackAppDataFolder());
    ::chmod (preferred.getFullPathName().toRawUTF8(), 0700);
}

TEST_F (ZTFoldersTest, InstancesStartingTogetherShareOneDataFolder)
{
    // Several first starts at once race to make the same folders: losing a race to create one
    // must not send an instance to the fallback, with a database and library of its own.
    constexpr int rounds = 20;
    constexpr int instances = 8;
    for (int round = 0; round < rounds; ++round)
    {
        // Every round needs a fresh home, because the race exists only while the folders are
        // missing. HOME is changed while no other thread runs, since setenv must not overlap with
        // threads that read the environment.
        const auto roundHome = home.getHome().getChildFile ("round" + juce::String (round));
        ASSERT_TRUE (roundHome.createDirectory());
        ::setenv ("HOME", roundHome.getFullPathName().toRawUTF8(), 1);

        std::atomic<int> ready { 0 };
        std::vector<juce::File> found (instances);
        std::vector<std::thread> threads;
        for (int i = 0; i < instances; ++i)
            threads.emplace_back ([&, i] {
                // Each thread counts itself in and spins until all eight are there, so that the
                // calls below start as close together as possible.
                ++ready;
                while (ready.load() < instances)
                    std::this_thread::yield();
                // Each thread writes only its own slot, so the vector needs no lock.
                found[(size_t) i] = getAppDataFolder();
            });
        for (auto& thread : threads)
            thread.join();

        const auto preferred = roundHome.getChildFile (".config/Quenfold/Zentaro");
        for (const auto& folder : found)
            EXPECT_EQ (folder, preferred) << "round " << round;
        // Every instance may return the preferred folder and still have made the fallback on the
        // way, so its absence is checked separately.
        EXPECT_FALSE (roundHome.getChildFile (".config/Zentaro").exists()) << "round " << round;
        // Eight instances try to write in the same folder at once, and none may leave its probe
        // file behind.
        EXPECT_EQ (preferred.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "round " << round;
    }
    ::setenv ("HOME", home.getHome().getFullPathName().toRawUTF8(), 1);
}

TEST_F (ZTFoldersTest, FoldersFollowHome)
{
    EXPECT_EQ (getRoamingAppDataFolder(), home.getHome().getChildFile (".config"));
    EXPECT_EQ (getFallbackAppDataFolder(), appData().getChildFile ("Zentaro"));

    const auto cache = getThumbnailCacheFolder();
    // The cache sits under the fallback data folder, ".config/Zentaro", and not under the
    // preferred one.
    EXPECT_EQ (cache, appData().getChildFile ("Zentaro/Cache/Images"));
    EXPECT_TRUE (cache.isDirectory());
}

TEST_F (ZTFoldersTest, ThumbnailCacheReportsFailureWithAnEmptyFile)
{
    appData().getChildFile ("Zentaro/Cache").create(); // a file blocks the folder
    EXPECT_EQ (getThumbnailCacheFolder(), juce::File());
}

//==============================================================================
TEST_F (ZTFoldersTest, TemporaryFilesFolderIsPrivateToTheUser)
{
    const auto folder = getTemporaryFilesFolder();
    EXPECT_EQ (folder, home.getTemporaryFolder().getChildFile ("Zentaro"));
    EXPECT_EQ (permissions (folder), 0700u);

    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    // The second call meets an existing folder with mode 0777. It belongs to the user, so it is
    // tightened to 0700 and used, not refused.
    EXPECT_EQ (getTemporaryFilesFolder(), folder);
    EXPECT_EQ (permissions (folder), 0700u) << "an open folder of the user's own is closed again";
}

TEST_F (ZTFoldersTest, TemporaryFolderThatCannotBeMadeSafeIsRefused)
{
    // All cases put something at this one path, the place where the private folder would go.
    const auto place = home.getTemporaryFolder().getChildFile ("Zentaro");
    const auto elsewhere = home.getHome().getChildFile ("planted");
    elsewhere.createDirectory();

    struct Case { const char* what; std::function<void()> plant; };
    // The dangling link is the subtle case: File::exists follows links and finds nothing, although
    // the name is taken.
    const Case cases[] = {
        { "a file in the way", [&] { place.create(); } },
        { "a link to a folder", [&] { elsewhere.createSymbolicLink (place, true); } },
        { "a dangling link", [&] { home.getHome().getChildFile ("gone").createSymbolicLink (place, true); } },
    };

    for (const auto& c : cases)
    {
        // Each round ends with unlink, which removes the file or the link but not a link's target,
        // so the next case finds the place free.
        c.plant();
        EXPECT_EQ (getTemporaryFilesFolder(), juce::File()) << c.what;
        EXPECT_EQ (getNonexistentTemporaryFolder(), juce::File()) << c.what;
        EXPECT_EQ (createTemporaryFolder(), juce::File()) << c.what << ": failure, not a claimed success";
        // Following the link would have put a new folder in "planted", so it has to stay empty.
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.what;
        ::unlink (place.getFullPathName().toRawUTF8());
    }

    if (::geteuid() == 0) // only the superuser can hand a folder to another user
    {
        // The superuser can write here whoever owns the folder, so a write attempt would succeed
        // and only a look at the owner can refuse it.
        place.createDirectory();
        ASSERT_EQ (::chown (place.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_EQ (getTemporaryFilesFolder(), juce::File()) << "another user's folder";
        EXPECT_EQ (createTemporaryFolder(), juce::File()) << "another user's folder";
        EXPECT_EQ (place.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST_F (ZTFoldersTest, TemporaryFoldersAreFreshPrivateHexNamedFolders)
{
    // One to eight lowercase digits, so a number written without leading zeros matches too.
    const std::regex pattern ("temp_[0-9a-f]{1,8}");
    const auto parent = home.getTemporaryFolder().getChildFile ("Zentaro");

    const auto name = getNonexistentTemporaryFolder();
    EXPECT_TRUE (std::regex_match (name.getFileName().toStdString(), pattern)) << name.getFileName();
    EXPECT_EQ (name.getParentDirectory(), parent);
    EXPECT_FALSE (name.exists()) << "naming creates nothing";

    juce::StringArray made;
    for (int i = 0; i < 20; ++i)
    {
        const auto folder = createTemporaryFolder();
        ASSERT_TRUE (folder.isDirectory());
        EXPECT_TRUE (std::regex_match (folder.getFileName().toStdString(), pattern));
        EXPECT_EQ (permissions (folder), 0700u);
        // A repeated name is not added, so a final count of 20 proves that all the names differ.
        made.addIfNotAlreadyThere (folder.getFileName());
    }
    EXPECT_EQ (made.size(), 20);
}

//==============================================================================
TEST_F (ZTFoldersTest, FindFilesToDepthHonoursDepthKindAndPatterns)
{
    // The tree mixes upper and lower case, a comma in a name, hidden entries and three levels of
    // subfolders, so each rule of the search has an entry that would show it broken.
    makeTree ({ "a.ztpreset", "B.ZTPRESET", "notes.txt", ".hidden.ztpreset", "x,y.ztpreset",
                "sub/c.ztpreset", "sub/deeper/d.ztpreset", "sub/deeper/deepest/e.ztpreset",
                ".git/f.ztpreset", "zone.ztbundle/" });
    const int files = juce::File::findFiles, folders = juce::File::findDirectories;
    const int both = juce::File::findFilesAndDirectories;

    struct Case { int depth; int kind; const char* wildcards; const char* expected; };
    // Depth 0 means the folder itself, and each step adds one level, with nearer levels listed
    // first. The patterns ignore case and may be separated by ";", "," or "|"; quotes keep a comma
    // inside a name. Hidden files and the contents of hidden folders stay out. Results follow the
    // order of the patterns, so "*.txt,a.*|b.*" puts notes.txt first. A file that matches two
    // patterns is listed twice: three presets under "*.ztpreset;*.ZTPRESET" give six entries.
    const Case cases[] = {
        { 0, files, "*.ztpreset", "a.ztpreset B.ZTPRESET x,y.ztpreset" },
        { 1, files, "*.ztpreset", "a.ztpreset B.ZTPRESET x,y.ztpreset sub/c.ztpreset" },
        { 2, files, "*.ztpreset", "a.ztpreset B.ZTPRESET x,y.ztpreset sub/c.ztpreset sub/deeper/d.ztpreset" },
        { 0, files, "*.txt;*.zip", "notes.txt" },
        { 0, files, "*.txt,a.*|b.*", "notes.txt a.ztpreset B.ZTPRESET" },
        { 0, files, "*.ztpreset;*.ZTPRESET", "a.ztpreset B.ZTPRESET x,y.ztpreset a.ztpreset B.ZTPRESET x,y.ztpreset" },
        { 0, files, "\"x,y.ztpreset\"", "x,y.ztpreset" },
        { 0, files, ";", "" },
        { 1, folders, "*", "sub/ zone.ztbundle/ sub/deeper/" },
        { 0, both, "*.ztbundle;n*", "zone.ztbundle/ notes.txt" },
    };

    for (const auto& c : cases)
        EXPECT_PATHS (findFilesToDepth (fixture(), c.depth, c.kind, c.wildcards), c.expected)
            << "depth " << c.depth << " kind " << c.kind << " wildcards " << c.wildcards;

    // The same list as the depth 1 row for "*.ztpreset": presets in direct subfolders are found,
    // and "sub/deeper/d.ztpreset" is too deep.
    EXPECT_PATHS (findPresetFiles (fixture()), "a.ztpreset B.ZTPRESET x,y.ztpreset sub/c.ztpreset");
    EXPECT_TRUE (findFilesToDepth (fixture().getChildFile ("missing"), 3, files, "*").isEmpty());
}

TEST_F (ZTFoldersTest, LibraryItemsStandForTheirContents)
{
    // "Strings.ztbundle" is a library by its extension, "Plain" by the ZTLibraryInfo.xml inside
    // it, and "Other" is an ordinary folder.
    makeTree ({ "loose.ztpreset", "pack.zip", "Store.ZTLIBRARY", "readme.txt",
                "Strings.ztbundle/one.ztpreset", "Strings.ztbundle/two.ztpreset",
                "Strings.ztbundle/more/three.ztpreset", "Strings.ztbundle/more/Inner.ztbundle/four.ztpreset",
                "Plain/ZTLibraryInfo.xml", "Plain/five.ztpreset",
                "Other/six.ztpreset", "Other/Deep/Keys.ztbundle/seven.ztpreset" });

    // Files come first by kind, presets before libraries before zips, and then the library
    // folders. "Other" is left out, since it is no library itself and its contents are beyond
    // depth 0.
    EXPECT_PATHS (findLibraryItems (fixture(), 0),
                  "loose.ztpreset Store.ZTLIBRARY pack.zip Plain/ Strings.ztbundle/");
    // One level deeper adds "Other/six.ztpreset", but not "Strings.ztbundle/one.ztpreset" or
    // "Plain/five.ztpreset", which their library folders already stand for.
    EXPECT_PATHS (findLibraryItems (fixture(), 1),
                  "loose.ztpreset Store.ZTLIBRARY pack.zip Other/six.ztpreset Plain/ Strings.ztbundle/");
    // A library inside another is still listed by itself: "Inner.ztbundle" appears, while the
    // loose "more/three.ztpreset" beside it does not.
    EXPECT_PATHS (findLibraryItems (fixture(), 2),
                  "loose.ztpreset Store.ZTLIBRARY pack.zip Other/six.ztpreset Plain/ Strings.ztbundle/"
                  " Other/Deep/Keys.ztbundle/ Strings.ztbundle/more/Inner.ztbundle/");
}

TEST_F (ZTFoldersTest, SingleSubfolderOrSelf)
{
    // Only subfolders count: the file in "one" does not matter, a hidden subfolder does count, and
    // two subfolders give back the folder itself.
    makeTree ({ "one/only/", "one/file.txt", "two/a/", "two/b/", "hidden/.only/" });
    EXPECT_EQ (getSingleSubfolderOrSelf (fixture().getChildFile ("one")), fixture().getChildFile ("one/only"));
    EXPECT_EQ (getSingleSubfolderOrSelf (fixture().getChildFile ("two")), fixture().getChildFile ("two"));
    EXPECT_EQ (getSingleSubfolderOrSelf (fixture().getChildFile ("hidden")), fixture().getChildFile ("hidden/.only"));
}

//==============================================================================
TEST (ZTFolderHelpers, UrlFileExtension)
{
    struct Case { const char* url; const char* extension; };
    // The result is the text from the last dot on, after escapes are decoded and a final slash is
    // cut. The whole address is searched, not just its last part, so "/download/" on example.com
    // gives ".com/download", and a text without dots comes back whole.
    const Case cases[] = {
        { "https://example.com/downloads/Strings.zip", ".zip" },
        { "file:///home/user/Strings.ztbundle/", ".ztbundle" },
        { "https://example.com/get/Strings%2Ezip", ".zip" },
        { "https://example.com/get/My+Library.ztlibrary", ".ztlibrary" },
        { "nodots", "nodots" },
        { "https://example.com/download/", ".com/download" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (getUrlFileExtension (juce::URL (c.url)), c.extension) << c.url;
}

TEST (ZTFolderHelpers, TrailingSeparatorOfEitherKind)
{
    const auto sep = juce::File::getSeparatorString();
    struct Case { juce::String path; juce::String expected; };
    // An empty path stays empty, since a separator alone would name the root folder. A path that
    // already ends in either kind of slash is left alone; otherwise the platform's own separator
    // is added.
    const Case cases[] = {
        { "", "" },
        { "/home/user", "/home/user" + sep },
        { "/home/user/", "/home/user/" },
        { "C:\\Samples\\", "C:\\Samples\\" },
        { "Samples\\Strings", "Samples\\Strings" + sep },
    };
    for (const auto& c : cases)
    {
        // The function changes its argument, so it works on a copy and the row stays intact for
        // the failure message.
        auto path = c.path;
        ensureTrailingSeparator (path);
        EXPECT_EQ (path, c.expected) << c.path;
    }
}

TEST (ZTFolderHelpers, RandomIdentifiersStartWithALetter)
{
    juce::StringArray seen;
    // If digits were allowed in front, about 10 in 62 identifiers would start with one, some 32 of
    // these 200, so a broken rule would hardly go unseen.
    for (int i = 0; i < 200; ++i)
    {
        const auto id = generateRandomIdentifier();
        ASSERT_EQ (id.length(), 11);
        EXPECT_TRUE (juce::CharacterFunctions::isLetter (id[0])) << id;
        EXPECT_TRUE (id.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")) << id;
        seen.addIfNotAlreadyThere (id);
    }
    EXPECT_EQ (seen.size(), 200);
}
