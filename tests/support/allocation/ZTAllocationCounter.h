#pragma once

#include <cstddef>

/*  Counts the heap calls the current thread makes while a counter is alive: the test
    executable replaces the global operator new and (outside sanitizer builds) malloc, calloc,
    realloc, the aligned allocations and free, so a path that must neither allocate nor free can
    be run under a counter and checked. getFreeCount counts the frees through operator delete
    alone, in every build. */
class ZTAllocationCounter
{
public:
    ZTAllocationCounter();
    ~ZTAllocationCounter();

    std::size_t getCount() const noexcept;
    std::size_t getFreeCount() const noexcept;

private:
    std::size_t countAtStart;
    std::size_t freesAtStart;
};
