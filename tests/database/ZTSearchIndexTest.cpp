// The search index of the library folder: its two generations, what a walk of the folder puts
// into it, searching it, stepping through presets, and rebuilding it on the worker thread.

#include "ZTDatabaseTestSupport.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    using Kind = int;

    // Returns the file so that a call can be chained, as with replaceWithText below. A file that
    // already exists keeps its content, because File::create leaves it as it is.
    juce::File touch (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.create();
        return file;
    }

    // The members build on one another in the order they are declared: the temporary home, the
    // library folder inside it, the owner that is given this folder, and the database that is
    // given the owner. Reordering them would initialise one from another that does not exist yet.
    struct SearchIndexTest : public ::testing::Test
    {
        ZTScopedTemporaryHome home;
        juce::File root = home.getHome().getChildFile ("Sample Libraries");
        ZTTestDatabaseOwner owner { root };
        // Declared last, so it is destroyed before the owner whose address it holds. The pointer
        // also lets a test destroy the database early and open a new one on the same file.
        std::unique_ptr<ZTDatabase> database = std::make_unique<ZTDatabase> (&owner);

        SearchIndexTest() { root.createDirectory(); }

        juce::File inRoot (const juce::String& relative) const { return root.getChildFile (relative); }

        /** Runs a rebuild and waits on the message thread until it has switched generations. */
        void rebuild()
        {
            // Has to be read before the rebuild is started. A quick rebuild could otherwise have
            // switched already, and the loop would wait for a second change that never comes.
            const auto before = database->getCurrentSearchIndex();
            database->rebuildSearchIndex();
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ZTHungAfterMs;

            // Dispatches messages in slices of 5 ms instead of sleeping, so that whatever the
            // rebuild posts to the message thread is delivered while the test waits.
            while (database->getCurrentSearchIndex() == before && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            // A fatal failure leaves this method but not the test that called it, which goes on
            // with its own checks.
            ASSERT_NE (database->getCurrentSearchIndex(), before) << "the rebuild did not finish";
        }

        /** Every live entry as "kind name relative/path". */
        std::vector<std::string> liveEntries()
        {
            std::vector<std::string> entries;

            // An empty search text matches every name, so each kind returns all its entries below
            // the library folder: 0 for folders, 1 for libraries and 2 for presets. The paths are
            // made relative because the temporary home differs from run to run.
            for (auto kind : { 0, 1, 2 })
                for (auto& row : database->searchIndex ({}, kind, root.getFullPathName()))
                    entries.push_back (std::to_string (kind) + " " + row.name + " "
                                       + juce::File (juce::String::fromUTF8 (row.path.c_str())).getRelativePathFrom (root).toStdString());

            // Sorting the finished lines makes the expected lists independent of the order the
            // index returns. Kind comes first, then name, so "1 Grand Keys" precedes "1
            // Keys-inside".
            std::sort (entries.begin(), entries.end());
            return entries;
        }
    };
}

TEST_F (SearchIndexTest, GenerationsAlternate)
{
    const auto file = ZTDatabase::getDatabaseFile();
    // Must run before the generation is first asked for: that call is what stores the
    // "current_index" row checked below.
    EXPECT_EQ (querySqlValue (file, "SELECT count(*) FROM settings"), "0");

    EXPECT_EQ (database->getCurrentSearchIndex(), 1);
    EXPECT_EQ (querySql (file, "SELECT name, value FROM settings"), (std::vector<std::vector<std::string>> { { "current_index", "1" } }));

    touch (inRoot ("A.ztpreset"));
    rebuild();
    EXPECT_EQ (database->getCurrentSearchIndex(), 2);
    // The DISTINCT list would read "1,2" in some order if entries of the former generation were
    // still there. A lone "2" shows that the rebuild left just the generation it filled.
    EXPECT_EQ (querySqlValue (file, "SELECT group_concat(DISTINCT search_index) FROM search_index"), "2");

    rebuild();
    EXPECT_EQ (database->getCurrentSearchIndex(), 1);
    // One preset gives one entry, so the library folder itself gets none, and filling generation 1
    // again has not doubled anything.
    EXPECT_EQ (querySqlValue (file, "SELECT count(*) FROM search_index WHERE search_index = 1"), "1");
    EXPECT_EQ (querySqlValue (file, "SELECT value FROM settings"), "1");

    // None of these values names a generation that can be live. The entry of generation 1 is still
    // in the table each time, so finding nothing shows that a search goes by the setting in the
    // file and not by a remembered number. The next rebuild then starts over with generation 1.
    for (auto* stored : { "0", "x7", "3" })
    {
        // Needs no WHERE, as "current_index" is the one row of the table.
        runSql (file, std::string ("UPDATE settings SET value = '") + stored + "'");
        EXPECT_EQ (database->searchIndex ({}, 2, {}).size(), 0) << "no such generation yet: " << stored;
        rebuild();
        EXPECT_EQ (database->getCurrentSearchIndex(), 1) << "after " << stored;
        // Still one entry, although generation 1 was already filled before this rebuild: its old
        // content is replaced, not added to.
        EXPECT_EQ (database->searchIndex ({}, 2, {}).size(), 1);
    }
}

