/*
 * Checks the allocation guard by running code with a known number of heap requests inside a scope
 * and comparing the exact count. The allocating helpers each make one request and pass the pointer
 * to escape(), so a count can be worked out by adding up the calls. The first tests read
 * ScopedAllocationCheck directly, for nesting, threads and work outside a scope; the later ones
 * run the EXPECT_NO_ALLOCATION macros, including statements that must make them fail.
 */
#include "support/AllocationGuard.h"

#include <gtest/gtest-spi.h>

#include <array>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Pointers are stored here so the optimiser cannot drop a new/delete pair
// and leave the guard nothing to see.
void* volatile escapedPointer = nullptr;

// The pointer variable itself is volatile, so each store must really happen. The stored address
// may dangle afterwards; nothing reads through it.
void escape (void* p) { escapedPointer = p; }

// 64 is above the alignment plain operator new gives on common platforms, so new-expressions for
// this type take the overloads with std::align_val_t.
struct alignas (64) OverAligned
{
    float samples[16];
};

void newInt()
{
    auto* p = new int (7);
    escape (p);
    delete p;
}

void newIntArray()
{
    auto* p = new int[32];
    escape (p);
    delete[] p;
}

void newNothrow()
{
    auto* p = new (std::nothrow) double (1.0);
    escape (p);
    delete p;
}

void newOverAligned()
{
    auto* p = new OverAligned();
    escape (p);
    delete p;
}

void newOverAlignedArray()
{
    auto* p = new OverAligned[3];
    escape (p);
    delete[] p;
}

void vectorPushBack()
{
    // An empty vector owns no storage, so the first push_back makes the one request; further ones
    // could grow it and raise the count.
    std::vector<float> v;
    v.push_back (1.0f);
    escape (v.data());
}

void longString()
{
    // 100 characters do not fit a small-string buffer; a short text would stay inside the object
    // and count 0.
    std::string s (100, 'x');
    escape (s.data());
}

void makeShared()
{
    // Object and control block share one allocation here; a shared_ptr built from a new int would
    // make two.
    auto p = std::make_shared<int> (3);
    escape (p.get());
}

void cMalloc()
{
    void* p = std::malloc (24);
    escape (p);
    std::free (p);
}

void cCalloc()
{
    void* p = std::calloc (4, 8);
    escape (p);
    std::free (p);
}

void cAlignedAlloc()
{
    // The size is a multiple of the alignment (128 = 2 * 64), as C11 asked of aligned_alloc.
    void* p = std::aligned_alloc (64, 128);
    escape (p);
    std::free (p);
}

void cPosixMemalign()
{
    void* p = nullptr;
    EXPECT_EQ (posix_memalign (&p, 32, 64), 0);
    escape (p);
    std::free (p);
}

// A buffer grown in place (JUCE's MidiBuffer does this): only the realloc is in the scope.
void* reallocTarget = nullptr;

// Needs a malloc block in reallocTarget beforehand and leaves the grown one there for the caller
// to free, so it cannot join the table of self-contained cases.
void cRealloc()
{
    reallocTarget = std::realloc (reallocTarget, 4096);
    escape (reallocTarget);
}

// Returns 0.5 * (0 + 1 + ... + 63) = 0.5 * 2016 = 1008. Multiples of 0.5 this small are exact in
// float, so the test can compare with equality.
float stackWork()
{
    std::array<float, 64> block {};

    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float> (i) * 0.5f;

    float sum = 0.0f;

    for (auto x : block)
        sum += x;

    return sum;
}

struct AllocationCase
{
    const char* name;
    void (*run)();
};

// Each function must allocate exactly once, since the test expects 1 for every entry.
const AllocationCase singleAllocations[] = {
    { "new int", newInt },
    { "new int[]", newIntArray },
    { "nothrow new", newNothrow },
    { "over-aligned new", newOverAligned },
    { "over-aligned new[]", newOverAlignedArray },
    { "vector push_back", vectorPushBack },
    { "long std::string", longString },
    { "make_shared", makeShared },
    { "malloc", cMalloc },
    { "calloc", cCalloc },
    { "aligned_alloc", cAlignedAlloc },
    { "posix_memalign", cPosixMemalign },
};
} // namespace

TEST (ScopedAllocationCheck, CountsEachKindOfHeapAllocationOnce)
{
    for (const auto& c : singleAllocations)
    {
        // The trace stores its message on the heap, so it is made before the guard's scope opens.
        SCOPED_TRACE (c.name);
        int counted = -1;

        {
            test::ScopedAllocationCheck check;
            c.run();
            counted = check.allocations();
        }

        EXPECT_EQ (counted, 1);
    }
}

