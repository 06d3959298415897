// The database object: who hears about changes and on which thread, how errors are reported,
// several objects on one file, and what destruction does to work still under way.

#include "ZTDatabaseTestSupport.h"

#include "support/ZTScopedTemporaryHome.h"

#include <juce_events/juce_events.h>

#include "support/ZTMessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // Runs the message loop in slices of 5 ms and asks `done` between them, so it has to be called
    // on the message thread. The answer comes from asking `done` once more: a condition met during
    // the last slice still counts, even if the time is up.
    bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds = ZTHungAfterMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (! done() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return done();
    }

    void pumpMessagesFor (int milliseconds)
    {
        // The condition is never met, so the loop runs for the whole time given.
        pumpMessagesUntil ([] { return false; }, milliseconds);
    }

    // Writes each call into a journal shared with other listeners, which makes the order of calls
    // across listeners visible. The journal is held by reference and must outlive the listener.
    struct RecordingListener : public ZTDatabase::Listener
    {
        RecordingListener (juce::String nameToUse, std::vector<juce::String>& journalToUse)
            : name (std::move (nameToUse)), journal (journalToUse) {}

        void rowAdded (int key) override
        {
            record ("rowAdded " + juce::String (key));
            // The hook runs after the entry is written, so the call stays in the journal even when
            // the hook removes this listener.
            if (onRowAdded)
                onRowAdded();
        }

        void favoritesChanged() override  { record ("favoritesChanged"); }

        void record (const juce::String& what)
        {
            // Once false it stays false: a single call from another thread is enough to fail a
            // later check.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            journal.push_back (name + " " + what);
        }

        juce::String name;
        std::vector<juce::String>& journal;
        std::function<void()> onRowAdded;
        bool onMessageThread = true;
    };

    // The members are built from top to bottom, so the temporary home and the owner exist before
    // the database and are destroyed after it.
    struct DatabaseObjectTest : public ::testing::Test
    {
        ZTScopedTemporaryHome home;
        ZTTestDatabaseOwner owner;
        std::unique_ptr<ZTDatabase> database = std::make_unique<ZTDatabase> (&owner);
        std::vector<juce::String> journal;
        RecordingListener first { "first", journal }, second { "second", journal }, third { "third", journal };

        void registerAll()
        {
            database->addListener (&first);
            database->addListener (&second);
            database->addListener (&third);
            database->addListener (&first); // already there: not added twice
        }

        // Tests that destroy the database themselves leave the pointer null, and there is then
        // nothing to unregister from. One test also calls this by hand before the framework does.
        void TearDown() override
        {
            if (database != nullptr)
                for (auto* l : { &first, &second, &third })
                    database->removeListener (l);
        }
    };
}

TEST_F (DatabaseObjectTest, ChangesOnTheMessageThreadAreHeardAtOnceInRegistrationOrder)
{
    registerAll();

    database->notifyRowAdded (7);
    database->notifyFavoritesChanged();

    // No message loop has run by now, so these calls were made inside the two notify functions.
    // The first change reaches all three listeners before the second begins.
    EXPECT_EQ (journal, (std::vector<juce::String> { "first rowAdded 7", "second rowAdded 7", "third rowAdded 7",
                                                     "first favoritesChanged", "second favoritesChanged", "third favoritesChanged" }));
}

TEST_F (DatabaseObjectTest, ChangesOnOtherThreadsArePostedToTheMessageThread)
{
    registerAll();

    std::thread worker ([this]
    {
        database->notifyRowAdded (12);
        database->notifyFavoritesChanged();
    });
    worker.join();

    // The worker has ended, but this thread has not pumped any messages yet, so the posted calls
    // are still waiting.
    EXPECT_TRUE (journal.empty()) << "nothing is called on the worker thread";
    // Two changes for three listeners make six entries.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return journal.size() == 6; }));

    EXPECT_EQ (journal.front(), "first rowAdded 12");
    EXPECT_EQ (journal.back(), "third favoritesChanged");
    EXPECT_TRUE (first.onMessageThread && second.onMessageThread && third.onMessageThread);
}

// The first listener's hook removes itself and the third while change 1 is being delivered. The
// second is still called for change 1, and it alone hears change 2, which gives three entries.
TEST_F (DatabaseObjectTest, ListenersRemovedDuringACallAreNotCalledAgainInIt)
{
    registerAll();
    first.onRowAdded = [this]
    {
        database->removeListener (&first);   // itself
        database->removeListener (&third);   // one that has not been called yet
    };

    database->notifyRowAdded (1);
    database->notifyRowAdded (2);

    EXPECT_EQ (journal, (std::vector<juce::String> { "first rowAdded 1", "second rowAdded 1", "second rowAdded 2" }));
}