TEST_F (SearchIndexTest, AWalkIndexesFoldersLibrariesAndPresets)
{
    // A folder with this extension is a library without needing an info file, and its entry is
    // named without the extension.
    touch (inRoot ("Pads.ztbundle/Warm.ztpreset"));
    touch (inRoot ("Pads.ztbundle/readme.txt"));
    // The info file makes a plain folder a library too, and its name attribute, not the folder's
    // name, goes into the index.
    touch (inRoot ("Keys/ZTLibraryInfo.xml")).replaceWithText (R"(<ZentaroLibraryInfo name="Grand Keys"/>)");
    // Folders inside a library get no entries of their own, but the walk still goes through them
    // to find the preset.
    touch (inRoot ("Keys/Deep/Deeper/Deepest/Soft.ztpreset"));
    // The capitals show that the extension is matched regardless of letter case.
    touch (inRoot ("Loose/Bright.ZTPRESET"));
    touch (inRoot ("Loose/notes.txt"));
    // A folder whose name starts with a point is passed over with its content, so neither it nor
    // Secret appears below.
    touch (inRoot (".hidden/Secret.ztpreset"));
    // A library within an ordinary folder: Loose keeps its folder entry, and the bundle gets a
    // library entry beside it.
    touch (inRoot ("Loose/Keys-inside.ztbundle/Nested.ztpreset"));

    rebuild();

    EXPECT_EQ (liveEntries(), (std::vector<std::string> {
                                  "0 Loose Loose",
                                  "1 Grand Keys Keys",
                                  "1 Keys-inside Loose/Keys-inside.ztbundle",
                                  "1 Pads Pads.ztbundle",
                                  "2 Bright Loose/Bright.ZTPRESET",
                                  "2 Nested Loose/Keys-inside.ztbundle/Nested.ztpreset",
                                  "2 Soft Keys/Deep/Deeper/Deepest/Soft.ztpreset",
                                  "2 Warm Pads.ztbundle/Warm.ztpreset" }));

    // The walk registered the libraries and their presets.
    const auto keys = database->getSampleLibraryByFileUrl (juce::URL (inRoot ("Keys")));
    EXPECT_EQ (keys.name, "Grand Keys");
    const auto soft = database->getPresetByFileUrl (juce::URL (inRoot ("Keys/Deep/Deeper/Deepest/Soft.ztpreset")));
    // The preset lies three folders below Keys and still belongs to that library.
    EXPECT_EQ (soft.sampleLibraryId, keys.sampleLibraryId);
    // A preset that lies in no library is registered with -1 as its library id.
    EXPECT_EQ (database->getPresetByFileUrl (juce::URL (inRoot ("Loose/Bright.ZTPRESET"))).sampleLibraryId, -1);
    EXPECT_TRUE ((inRoot ("Pads.ztbundle/ZTLibraryInfo.xml")).existsAsFile()) << "registering writes the info file";
}

