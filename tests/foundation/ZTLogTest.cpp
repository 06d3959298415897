/*
 * Checks the process-wide log through its text file, its list of recent lines in memory and the
 * names it gives its files. The fixture gives each test a private home folder; openLog() registers
 * a user and returns the log, which stays usable while a user or a held pointer remains. Tests log
 * lines and then read them back from two copies that run in opposite directions: memory has the
 * newest line first, the file has it last. Whatever the opening itself must find, such as old log
 * files, has to be in place before openLog() is called.
 */
#include "foundation/ZTLog.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace
{
/** Each test gets its own HOME and a log opened fresh inside it. */
class ZTLogTest : public ::testing::Test
{
protected:
    ZTLogTest()
    {
        // Letting go of the last user closes whatever log an earlier test left open.
        { ZTLog::ScopedUser closeEarlierLog; }
    }

    // The user is kept in the fixture, so the log stays registered until the test ends, even after
    // the returned pointer has gone.
    ZTLog::Ptr openLog()
    {
        user = std::make_unique<ZTLog::ScopedUser>();
        return ZTLog::getInstance();
    }

    // Empty lines are dropped, so the last element is the last message written.
    static juce::StringArray fileLines (const ZTLog& log)
    {
        juce::StringArray result;
        result.addLines (log.getLogFileText());
        result.removeEmptyStrings();
        return result;
    }

    // create() also makes missing parent folders. The time is set last, because creating the file
    // stamps it with the present.
    static juce::File makeOldFile (const juce::File& file, double ageInDays)
    {
        file.create();
        const auto age = juce::RelativeTime::days (ageInDays);
        file.setLastModificationTime (juce::Time::getCurrentTime() - age);
        return file;
    }

    // Declared before `user` and so destroyed after it: the log loses its user while its folder
    // still exists.
    ZTScopedTemporaryHome home;
    std::unique_ptr<ZTLog::ScopedUser> user;
};
} // namespace

TEST_F (ZTLogTest, FileIsNamedByNumberAndLocalTime)
{
    // juce::Time counts months from 0, so 4 is May and 11 is December. The number is padded to
    // five digits.
    EXPECT_EQ (ZTLog::makeLogFileName (42, juce::Time (2024, 4, 1, 13, 7, 9)),
               "ZTLog_00042_2024-05-01_13-07-09.log");
    EXPECT_EQ (ZTLog::makeLogFileName (99998, juce::Time (2025, 11, 31, 23, 59, 58)),
               "ZTLog_99998_2025-12-31_23-59-58.log");

    const auto log = openLog();
    const auto file = log->getLogFile();
    EXPECT_EQ (file.getParentDirectory(), home.getAppDataFolder().getChildFile ("Zentaro"));
    EXPECT_TRUE (std::regex_match (file.getFileName().toStdString(),
                                   std::regex (R"(ZTLog_\d{5}_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.log)")))
        << file.getFileName();
    // contains() compares whole lines, so the version must stand alone without a time stamp, and
    // this text has to follow the version the log writes.
    EXPECT_TRUE (fileLines (*log).contains ("Zentaro 1.22.0")) << log->getLogFileText();
}

TEST_F (ZTLogTest, LinesCarryTheLocalTimeWithMilliseconds)
{
    EXPECT_EQ (ZTLog::formatLine (juce::Time (2024, 4, 1, 13, 7, 9, 5), "hello"),
               "2024-05-01 13:07:09.005: hello");

    const auto log = openLog();
    log->logError ("timerCallback(): about to verify preset");

    const auto written = fileLines (*log);
    EXPECT_TRUE (std::regex_match (written[written.size() - 1].toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}: timerCallback\(\): about to verify preset)")))
        << written.joinIntoString ("\n");
    EXPECT_EQ (log->getLines()[0], written[written.size() - 1]);
}

