#include "support/AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
// Plain thread_local ints need no TLS initialisation, so operator new may
// touch them at any point of a thread's life, even during its start-up.
thread_local int scopeDepth = 0;
thread_local long countedAllocations = 0;

void noteAllocation() noexcept
{
    if (scopeDepth > 0)
        ++countedAllocations;
}

void* allocateOrNull (std::size_t size) noexcept
{
    // malloc (0) may return null, but operator new must return a unique pointer.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAlignedOrNull (std::size_t size, std::align_val_t alignment) noexcept
{
    auto align = static_cast<std::size_t> (alignment);

    // posix_memalign rejects alignments below a pointer's size.
    if (align < sizeof (void*))
        align = sizeof (void*);

    void* p = nullptr;
    return posix_memalign (&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

// The standard's contract: keep asking the new-handler for room until it
// gives up, then throw.
template <typename Allocate>
void* allocateOrThrow (Allocate&& allocate)
{
    noteAllocation();

    for (;;)
    {
        if (void* p = allocate())
            return p;

        auto handler = std::get_new_handler();

        if (handler == nullptr)
            throw std::bad_alloc();

        handler();
    }
}

template <typename Allocate>
void* allocateOrNullAfterRetries (Allocate&& allocate) noexcept
{
    try
    {
        return allocateOrThrow (allocate);
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

namespace test
{

ScopedAllocationCheck::ScopedAllocationCheck() noexcept
    : counter (&countedAllocations), start (countedAllocations)
{
    ++scopeDepth;
}

ScopedAllocationCheck::~ScopedAllocationCheck()
{
    --scopeDepth;
}

int ScopedAllocationCheck::allocations() const noexcept
{
    return static_cast<int> (*counter - start);
}

} // namespace test

//==============================================================================
void* operator new (std::size_t size)
{
    return allocateOrThrow ([size] { return allocateOrNull (size); });
}

void* operator new[] (std::size_t size)
{
    return allocateOrThrow ([size] { return allocateOrNull (size); });
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNullAfterRetries ([size] { return allocateOrNull (size); });
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNullAfterRetries ([size] { return allocateOrNull (size); });
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow ([=] { return allocateAlignedOrNull (size, alignment); });
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow ([=] { return allocateAlignedOrNull (size, alignment); });
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNullAfterRetries ([=] { return allocateAlignedOrNull (size, alignment); });
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNullAfterRetries ([=] { return allocateAlignedOrNull (size, alignment); });
}

// Both allocators above hand out malloc-family memory, so every delete frees.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
