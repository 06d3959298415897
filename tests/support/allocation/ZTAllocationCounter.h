#pragma once

#include <cstddef>

/*  Counts the heap allocations the current thread makes while a counter is alive: the test
    executable replaces the global operator new, so a path that must not allocate can be run
    under a counter and checked. */
class ZTAllocationCounter
{
public:
    ZTAllocationCounter();
    ~ZTAllocationCounter();

    std::size_t getCount() const noexcept;

private:
    std::size_t countAtStart;
};