TEST (ScopedAllocationCheck, CountsEveryAllocationInTheScope)
{
    int counted = -1;

    {
        test::ScopedAllocationCheck check;
        // 1 + 1 + 1 = 3: the frees inside the helpers do not lower the count.
        newInt();
        vectorPushBack();
        newInt();
        counted = check.allocations();
    }

    EXPECT_EQ (counted, 3);
}

TEST (ScopedAllocationCheck, IgnoresStackWorkAndFrees)
{
    // Allocated before the scope and deleted inside it, so the scope sees the free alone.
    auto* allocatedBefore = new int (1);
    escape (allocatedBefore);
    int counted = -1;

    {
        test::ScopedAllocationCheck check;
        EXPECT_EQ (stackWork(), 1008.0f);
        delete allocatedBefore;
        counted = check.allocations();
    }

    EXPECT_EQ (counted, 0);
}

TEST (ScopedAllocationCheck, IgnoresAllocationsOutsideAnyScope)
{
    {
        test::ScopedAllocationCheck first;
        EXPECT_EQ (first.allocations(), 0);
    }

    newInt(); // between scopes: must not leak into the next one
    vectorPushBack();

    int counted = -1;

    {
        test::ScopedAllocationCheck second;
        counted = second.allocations();
    }

    EXPECT_EQ (counted, 0);
}

TEST (ScopedAllocationCheck, NestedScopesEachSeeTheirOwnPart)
{
    int outerCount = -1;
    int innerCount = -1;

    {
        test::ScopedAllocationCheck outer;
        newInt();

        {
            // The inner scope sees its own 2; the outer one sees 1 before, those 2 and 1 after, 4
            // in all.
            test::ScopedAllocationCheck inner;
            newInt();
            newInt();
            innerCount = inner.allocations();
        }

        // Still counting after the inner scope closed.
        newInt();
        outerCount = outer.allocations();
    }

    EXPECT_EQ (innerCount, 2);
    EXPECT_EQ (outerCount, 4);
}

TEST (ScopedAllocationCheck, OtherThreadsAreNotCounted)
{
    std::atomic<bool> go { false };
    int countedOnWorker = -1;

    // Created before the scope: starting a thread allocates on this thread.
    std::thread worker ([&]
    {
        // Holds the worker back until the main thread's scope is open, so its two allocations fall
        // within that scope's lifetime.
        while (! go.load())
            std::this_thread::yield();

        test::ScopedAllocationCheck workerCheck;
        newInt();
        vectorPushBack();
        countedOnWorker = workerCheck.allocations();
    });

    int countedHere = -1;

    {
        test::ScopedAllocationCheck check;
        go.store (true);
        // Joining before the count is read ensures the worker's allocations are over, and makes
        // its write to countedOnWorker visible here.
        worker.join();
        countedHere = check.allocations();
    }

    EXPECT_EQ (countedHere, 0);
    EXPECT_EQ (countedOnWorker, 2);
}

TEST (ExpectNoAllocation, PassesForStackWork)
{
    EXPECT_NO_ALLOCATION (stackWork());
}

TEST (ExpectNoAllocation, FailsWhenTheStatementAllocates)
{
    // Passes only if the statement gives exactly one non-fatal failure containing this text. The
    // text quotes the statement's source, so the two must change together.
    EXPECT_NONFATAL_FAILURE (EXPECT_NO_ALLOCATION (vectorPushBack()),
                             "must not allocate: vectorPushBack()");
}

TEST (ExpectNoAllocation, CatchesARealloc)
{
    reallocTarget = std::malloc (16);
    escape (reallocTarget);
    EXPECT_NONFATAL_FAILURE (EXPECT_NO_ALLOCATION (cRealloc()), "must not allocate: cRealloc()");
    std::free (reallocTarget);
    reallocTarget = nullptr;
}

TEST (ExpectNoAllocationOnAudioThread, RunsTheStatementOnAnotherThread)
{
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD (ranOn = std::this_thread::get_id());
    EXPECT_NE (ranOn, caller);

    // One request from newInt and one from cMalloc make 2.
    EXPECT_EQ (test::allocationsOnAudioThread ([] { newInt(); cMalloc(); }), 2);
    EXPECT_NONFATAL_FAILURE (EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD (vectorPushBack()),
                             "heap allocation on the audio thread: vectorPushBack()");
}
