#pragma once

#include "foundation/ZTRenderEpoch.h"

#include <atomic>
#include <memory>

/*  One immutable object that the message thread replaces and the audio thread reads.

    The message thread builds the next object completely, then publish() swaps it in with one
    atomic store; the previous object is retired through the render epoch and deleted on a later
    collect(), never on the audio thread. The audio thread calls get() inside a block
    (ZTRenderEpoch::ScopedBlock) and may use the pointer until the block ends; it never copies the
    shared pointer, so it never drops the last reference.

    Writers: one thread at a time (the message thread). Readers: any thread.
*/
template <typename ObjectType>
class ZTPublished
{
public:
    explicit ZTPublished (ZTRenderEpoch& epochToUse) : epoch (epochToUse) {}

    ~ZTPublished() { current.store (nullptr); }

    ZTPublished (const ZTPublished&) = delete;
    ZTPublished& operator= (const ZTPublished&) = delete;

    /** Message thread: makes `next` the current object and retires the previous one. */
    void publish (std::shared_ptr<const ObjectType> next)
    {
        auto previous = std::move (owned);
        owned = std::move (next);
        current.store (owned.get(), std::memory_order_seq_cst);
        epoch.retire (std::move (previous));
    }

    /** Audio thread (inside a block) or message thread: the current object, or nullptr before the
        first publish(). Wait-free. */
    const ObjectType* get() const noexcept { return current.load (std::memory_order_seq_cst); }

    /** Message thread: the current object with shared ownership. */
    const std::shared_ptr<const ObjectType>& getShared() const noexcept { return owned; }

private:
    ZTRenderEpoch& epoch;
    std::shared_ptr<const ObjectType> owned;
    std::atomic<const ObjectType*> current { nullptr };
};