TEST_F (SearchIndexTest, AWalkEntersTenLevelsBelowTheLibraryFolder)
{
    auto folder = root;
    // Builds a single chain L1/L2/.../L12 with one preset in each folder, so the number in a name
    // is its depth.
    for (int level = 1; level <= 12; ++level)
    {
        folder = folder.getChildFile ("L" + juce::String (level));
        touch (folder.getChildFile ("P" + juce::String (level) + ".ztpreset"));
    }

    rebuild();

    // A folder gets its entry while its parent is read, its content when it is entered itself.
    // Reading L10 therefore yields P10 and the entry of L11, but P11 and L12 lie in L11, which is
    // not entered: 11 folders and 10 presets.
    auto entries = database->searchIndex ({}, ZTDatabase::folderKind, {});
    EXPECT_EQ (entries.size(), 11) << "folders down to level 11 get their entries";
    EXPECT_EQ (database->searchIndex ({}, ZTDatabase::presetKind, {}).size(), 10)
        << "the presets of levels 1 to 10: a folder at level 11 is not entered";
    EXPECT_EQ (database->searchIndex ("P10", ZTDatabase::presetKind, {}).size(), 1);
    EXPECT_EQ (database->searchIndex ("P11", ZTDatabase::presetKind, {}).size(), 0);
}

TEST_F (SearchIndexTest, SearchesMatchNamesWithinAFolder)
{
    const auto live = database->getCurrentSearchIndex();
    const auto in = root.getFullPathName();

    // These entries have no files behind them: addToSearchIndex takes path and name as given, so
    // the searches can be tested without a walk.
    for (auto* name : { "Pads", "Soft PAD", "Strings", "aXb", "a_b" })
        database->addToSearchIndex (live, in + "/Lib/" + name, name, 1);
    // Same kind and a matching name, but outside the library folder, to show that the folder
    // argument restricts the search.
    database->addToSearchIndex (live, home.getHome().getFullPathName() + "/Elsewhere/Pad", "Pad", 1);
    // Goes into the generation that is not live, so no count below may include it.
    database->addToSearchIndex (live == 1 ? 2 : 1, in + "/Lib/Pad old", "Pad old", 1);

    // Keeps the order of the rows, so the comparisons below check how results are sorted as well
    // as what is found.
    auto names = [] (const juce::Array<ZTDatabase::SearchIndexRow>& rows)
    {
        std::vector<std::string> n;
        for (auto& r : rows)
            n.push_back (r.name);
        return n;
    };

    // The text may stand anywhere in a name and in any letter case, so "pad" finds both "Pads" and
    // "Soft PAD".
    EXPECT_EQ (names (database->searchIndex ("pad", 1, in)), (std::vector<std::string> { "Pads", "Soft PAD" }));
    // The underscore acts as the LIKE wildcard for one character, so "a_b" finds "aXb" too. The
    // order fits a sort that ignores letter case: the underscore comes before a small x, whereas
    // by plain bytes the capital X would come first.
    EXPECT_EQ (names (database->searchIndex ("a_b", 1, in)), (std::vector<std::string> { "a_b", "aXb" }));
    // Pads, Soft PAD and the Pad outside the library folder; "Pad old" stays out because its
    // generation is not live.
    EXPECT_EQ (database->searchIndex ("pad", 1, {}).size(), 3) << "an empty folder matches every path";
    EXPECT_EQ (database->searchIndex ({}, 1, in).size(), 5);
    EXPECT_EQ (database->searchIndex ("pad", 0, in).size(), 0) << "another kind";
}

TEST_F (SearchIndexTest, PresetStepsFollowTheByteOrderOfPaths)
{
    const auto live = database->getCurrentSearchIndex();
    // Added out of order and all with the same name, so that neither the order of insertion nor
    // the name can produce the expected steps.
    for (auto* path : { "/L/b.ztpreset", "/L/A.ztpreset", "/L/a.ztpreset" })
        database->addToSearchIndex (live, path, "p", ZTDatabase::presetKind);
    // By bytes this folder falls between A.ztpreset and a.ztpreset, so the step from one to the
    // other has to pass over it.
    database->addToSearchIndex (live, "/L/B", "folder", ZTDatabase::folderKind);

    EXPECT_EQ (database->getNextPresetPath ("/L/A.ztpreset"), "/L/a.ztpreset") << "capitals come first";
    EXPECT_EQ (database->getNextPresetPath ("/L/a.ztpreset"), "/L/b.ztpreset");
    EXPECT_EQ (database->getNextPresetPath ("/L/b.ztpreset"), "") << "no wrap-around";
    // The starting path is only compared, not looked up. "/L/AA" sorts after "/L/A.ztpreset",
    // since the point comes before the letter A, and before "/L/a.ztpreset".
    EXPECT_EQ (database->getNextPresetPath ("/L/AA"), "/L/a.ztpreset") << "a path that is not indexed";
    EXPECT_EQ (database->getPreviousPresetPath ("/L/A.ztpreset"), "");
    EXPECT_EQ (database->getPreviousPresetPath ("/L/b.ztpreset"), "/L/a.ztpreset");
}

