/*
 * Keeps one list of function pointers behind a mutex; releaseAll copies the list under the lock
 * and calls the copy once the lock is released.
 */
#include "ZTProcessWideResources.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ZTProcessWideResources
{
namespace
{
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Release>& registry()
{
    static std::vector<Release> releases;
    return releases;
}
} // namespace

void registerRelease (Release release)
{
    if (release == nullptr)
        return;
    const std::lock_guard<std::mutex> lock (registryLock());
    auto& releases = registry();
    if (std::find (releases.begin(), releases.end(), release) == releases.end())
        releases.push_back (release);
}

void releaseAll()
{
    // Calling from a copy lets a release function call registerRelease without deadlocking on the
    // non-recursive mutex.
    std::vector<Release> toCall;
    {
        const std::lock_guard<std::mutex> lock (registryLock());
        toCall = registry();
    }
    for (auto release : toCall)
        release();
}
} // namespace ZTProcessWideResources