TEST_F (ZTLogTest, LevelFilterPassesInvariantMessagesAlways)
{
    struct Case { int minimum; int level; bool written; };
    // A level passes once it equals the minimum. Levels 500 and 600 get through even a minimum of
    // 1000, which holds back 400.
    const Case cases[] = {
        { 300, 100, false }, { 300, 200, false }, { 300, 300, true }, { 300, 400, true },
        { 200, 100, false }, { 200, 200, true },  { 200, 400, true },
        { 300, 500, true },  { 300, 600, true },  { 1000, 500, true }, { 1000, 600, true },
        { 1000, 400, false },
    };

    const auto log = openLog();
    EXPECT_EQ (log->getMinimumLevel(), 300);

    for (const auto& c : cases)
    {
        log->setMinimumLevel (c.minimum);
        // Each pair of numbers occurs once in the table, so a line left by an earlier case can't
        // be mistaken for this one.
        const auto message = "minimum " + juce::String (c.minimum) + " level " + juce::String (c.level);
        log->log (c.level, message);

        const bool inMemory = log->getLines()[0].endsWith (message);
        const bool inFile = log->getLogFileText().contains (message);
        EXPECT_EQ (inMemory, c.written) << message;
        EXPECT_EQ (inFile, c.written) << message;
    }
}

TEST_F (ZTLogTest, ShorthandsUseTheirLevels)
{
    const auto log = openLog();
    log->logDebug ("detail line");
    log->logInfo ("information line");
    log->logWarning ("warning line");
    log->logError ("error line");

    const auto text = log->getLogFileText();
    EXPECT_FALSE (text.contains ("detail line"));
    EXPECT_FALSE (text.contains ("information line"));
    EXPECT_TRUE (text.contains ("warning line"));
    EXPECT_TRUE (text.contains ("error line"));

    // The default minimum of 300 held back the first information line; at 200 the next one passes.
    log->setMinimumLevel (200);
    log->logInfo ("second information line");
    EXPECT_TRUE (log->getLogFileText().contains ("second information line"));
}

TEST_F (ZTLogTest, WorkerThreadLinesAreWrittenInOrder)
{
    const auto log = openLog();
    constexpr int linesPerThread = 200;

    auto logSequence = [&] (juce::String name)
    {
        for (int i = 0; i < linesPerThread; ++i)
            ZTLog::getInstance()->logError (name + " " + juce::String (i));
    };
    std::thread loader (logSequence, juce::String ("loader"));
    std::thread database (logSequence, juce::String ("database"));
    loader.join();
    database.join();

    // Every line reached the file, and each thread's lines kept their order.
    for (const auto* name : { "loader", "database" })
    {
        int expected = 0;
        for (const auto& line : fileLines (*log))
        {
            // In "13:07:09.005: loader 17" the colons of the clock have no space behind them, so
            // the first ": " ends the time stamp and the next word is the thread's name. Lines of
            // the other thread may lie between and are skipped.
            if (line.fromFirstOccurrenceOf (": ", false, false).upToFirstOccurrenceOf (" ", false, false) == name)
            {
                EXPECT_EQ (line.fromLastOccurrenceOf (" ", false, false).getIntValue(), expected++) << line;
            }
        }
        // The order check alone would miss lines lost at the end; the count finds them.
        EXPECT_EQ (expected, linesPerThread) << name;
    }
}

TEST_F (ZTLogTest, RealtimeThreadLinesAreDropped)
{
    const auto log = openLog();
    {
        ZTLog::RealtimeScope audioThread;
        log->logError ("from the audio callback");
        ZTLog::getInstance()->logError ("through the process-wide log");
        // Inside the scope getInstance() gives something other than the open log; once the scope
        // ends it gives the same log again.
        EXPECT_NE (ZTLog::getInstance(), log) << "no lock is taken to find the log";
    }
    log->logError ("after the audio callback");

    const auto text = log->getLogFileText();
    EXPECT_FALSE (text.contains ("from the audio callback"));
    EXPECT_FALSE (text.contains ("through the process-wide log"));
    EXPECT_EQ (ZTLog::getInstance(), log);
    EXPECT_TRUE (text.contains ("after the audio callback"));
}

