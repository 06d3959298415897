#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/*  When the audio thread can no longer see an object that the message thread took away.

    One epoch per instrument instance. The audio thread brackets every block with beginBlock() and
    endBlock() (a ScopedBlock does both); between them it may read objects published through
    ZTPublished. The counter is odd while a block runs and even between blocks.

    An object that was reachable from the audio thread is never deleted where it is taken away:
    it is handed to retire() and deleted by collect() once the block that may have seen it has
    ended (or at once when no block was running). The audio thread never retires, collects or
    waits; beginBlock() and endBlock() are one atomic increment each.

    See docs/threading.md for how the model and the engine use it.
*/
class ZTRenderEpoch
{
public:
    ZTRenderEpoch() = default;
    ~ZTRenderEpoch();

    /** Audio thread: a block starts; published objects may be read until endBlock(). */
    void beginBlock() noexcept { counter.fetch_add (1, std::memory_order_seq_cst); }

    /** Audio thread: the block has stopped reading published objects. */
    void endBlock() noexcept { counter.fetch_add (1, std::memory_order_release); }

    /** Brackets one block on the audio thread. */
    class ScopedBlock
    {
    public:
        explicit ScopedBlock (ZTRenderEpoch& e) noexcept : epoch (e) { epoch.beginBlock(); }
        ~ScopedBlock() { epoch.endBlock(); }
        ScopedBlock (const ScopedBlock&) = delete;
        ScopedBlock& operator= (const ScopedBlock&) = delete;

    private:
        ZTRenderEpoch& epoch;
    };

    /** Any thread but the audio thread: keeps the object alive until no block that started before
        this call still runs, then lets it go in a later collect(). The object must already be
        unreachable for new blocks (its replacement published). Does nothing for an empty pointer. */
    void retire (std::shared_ptr<const void> object);

    /** Any thread but the audio thread: lets go of every retired object that no running block can
        see. Called by retire() itself and by the owner's timer, so garbage never piles up. */
    void collect();

    /** Any thread but the audio thread: returns once the block that was running at the call, if
        any, has ended; later blocks are not waited for. The one wait on the audio thread, bounded
        by one block: a caller that has just told the audio thread to leave something alone (with
        a sequentially consistent store that the block reads after beginBlock()) learns here that
        no block still uses it. */
    void waitForBlockInFlight() const noexcept;

    /** True while a block runs (for tests and assertions). */
    bool isInsideBlock() const noexcept { return (counter.load() & 1u) != 0; }

    /** How many retired objects wait for a block to end (for tests). */
    int getNumRetired() const;

private:
    struct Retired
    {
        std::uint64_t epochAtRetire;
        std::shared_ptr<const void> object;
    };

    bool isSafeToFree (std::uint64_t epochAtRetire, std::uint64_t now) const noexcept;

    std::atomic<std::uint64_t> counter { 0 };
    mutable std::mutex retiredLock; // never taken by the audio thread
    std::vector<Retired> retired;
};
