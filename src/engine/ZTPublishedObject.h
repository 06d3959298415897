#pragma once

#include <atomic>
#include <memory>
#include <thread>

/**
    One object that a writer thread replaces whole while real-time threads read it.

    Readers open a ReadScope: two atomic counter steps and one atomic load, never a wait, never
    a free. The writer (one thread at a time, normally the message thread) builds the next
    object completely, exchanges it in, and gets the previous one back only once no reader can
    still be inside it, so the previous object is freed on the writer's thread and no reader
    ever sees a half-built or freed object. Read scopes must be short (a few reads).
*/
template <typename ObjectType>
class ZTPublishedObject
{
public:
    ZTPublishedObject() = default;
    explicit ZTPublishedObject (std::unique_ptr<ObjectType> initial) : current (initial.release()) {}
    ~ZTPublishedObject() { delete current.load(); }

    ZTPublishedObject (const ZTPublishedObject&) = delete;
    ZTPublishedObject& operator= (const ZTPublishedObject&) = delete;

    class ReadScope
    {
    public:
        explicit ReadScope (const ZTPublishedObject& source) noexcept : owner (source)
        {
            owner.readers.fetch_add (1);
            object = owner.current.load();
        }

        ~ReadScope() noexcept { owner.readers.fetch_sub (1); }

        ReadScope (const ReadScope&) = delete;
        ReadScope& operator= (const ReadScope&) = delete;

        const ObjectType* get() const noexcept { return object; }
        const ObjectType* operator->() const noexcept { return object; }
        explicit operator bool() const noexcept { return object != nullptr; }

    private:
        const ZTPublishedObject& owner;
        const ObjectType* object = nullptr;
    };

    /** Publishes next (may be null) and returns the previous object once readers have left it. */
    std::unique_ptr<ObjectType> exchange (std::unique_ptr<ObjectType> next)
    {
        std::unique_ptr<ObjectType> previous (current.exchange (next.release()));

        // A reader that loaded the previous pointer had raised the count before loading it.
        while (readers.load() != 0)
            std::this_thread::yield();

        return previous;
    }

    /** The writer's own view; only the writer thread may call this. */
    ObjectType* getForWriter() const noexcept { return current.load(); }

private:
    std::atomic<ObjectType*> current { nullptr };
    mutable std::atomic<int> readers { 0 };
};
