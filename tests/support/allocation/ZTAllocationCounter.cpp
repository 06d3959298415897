/*
 * Replaces the program's operator new and delete and, outside sanitizer builds, the C heap
 * functions, so that heap calls add to thread-local totals while a counter is alive on the calling
 * thread. A ZTAllocationCounter notes the totals when it is made and reports the difference, so
 * counters can nest. Each must be made, read and destroyed on the same thread.
 */
#include "support/allocation/ZTAllocationCounter.h"

#include <cstdlib>
#include <new>

// The C heap is watched as well as operator new: the framework's containers grow and shrink
// through malloc, realloc and free. Sanitizer builds keep their own malloc, so there only
// operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZT_COUNT_C_HEAP 0
#else
#define ZT_COUNT_C_HEAP 1
#endif

namespace
{
thread_local int countersAlive = 0;
thread_local std::size_t allocations = 0;
thread_local std::size_t frees = 0;

void release (void* memory) noexcept
{
    // Where the C heap is watched, the std::free below ends in the replacement free, so one delete
    // adds 1 to the frees here and 1 to the allocations there.
    if (countersAlive > 0 && memory != nullptr)
        ++frees;

    std::free (memory);
}

inline void count() noexcept
{
    if (countersAlive > 0)
        ++allocations;
}

void* allocate (std::size_t size)
{
#if ! ZT_COUNT_C_HEAP
    count(); // malloc below counts it otherwise
#endif

    // malloc may return null for a size of 0, which would look like a failure, while operator new
    // must return a usable pointer.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}
} // namespace

#if ZT_COUNT_C_HEAP
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    count();
    // The C library's inner entry point is called because std::malloc would come straight back
    // into this function.
    return __libc_malloc (size);
}

void* calloc (std::size_t number, std::size_t size)
{
    count();
    return __libc_calloc (number, size);
}

void* realloc (void* memory, std::size_t size)
{
    count();
    return __libc_realloc (memory, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    count();
    // Alignment must be a power of two and a multiple of the pointer size. With 8-byte pointers,
    // 24 passes the first test, but 24 & 23 is 16, so the second rejects it.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

void free (void* memory)
{
    if (memory != nullptr)
        count(); // giving memory back is as forbidden on the audio thread as taking it
    __libc_free (memory);
}
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* memory) noexcept { release (memory); }
void operator delete[] (void* memory) noexcept { release (memory); }
void operator delete (void* memory, std::size_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { release (memory); }

ZTAllocationCounter::ZTAllocationCounter() : countAtStart (allocations), freesAtStart (frees)
{
    ++countersAlive;
}

ZTAllocationCounter::~ZTAllocationCounter()
{
    --countersAlive;
}

std::size_t ZTAllocationCounter::getCount() const noexcept
{
    return allocations - countAtStart;
}

std::size_t ZTAllocationCounter::getFreeCount() const noexcept
{
    return frees - freesAtStart;
}
