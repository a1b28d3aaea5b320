#pragma once

#include <gtest/gtest.h>

namespace test
{

/** Counts the heap allocations made on the constructing thread while it lives.

    The test support objects replace the global operator new (every variant),
    so anything reaching the heap through it counts: new, containers, strings,
    std::function. Allocations by other threads never count. Scopes nest: an
    inner scope's allocations also count in the outer one.

    Create, query and destroy it on the same thread (the audio thread under test).
*/
class ScopedAllocationCheck final
{
public:
    ScopedAllocationCheck() noexcept;
    ~ScopedAllocationCheck();

    /** Heap allocations on this scope's thread since the scope was created. */
    int allocations() const noexcept;

    ScopedAllocationCheck (const ScopedAllocationCheck&) = delete;
    ScopedAllocationCheck& operator= (const ScopedAllocationCheck&) = delete;

private:
    const long* counter;
    long start;
};

} // namespace test

/** Runs the statement under a ScopedAllocationCheck and fails the test (without
    stopping it) if the statement allocated on this thread. */
#define EXPECT_NO_ALLOCATION(statement)                                           \
    do                                                                            \
    {                                                                             \
        int lumetraAllocations_ = 0;                                              \
        {                                                                         \
            ::test::ScopedAllocationCheck lumetraAllocationCheck_;                \
            statement;                                                            \
            lumetraAllocations_ = lumetraAllocationCheck_.allocations();          \
        }                                                                         \
        EXPECT_EQ (lumetraAllocations_, 0)                                        \
            << "heap allocation on a path that must not allocate: " #statement;   \
    } while (false)