TEST_F (SearchIndexTest, ReindexingReplacesOneEntry)
{
    // The file has to exist, because reindexing the folder further down reads its content from
    // disk.
    touch (inRoot ("Folder/One.ztpreset"));
    const auto preset = (inRoot ("Folder/One.ztpreset")).getFullPathName();
    const auto folder = (inRoot ("Folder")).getFullPathName();

    database->reindexPath (preset, "One", ZTDatabase::presetKind);
    database->reindexPath (preset, "One", ZTDatabase::presetKind);
    EXPECT_EQ (database->searchIndex ("One", ZTDatabase::presetKind, {}).size(), 1);

    database->reindexPath (folder, "Folder", ZTDatabase::folderKind);
    database->reindexPath (folder, "Folder", ZTDatabase::folderKind);
    EXPECT_EQ (database->searchIndex ("Folder", ZTDatabase::folderKind, {}).size(), 1);
    // Counts one entry from the preset's own reindexing and one more from each of the two passes
    // over the folder: 1 + 1 + 1 = 3. Just the entry of the given path is replaced.
    EXPECT_EQ (database->searchIndex ("One", ZTDatabase::presetKind, {}).size(), 3)
        << "the folder's content is added again beside the old entries";
}

TEST_F (SearchIndexTest, RowsOfARebuildAreAnnouncedOnTheMessageThread)
{
    struct Listener : public ZTDatabase::Listener
    {
        void rowAdded (int key) override
        {
            keys.push_back (key);
            // Once false, the flag stays false, so a single call on another thread is not covered
            // up by later ones.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        std::vector<int> keys;
        // Starts as true and would stay so without any call, which is why the number of keys is
        // checked as well.
        bool onMessageThread = true;
    } listener;

    touch (inRoot ("Pads.ztbundle/Warm.ztpreset"));
    database->addListener (&listener);
    rebuild();
    // The generation may have switched while announcements are still queued for the message
    // thread; this gives them time to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The listener lives on the stack of the test while the database belongs to the fixture and
    // outlives it, so it must be taken off before the test returns.
    database->removeListener (&listener);

    EXPECT_EQ (listener.keys.size(), 2u) << "one library row and one preset row";
    EXPECT_TRUE (listener.onMessageThread);
}

TEST_F (SearchIndexTest, RebuildsRunOneAfterAnother)
{
    touch (inRoot ("A.ztpreset"));
    EXPECT_EQ (database->getCurrentSearchIndex(), 1);

    std::atomic<bool> allRan { false };
    for (int i = 0; i < 3; ++i)
        database->rebuildSearchIndex();
    // The flag is captured by reference. The loop below keeps the test from returning before the
    // task has set it.
    database->addTask ([&] { allRan = true; }); // runs after the three

    // Sleeps without dispatching messages, so the rebuilds have to switch generations without help
    // from the message thread.
    while (! allRan)
        juce::Thread::sleep (1);

    EXPECT_EQ (database->getCurrentSearchIndex(), 2) << "1 -> 2 -> 1 -> 2: the third filled generation 2";
    EXPECT_EQ (database->searchIndex ({}, ZTDatabase::presetKind, {}).size(), 1);
}

TEST_F (SearchIndexTest, ScansDuringARebuildLandInTheGenerationItLeavesLive)
{
    for (int i = 0; i < 300; ++i)
        touch (inRoot ("Many/P" + juce::String (i) + ".ztpreset"));

    // Lies outside the library folder, so the rebuild cannot find Fresh by itself; its entry has
    // to come from the scan.
    const auto installed = home.getHome().getChildFile ("Installed");
    touch (installed.getChildFile ("Fresh.ztpreset"));

    database->rebuildSearchIndex();
    // Waits until the rebuild is under way, which the first registered preset shows. The search
    // covers the case that the rebuild is already done and its generation live.
    while (database->searchIndex ({}, ZTDatabase::presetKind, {}).isEmpty() && querySqlValue (ZTDatabase::getDatabaseFile(), "SELECT count(*) FROM presets") == "0")
        juce::Thread::sleep (1);

    database->scanFolderIntoCurrentSearchIndex (installed, {});

    // Read right after the scan returns, without any further waiting: the scan does not come back
    // before the rebuild has switched.
    EXPECT_EQ (database->getCurrentSearchIndex(), 2) << "the scan waited for the rebuild";
    // An entry written to generation 1 would have dropped out of searches with the switch, so
    // finding it means the scan wrote to generation 2.
    EXPECT_EQ (database->searchIndex ("Fresh", ZTDatabase::presetKind, {}).size(), 1);
    EXPECT_EQ (database->searchIndex ({}, ZTDatabase::presetKind, root.getFullPathName()).size(), 300);
}

TEST_F (SearchIndexTest, DestructionCutsARebuildShort)
{
    // Spreads 2000 presets over 50 libraries, 40 in each. A finished walk would leave 2050
    // entries, the figure that the check after the destruction is measured against.
    for (int i = 0; i < 2000; ++i)
        touch (inRoot ("Lib" + juce::String (i % 50) + ".ztbundle/P" + juce::String (i) + ".ztpreset"));

    database->rebuildSearchIndex();
    database->rebuildSearchIndex(); // queued behind the first, dropped unrun

    const auto file = ZTDatabase::getDatabaseFile();
    // Makes sure that the destruction meets a walk in progress. The count is read from the file,
    // so it leaves zero once the walk has committed its first entries.
    while (querySqlValue (file, "SELECT count(*) FROM search_index") == "0")
        juce::Thread::sleep (1);

    // Whether the walk was cut short shows in what it left behind; the time only separates
    // returning from waiting for the whole walk on a machine of any speed.
    const auto before = juce::Time::getMillisecondCounter();
    database.reset();
    const auto took = juce::Time::getMillisecondCounter() - before;

    EXPECT_LT (took, (juce::uint32) ZTHungAfterMs);
    EXPECT_EQ (querySqlValue (file, "SELECT value FROM settings WHERE name = 'current_index'"), "1")
        << "the unfinished generation never became live";
    EXPECT_LT (std::stoi (querySqlValue (file, "SELECT count(*) FROM search_index")), 2050);

    // The file is free again: a new instance opens and rebuilds it.
    database = std::make_unique<ZTDatabase> (&owner);
    rebuild();
    // Exactly 2000 shows that entries left by the interrupted rebuild are not counted along with
    // the new ones.
    EXPECT_EQ (database->searchIndex ({}, ZTDatabase::presetKind, {}).size(), 2000);
}

TEST_F (SearchIndexTest, AnotherInstanceWritesWhileARebuildRuns)
{
    for (int i = 0; i < 2000; ++i)
        touch (inRoot ("Lib" + juce::String (i % 50) + ".ztbundle/P" + juce::String (i) + ".ztpreset"));

    ZTDatabase other (&owner); // a second plug-in instance on the same file
    // Starts before the rebuild, so errors logged during it are counted, whichever of the two
    // instances reports them.
    const ZTLogWatch log;
    const auto file = ZTDatabase::getDatabaseFile();

    database->rebuildSearchIndex();
    while (querySqlValue (file, "SELECT count(*) FROM search_index") == "0")
        juce::Thread::sleep (1);

    // How long such a write waits is a figure for the benchmark; here no write may be lost.
    int written = 0;

    // Twenty writes with pauses of 10 ms take at least 200 ms, which spreads them over different
    // moments of the rebuild instead of testing one.
    for (int i = 0; i < 20; ++i)
    {
        written += other.addOrUpdateTempDirectory ("/tmp/Zentaro/temp_" + juce::String (i)) ? 1 : 0;
        juce::Thread::sleep (10); // the user's next click
    }

    EXPECT_EQ (written, 20);
    // A write that met a lock and failed could also show up as a logged error, on the side of the
    // rebuild as well as in the other instance.
    EXPECT_EQ (log.countLinesContaining ("SQLite error"), 0) << log.getNewLines().joinIntoString ("\n");
}
