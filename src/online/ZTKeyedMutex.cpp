/*
 * Gives each name a lock by keeping a busy flag and a waiter count in a shared map, guarded by one
 * registry mutex. That mutex is held only while the map is examined or changed, not while a name
 * is held.
 */
#include "online/ZTKeyedMutex.h"

std::mutex& ZTKeyedMutex::registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<juce::String, ZTKeyedMutex::Entry>& ZTKeyedMutex::entries()
{
    static std::map<juce::String, Entry> map;
    return map;
}

void ZTKeyedMutex::acquire (const juce::String& name)
{
    std::unique_lock<std::mutex> lock (registryMutex());
    auto& entry = entries()[name]; // map entries keep their address while the map changes
    ++entry.waiters;
    // Waiting lets go of the registry mutex, so other names stay usable and the holder can
    // release.
    entry.released.wait (lock, [&entry] { return ! entry.busy; });
    entry.busy = true;
    --entry.waiters;
}

void ZTKeyedMutex::release (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (registryMutex());
    auto found = entries().find (name);
    if (found == entries().end())
        return;

    found->second.busy = false;
    // A waiter still refers to this entry, so it is erased only when none remain.
    if (found->second.waiters > 0)
        found->second.released.notify_one();
    else
        entries().erase (found);
}

int ZTKeyedMutex::getNumEntries()
{
    const std::lock_guard<std::mutex> lock (registryMutex());
    return (int) entries().size();
}

ZTKeyedMutex::ScopedLock::ScopedLock (const juce::String& n) : name (n)
{
    acquire (name);
}

ZTKeyedMutex::ScopedLock::~ScopedLock()
{
    release (name);
}
