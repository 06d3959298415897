#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <map>
#include <mutex>

/**
    Process-wide named locks, shared by every online manager in the process (several plug-in
    instances in one host), so that two instances never restore a login or decide on a catalog
    refresh at the same time. Exclusive and not recursive: a thread must not lock a name it
    already holds.
*/
class ZTKeyedMutex
{
public:
    class ScopedLock
    {
    public:
        explicit ScopedLock (const juce::String& name);
        ~ScopedLock();
        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;

    private:
        juce::String name;
    };

    /** Names that currently have an entry (held or waited for); for tests. */
    static int getNumEntries();

private:
    struct Entry
    {
        std::condition_variable released;
        bool busy = false;
        int waiters = 0;
    };

    static void acquire (const juce::String& name);
    static void release (const juce::String& name);
    static std::mutex& registryMutex();
    static std::map<juce::String, Entry>& entries();
};