TEST_F (DatabaseObjectTest, AFailingQueryLogsOneWarningAndTheNextQueryWorks)
{
    ASSERT_TRUE (database->addOrUpdateTempDirectory ("/tmp/Zentaro/temp_a"));
    // Renaming the table makes the query fail while its row survives, so the same lookup can
    // succeed once the name is restored.
    runSql (ZTDatabase::getDatabaseFile(), "ALTER TABLE temp_directories RENAME TO moved_away");

    const ZTLogWatch log;
    EXPECT_EQ (database->getTempDirectoryByPath ("/tmp/Zentaro/temp_a").tempDirectoryId, -1);
    // The log is compared with a list made of its own first line, which is equal only if there is
    // exactly one line.
    EXPECT_EQ (log.getNewLines(), juce::StringArray (log.getNewLines()[0]));
    EXPECT_TRUE (log.getNewLines()[0].endsWith ("SQLite error: no such table: temp_directories")) << log.getNewLines()[0];

    runSql (ZTDatabase::getDatabaseFile(), "ALTER TABLE moved_away RENAME TO temp_directories");
    EXPECT_EQ (database->getTempDirectoryByPath ("/tmp/Zentaro/temp_a").path, "/tmp/Zentaro/temp_a");
    EXPECT_EQ (log.getNewLines().size(), 1);
}

TEST_F (DatabaseObjectTest, TwoObjectsOnOneFileLoseNoWrite)
{
    // Two program instances: each writes while the other reads.
    ZTDatabase other (&owner);
    const ZTLogWatch log;
    constexpr int rowsEach = 500;

    // Failures are counted in an atomic that both threads share, and are checked after the threads
    // have been joined.
    auto writeAndRead = [] (ZTDatabase& db, const juce::String& prefix, std::atomic<int>& failures)
    {
        for (int i = 0; i < rowsEach; ++i)
        {
            if (! db.addOrUpdateTempDirectory (prefix + juce::String (i)))
                ++failures;

            if (i % 10 == 0)
                db.getAllTempDirectories();
        }
    };

    std::atomic<int> failures { 0 };
    std::thread a ([&] { writeAndRead (*database, "/tmp/a/temp_", failures); });
    std::thread b ([&] { writeAndRead (other, "/tmp/b/temp_", failures); });
    a.join();
    b.join();

    EXPECT_EQ (failures.load(), 0);
    // The two prefixes differ, so no path is written twice and 2 * 500 = 1000 rows must be there.
    EXPECT_EQ (database->getAllTempDirectories().size(), 2 * rowsEach);
    EXPECT_EQ (log.countLinesContaining ("SQLite error"), 0) << log.getNewLines().joinIntoString ("\n");
}

TEST_F (DatabaseObjectTest, DestructionDropsQueuedJobsAndStopsTheRunningOne)
{
    std::atomic<bool> started { false }, finished { false }, queuedRan { false };
    // The job needs the plain pointer: unique_ptr::reset clears the member before it deletes the
    // object, so `database` would already be null while the job is still asking about the
    // shutdown.
    auto* db = database.get();

    database->addTask ([&, db]
    {
        started = true;

        while (! db->isShuttingDown())
            juce::Thread::sleep (1);

        finished = true;
    });

    // These stay queued only because the first job holds the worker. If jobs ran side by side,
    // `queuedRan` would become true.
    for (int i = 0; i < 3; ++i)
        database->addTask ([&] { queuedRan = true; });

    // Without this wait the database could go before the first job has begun. That job would then
    // be dropped like the queued ones and `finished` would stay false.
    while (! started)
        juce::Thread::sleep (1);

    const auto before = juce::Time::getMillisecondCounter();
    database.reset();

    // The flag is set after the job's loop, so it shows that the destructor waited for the job. It
    // has to, since the jobs refer to local variables of this test.
    EXPECT_TRUE (finished);
    EXPECT_FALSE (queuedRan);
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u) << "the running job stops at its next step";
}

TEST_F (DatabaseObjectTest, NotificationsArrivingAfterDestructionDoNothing)
{
    registerAll();

    std::thread worker ([this] { database->notifyRowAdded (3); database->notifyFavoritesChanged(); });
    // Both changes are now posted but not delivered, because no messages have been pumped since.
    worker.join();

    TearDown();
    database->addListener (&first); // still registered when the database goes
    database.reset();

    // The waiting messages are handled here, after their database has gone, and must not reach the
    // listener that was still registered.
    pumpMessagesFor (50);
    EXPECT_TRUE (journal.empty());
}
