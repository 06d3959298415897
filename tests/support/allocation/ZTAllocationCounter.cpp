#include "support/allocation/ZTAllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int countersAlive = 0;
thread_local std::size_t allocations = 0;
thread_local std::size_t frees = 0;

void release (void* memory) noexcept
{
    if (countersAlive > 0 && memory != nullptr)
        ++frees;

    std::free (memory);
}

void* allocate (std::size_t size)
{
    if (countersAlive > 0)
        ++allocations;

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}
} // namespace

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
