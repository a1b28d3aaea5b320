#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace test
{

/** Counts the heap allocations made on the constructing thread while it lives.

    The test support objects replace the C allocation functions (malloc, calloc,
    realloc and the aligned ones), which operator new uses too, so anything
    reaching the heap counts: new, containers, strings, std::function, JUCE's
    buffers. Under a sanitizer, which owns the allocator, its allocation hook
    counts instead (ThreadSanitizer's aligned allocators call no hook, so those
    are counted on their way into it). Allocations by other threads never count. Scopes nest: an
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

/** While it lives, every allocation on the constructing thread of more than
    maxBytes fails (operator new throws std::bad_alloc), as near the process's
    memory limit: a whole file too big to read just then. Scopes nest. Under a
    sanitizer, whose allocator it cannot reach, nothing fails: tests skip unless
    isAvailable(). */
class ScopedAllocationLimit final
{
public:
    explicit ScopedAllocationLimit (size_t maxBytes) noexcept;
    ~ScopedAllocationLimit();

    static bool isAvailable() noexcept;

    ScopedAllocationLimit (const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator= (const ScopedAllocationLimit&) = delete;

private:
    size_t previous;
};

/** Runs work on a thread of its own, as an audio device calls the processor
    (not the message thread), and returns the heap allocations it made there. */
int allocationsOnAudioThread (const std::function<void()>& work);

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

/** Runs the statement on a thread of its own, as an audio device would (see
    allocationsOnAudioThread), and fails the test if it allocated there. */
#define EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD(statement)                           \
    EXPECT_EQ (::test::allocationsOnAudioThread ([&] { statement; }), 0)          \
        << "heap allocation on the audio thread: " #statement
