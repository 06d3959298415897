/*
 * Passes single records through a ring without locks: a scoped write or read claims one slot, and
 * the scope's end publishes or frees it.
 */
#include "engine/ZTControllerQueue.h"

bool ZTControllerQueue::push (const Message& message) noexcept
{
    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 < 1)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    messages[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = message;
    return true;
}

int ZTControllerQueue::drain (const std::function<void (const Message&)>& handle)
{
    int handed = 0;

    while (fifo.getNumReady() > 0)
    {
        // The copy outlives the read scope, so the slot is free again before the callback runs.
        Message message;
        {
            const auto scope = fifo.read (1);
            message = messages[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }

        handle (message);
        ++handed;
    }

    return handed;
}
