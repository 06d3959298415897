#pragma once

#include <cstddef>

/*  Counts the heap allocations the current thread makes while a counter is alive: the test
    executable replaces the global operator new, so a path that must not allocate can be run
    under a counter and checked. Frees through operator delete are counted the same way (memory
    that C code or the framework's heap blocks release with free is not). */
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
