#include "foundation/ZTRenderEpoch.h"

#include <algorithm>
#include <thread>

ZTRenderEpoch::~ZTRenderEpoch()
{
    // The owner stops the audio thread before it destroys the instance.
    std::lock_guard<std::mutex> lock (retiredLock);
    retired.clear();
}

bool ZTRenderEpoch::isSafeToFree (std::uint64_t epochAtRetire, std::uint64_t now) const noexcept
{
    // Retired between blocks: the next block already sees the replacement. Retired during a
    // block: safe once that block has ended, i.e. the counter moved on.
    return (epochAtRetire & 1u) == 0 || now != epochAtRetire;
}

void ZTRenderEpoch::retire (std::shared_ptr<const void> object)
{
    if (object != nullptr)
    {
        // seq_cst pairs with beginBlock(): either that block sees the replacement that the caller
        // published before this load, or this load sees the block running.
        const auto now = counter.load (std::memory_order_seq_cst);
        std::lock_guard<std::mutex> lock (retiredLock);
        retired.push_back ({ now, std::move (object) });
    }

    collect();
}

void ZTRenderEpoch::collect()
{
    std::vector<Retired> freeable;

    {
        std::lock_guard<std::mutex> lock (retiredLock);
        const auto now = counter.load (std::memory_order_seq_cst);
        auto firstKept = std::stable_partition (retired.begin(), retired.end(),
                                                [&] (const Retired& r) { return isSafeToFree (r.epochAtRetire, now); });
        std::move (retired.begin(), firstKept, std::back_inserter (freeable));
        retired.erase (retired.begin(), firstKept);
    }

    // Destructors run outside the lock: a retired object may retire others as it goes.
}

int ZTRenderEpoch::getNumRetired() const
{
    std::lock_guard<std::mutex> lock (retiredLock);
    return (int) retired.size();
}

void ZTRenderEpoch::waitForBlockInFlight() const noexcept
{
    const auto atCall = counter.load (std::memory_order_seq_cst);
    if ((atCall & 1u) == 0)
        return;

    while (counter.load (std::memory_order_acquire) == atCall)
        std::this_thread::yield();
}