TEST_F (ZTLogTest, MemoryKeepsTheNewestLinesFileKeepsAll)
{
    const auto log = openLog();
    for (int i = 1; i <= ZTLog::lineLimit + 1; ++i)
        log->logError ("line " + juce::String (i));

    const auto lines = log->getLines();
    ASSERT_EQ (lines.size(), ZTLog::lineLimit);
    EXPECT_TRUE (lines[0].endsWith (": line 1001"));
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (": line 2"));

    const auto written = fileLines (*log);
    EXPECT_TRUE (written[written.size() - 1].endsWith (": line 1001"));
    EXPECT_TRUE (written[written.size() - 1001].endsWith (": line 1"));
}

TEST_F (ZTLogTest, OpeningDeletesItsOwnLogFilesOlderThanAWeekTwoLevelsDown)
{
    const auto folder = home.getAppDataFolder().getChildFile ("Zentaro");
    struct Case { const char* path; double ageInDays; bool kept; };
    // The first five rows fix age and depth: 8 days goes, 6 stays, one/two is searched and
    // one/two/three is not. The log in Installed stays because ZTLibraryInfo.xml beside it marks
    // the folder as a library, though its name and age would otherwise qualify it.
    const Case cases[] = {
        { "ZTLog_00001_2024-05-01_13-07-09.log", 8.0, false },
        { "ZTLog_00002_2024-05-01_13-07-09.log", 6.0, true },
        { "one/ZTLog_00003_2024-05-01_13-07-09.log", 8.0, false },
        { "one/two/ZTLog_00004_2024-05-01_13-07-09 (2).log", 30.0, false },
        { "one/two/three/ZTLog_00005_2024-05-01_13-07-09.log", 30.0, true },
        { "one/ZTLog_00006_2024-05-01_13-07-09.txt", 30.0, true },
        { ".hidden/ZTLog_00007_2024-05-01_13-07-09.log", 30.0, true },
        // Only the program's own logs go: other ".log" files, and any inside a library, stay.
        { "old.log", 30.0, true },
        { "one/ZTLog_1_2024-05-01.log", 30.0, true },
        { "Sample Libraries/Strings/ZTLog_00008_2024-05-01_13-07-09.log", 30.0, true },
        { "Piano.ztbundle/ZTLog_00009_2024-05-01_13-07-09.log", 30.0, true },
        { "Installed/ZTLibraryInfo.xml", 30.0, true },
        { "Installed/ZTLog_00010_2024-05-01_13-07-09.log", 30.0, true },
        { "Sample Libraries/Lib/render.log", 30.0, true },
    };
    // The files must exist before openLog(), since the clean-up runs as the log opens.
    for (const auto& c : cases)
        makeOldFile (folder.getChildFile (c.path), c.ageInDays);

    const auto log = openLog();

    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.path).existsAsFile(), c.kept) << c.path;
    EXPECT_TRUE (log->getLogFile().existsAsFile());
}

TEST_F (ZTLogTest, ClosingOneUserKeepsTheLogForTheOthers)
{
    // Neither goes through the fixture's user, so the log's lifetime rests on these two alone.
    auto first = std::make_unique<ZTLog::ScopedUser>();
    auto second = std::make_unique<ZTLog::ScopedUser>();
    const auto fileOfBoth = ZTLog::getInstance()->getLogFile();

    first.reset();
    ZTLog::getInstance()->logError ("still open for the second instance");
    EXPECT_EQ (ZTLog::getInstance()->getLogFile(), fileOfBoth);
    EXPECT_TRUE (fileOfBoth.loadFileAsString().contains ("still open for the second instance"));

    // A caller in the middle of logging keeps the log alive past the last user.
    auto heldByCaller = ZTLog::getInstance();
    second.reset();
    heldByCaller->logError ("written by a caller that still holds the log");
    EXPECT_TRUE (fileOfBoth.loadFileAsString().contains ("written by a caller that still holds the log"));
    heldByCaller = nullptr;

    // Once every user has gone, the next use starts a new file.
    juce::Thread::sleep (1100); // file names carry the second, so let one pass
    // This local hides the fixture's member of the same name: it is the log, while the registered
    // user sits in the member that openLog() sets.
    const auto user = openLog();
    EXPECT_NE (user->getLogFile(), fileOfBoth);
}
