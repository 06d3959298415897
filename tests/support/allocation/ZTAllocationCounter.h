#pragma once

#include <cstddef>

/*  Counts the heap calls the current thread makes while a counter is alive: the test
    executable replaces the global operator new and (outside sanitizer builds) malloc, calloc,
    realloc, the aligned allocations and free, so a path that must neither allocate nor free can
    be run under a counter and checked. */
class ZTAllocationCounter
{
public:
    ZTAllocationCounter();
    ~ZTAllocationCounter();

    std::size_t getCount() const noexcept;

private:
    std::size_t countAtStart;
};
