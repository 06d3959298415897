#pragma once

#include <juce_core/juce_core.h>

/**
    The process-wide log: one dated file per log instance in the folder "Zentaro" of the user's
    application-data folder, numeric levels with a minimum, and the newest lines in memory.

    Levels: 100 detail, 200 information, 300 warning, 400 error. Levels 500 and above mark broken
    internal invariants and always pass the level test.

    Threads: `log` may be called from the message thread and from worker threads; lines are
    written under the log's lock in the order they arrive, so no worker line is lost. The audio
    thread must not log: a thread that has entered a `RealtimeScope` pays only two tests and its
    lines are dropped without formatting, locking or touching the file.

    Lifetime: the log is reference counted. Every caller gets a `Ptr` that keeps the log alive for
    as long as it is held. Owners that bound the log's life (each processor instance) hold a
    `ScopedUser`; when the last user goes, the process lets go of the log, which closes once the
    last `Ptr` is released, and the next `getInstance` starts a new file. Destroying one
    processor therefore never frees the log under another.
*/
class ZTLog : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZTLog>;

    static constexpr int levelDetail = 100;
    static constexpr int levelInfo = 200;
    static constexpr int levelWarning = 300;
    static constexpr int levelError = 400;
    static constexpr int levelAlwaysWritten = 500;

    static constexpr int defaultMinimumLevel = levelWarning;
    static constexpr int lineLimit = 1000;
    static constexpr int daysToKeepOldFiles = 7;

    /** The one log of the process, created on first use. On a thread inside a `RealtimeScope`
        it takes no lock and returns a log that writes nothing. */
    static Ptr getInstance();

    /** Keeps the process-wide log open while it exists (held by each processor instance). */
    class ScopedUser
    {
    public:
        ScopedUser();
        ~ScopedUser();
        ScopedUser (const ScopedUser&) = delete;
        ScopedUser& operator= (const ScopedUser&) = delete;
    };

    /** Marks the calling thread as real-time while it exists: its log calls are dropped at once. */
    class RealtimeScope
    {
    public:
        RealtimeScope() noexcept;
        ~RealtimeScope() noexcept;
        RealtimeScope (const RealtimeScope&) = delete;
        RealtimeScope& operator= (const RealtimeScope&) = delete;

    private:
        bool wasRealtime;
    };

    ~ZTLog() override;

    /** Writes the message when its level passes the minimum (or is 500 and above). */
    void log (int level, const juce::String& message);
    void logDebug (const juce::String& message)   { log (levelDetail, message); }
    void logInfo (const juce::String& message)    { log (levelInfo, message); }
    void logWarning (const juce::String& message) { log (levelWarning, message); }
    void logError (const juce::String& message)   { log (levelError, message); }

    void setMinimumLevel (int level) noexcept     { minimumLevel.store (level); }
    int getMinimumLevel() const noexcept          { return minimumLevel.load(); }
    bool passesLevel (int level) const noexcept;

    /** Formats one line with the local time and stores it in the file and the memory list. */
    void writeLine (const juce::String& message);

    /** The newest written lines, newest first, at most `lineLimit`. */
    juce::StringArray getLines() const;

    juce::File getLogFile() const;
    juce::File getLogFolder() const               { return getLogFile().getParentDirectory(); }
    juce::String getLogFileText() const           { return getLogFile().loadFileAsString(); }

    /** The folder that holds the log files: "Zentaro" in the user's application-data folder. */
    static juce::File getDefaultLogFolder();

    /** "ZTLog_" + the number in five digits + "_" + the local time + ".log". */
    static juce::String makeLogFileName (int number, juce::Time localTime);

    /** The form of every line: "YYYY-MM-DD HH:MM:SS.mmm: message". */
    static juce::String formatLine (juce::Time localTime, const juce::String& message);

    /** A name makeLogFileName gives, with or without the " (n)" of a taken name. */
    static bool isOwnLogFileName (const juce::String& fileName);

    /** Deletes this program's log files older than `daysToKeepOldFiles` in the folder and two
        levels down; other ".log" files, and any inside a library folder, stay. */
    void deleteOldLogFiles (const juce::File& folder, juce::Time now);

private:
    struct Registry;
    enum class Kind { file, silent };

    explicit ZTLog (Kind kind);

    std::unique_ptr<juce::FileLogger> fileLogger;
    juce::StringArray lines;
    std::atomic<int> minimumLevel { defaultMinimumLevel };
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLog)
};
