#include "foundation/ZTLog.h"

#include "foundation/ZTVersionNumber.h"
#include "foundation/ZTFolders.h"

#include <mutex>
#include <regex>

// The process-wide holder of the current log. Its mutex guards creation and the user count; the
// log's own lock guards writing.
struct ZTLog::Registry
{
    std::mutex mutex;
    Ptr current;
    int users = 0;

    // Handed to real-time threads, so that asking for the log there never waits for the mutex.
    // Made with the registry, on the first use of the log, long before any audio runs.
    const Ptr silent { new ZTLog (Kind::silent) };

    static Registry& get()
    {
        static Registry registry;
        return registry;
    }
};

namespace
{
// Initial-exec keeps the flag in static thread storage even inside a plug-in loaded at run time,
// so the first test on an audio thread never makes the loader allocate that thread's storage.
#if defined(__GNUC__) || defined(__clang__)
__attribute__ ((tls_model ("initial-exec")))
#endif
thread_local bool isRealtimeThread = false;

constexpr juce::int64 millisecondsPerDay = 1000 * 86400;

/** A folder whose files belong to a library, which may ship ".log" files of its own. */
bool isLibraryFolder (const juce::File& folder)
{
    return folder.getFileName().endsWithIgnoreCase (".ztbundle") || folder.getFileName() == "Sample Libraries"
           || folder.getChildFile ("ZTLibraryInfo.xml").existsAsFile();
}

bool liesInsideLibrary (const juce::File& file, const juce::File& logFolder)
{
    for (auto folder = file.getParentDirectory(); folder.isAChildOf (logFolder); folder = folder.getParentDirectory())
        if (isLibraryFolder (folder))
            return true;
    return false;
}
} // namespace

//==============================================================================
ZTLog::Ptr ZTLog::getInstance()
{
    auto& registry = Registry::get();
    if (isRealtimeThread)
        return registry.silent;

    const std::lock_guard<std::mutex> guard (registry.mutex);

    if (registry.current == nullptr)
        registry.current = new ZTLog (Kind::file);

    return registry.current;
}

ZTLog::ScopedUser::ScopedUser()
{
    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> guard (registry.mutex);

    if (registry.current == nullptr)
        registry.current = new ZTLog (Kind::file);

    ++registry.users;
}

ZTLog::ScopedUser::~ScopedUser()
{
    auto& registry = Registry::get();
    Ptr released;
    {
        const std::lock_guard<std::mutex> guard (registry.mutex);
        if (--registry.users == 0)
            released = std::move (registry.current);
    }
    // The log closes here unless a caller still holds it; then it closes when that caller lets go.
}

ZTLog::RealtimeScope::RealtimeScope() noexcept : wasRealtime (isRealtimeThread)
{
    isRealtimeThread = true;
}

ZTLog::RealtimeScope::~RealtimeScope() noexcept
{
    isRealtimeThread = wasRealtime;
}

//==============================================================================
ZTLog::ZTLog (Kind kind)
{
    if (kind == Kind::silent)
        return;

    const auto number = juce::Random::getSystemRandom().nextInt (juce::Range<int> (1, 99999));
    const auto file = getDefaultLogFolder()
                          .getChildFile (makeLogFileName (number, juce::Time::getCurrentTime()))
                          .getNonexistentSibling();

    const auto welcome = juce::String ("Zentaro ") + ZTVersionNumber::getProgramVersion().toString();
    fileLogger = std::make_unique<juce::FileLogger> (file, welcome, -1);

    deleteOldLogFiles (file.getParentDirectory(), juce::Time::getCurrentTime());
}

ZTLog::~ZTLog()
{
    const juce::ScopedLock sl (lock);
    fileLogger.reset();
}

bool ZTLog::passesLevel (int level) const noexcept
{
    return level >= levelAlwaysWritten || level >= minimumLevel.load();
}

void ZTLog::log (int level, const juce::String& message)
{
    if (isRealtimeThread || ! passesLevel (level))
        return;

    writeLine (message);
}

void ZTLog::writeLine (const juce::String& message)
{
    // The time is taken inside the lock so that the lines of all threads stay in time order.
    const juce::ScopedLock sl (lock);
    const auto line = formatLine (juce::Time::getCurrentTime(), message);

    if (fileLogger != nullptr)
        fileLogger->logMessage (line);

    lines.insert (0, line);
    if (lines.size() > lineLimit)
        lines.removeRange (lineLimit, lines.size() - lineLimit);
}

juce::StringArray ZTLog::getLines() const
{
    const juce::ScopedLock sl (lock);
    return lines;
}

juce::File ZTLog::getLogFile() const
{
    const juce::ScopedLock sl (lock);
    return fileLogger != nullptr ? fileLogger->getLogFile() : juce::File();
}

juce::File ZTLog::getDefaultLogFolder()
{
    return getRoamingAppDataFolder().getChildFile ("Zentaro");
}

juce::String ZTLog::makeLogFileName (int number, juce::Time localTime)
{
    return "ZTLog_" + juce::String (number).paddedLeft ('0', 5) + "_"
           + localTime.formatted ("%Y-%m-%d_%H-%M-%S") + ".log";
}

juce::String ZTLog::formatLine (juce::Time localTime, const juce::String& message)
{
    return localTime.formatted ("%Y-%m-%d %H:%M:%S") + "."
           + juce::String (localTime.getMilliseconds()).paddedLeft ('0', 3) + ": " + message;
}

bool ZTLog::isOwnLogFileName (const juce::String& fileName)
{
    // The name makeLogFileName gives, or the free variant of it the file logger picks.
    static const std::regex pattern (R"(ZTLog_\d{5}_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}( \(\d+\))?\.log)");
    return std::regex_match (fileName.toStdString(), pattern);
}

void ZTLog::deleteOldLogFiles (const juce::File& folder, juce::Time now)
{
    const auto files = findFilesToDepth (folder, 2, juce::File::findFiles, "*.log");
    logDebug ("Found " + juce::String (files.size()) + " log files.");

    for (const auto& file : files)
    {
        // Only this program's own logs: the folder may hold a library folder, whose files are
        // the user's.
        if (! isOwnLogFileName (file.getFileName()) || liesInsideLibrary (file, folder))
            continue;

        const auto modified = file.exists() ? file.getLastModificationTime().toMilliseconds() : 0;
        if ((now.toMilliseconds() - modified) / millisecondsPerDay > daysToKeepOldFiles)
        {
            logDebug ("Deleting file " + file.getFullPathName());
            file.deleteFile();
        }
    }
}
