#include "support/AllocationGuard.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
 #define LUMETRA_GUARD_USES_SANITIZER_HOOKS 1
#elif defined(__SANITIZE_THREAD__)
 #define LUMETRA_GUARD_USES_SANITIZER_HOOKS 1
 #define LUMETRA_GUARD_UNDER_TSAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define LUMETRA_GUARD_USES_SANITIZER_HOOKS 1
 #elif __has_feature(thread_sanitizer)
  #define LUMETRA_GUARD_USES_SANITIZER_HOOKS 1
  #define LUMETRA_GUARD_UNDER_TSAN 1
 #endif
#endif

namespace
{
// Plain thread_local ints need no TLS initialisation, so an allocator may
// touch them at any point of a thread's life, even during its start-up.
thread_local int scopeDepth = 0;
thread_local long countedAllocations = 0;
// Above this many bytes an allocation on the thread fails; 0: no limit.
thread_local size_t allocationLimit = 0;

/** True when the allocation must fail, as it would near the process's memory limit. */
[[maybe_unused]] bool refused (size_t size) noexcept
{
    if (allocationLimit == 0 || size <= allocationLimit)
        return false;

    errno = ENOMEM;
    return true;
}

void noteAllocation() noexcept
{
    if (scopeDepth > 0)
        ++countedAllocations;
}
} // namespace

#if LUMETRA_GUARD_USES_SANITIZER_HOOKS
//==============================================================================
// A sanitizer owns malloc and operator new, and replacing either would take its
// allocator away from it. Its allocator reports every allocation (new, malloc,
// calloc, realloc, aligned) to the hooks installed here instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void onSanitizerMalloc (const volatile void*, size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void*) {}

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
} // namespace

 #if LUMETRA_GUARD_UNDER_TSAN
// ThreadSanitizer calls the hook from its malloc, calloc, realloc and operator
// new, but not from its aligned allocators. Those are replaced here, counted,
// and handed on to its own interceptors, which its runtime exports under these
// names (the plain names are only weak aliases of them), so its allocator still
// owns every block.
extern "C"
{
void* __interceptor_aligned_alloc (size_t, size_t);
int __interceptor_posix_memalign (void**, size_t, size_t);
void* __interceptor_memalign (size_t, size_t);
void* __interceptor_valloc (size_t);
void* __interceptor_pvalloc (size_t);

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __interceptor_aligned_alloc (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __interceptor_posix_memalign (result, alignment, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __interceptor_memalign (alignment, size);
}

void* valloc (size_t size) noexcept
{
    noteAllocation();
    return __interceptor_valloc (size);
}

void* pvalloc (size_t size) noexcept
{
    noteAllocation();
    return __interceptor_pvalloc (size);
}
} // extern "C"
 #endif

#else
//==============================================================================
// The C allocation functions, replaced for the whole test executable: every
// path to the heap ends here (operator new, std::function, JUCE's HeapBlock and
// MidiBuffer, C libraries), so none passes uncounted. Each forwards to glibc's
// own implementation, so free stays glibc's and needs no replacement.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);

void* malloc (size_t size) noexcept
{
    noteAllocation();

    if (refused (size))
        return nullptr;

    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    noteAllocation();

    // An overflowing product is glibc's to refuse.
    if (size != 0 && count <= (size_t) -1 / size && refused (count * size))
        return nullptr;

    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size) noexcept
{
    noteAllocation();

    if (refused (size))
        return nullptr;

    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    noteAllocation();

    if (refused (size))
        return nullptr;

    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteAllocation();

    if (refused (size))
        return nullptr;

    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    // Power of two and a multiple of a pointer's size, as POSIX demands.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    noteAllocation();

    if (refused (size))
        return ENOMEM;

    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void* valloc (size_t size) noexcept
{
    noteAllocation();

    if (refused (size))
        return nullptr;

    return __libc_valloc (size);
}

void* pvalloc (size_t size) noexcept
{
    noteAllocation();

    if (refused (size))
        return nullptr;

    return __libc_pvalloc (size);
}
} // extern "C"
#endif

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

ScopedAllocationLimit::ScopedAllocationLimit (size_t maxBytes) noexcept : previous (allocationLimit)
{
    allocationLimit = maxBytes;
}

ScopedAllocationLimit::~ScopedAllocationLimit()
{
    allocationLimit = previous;
}

bool ScopedAllocationLimit::isAvailable() noexcept
{
#if LUMETRA_GUARD_USES_SANITIZER_HOOKS
    return false;
#else
    return true;
#endif
}

int allocationsOnAudioThread (const std::function<void()>& work)
{
    int counted = 0;

    // Started and joined outside the scope: making a thread allocates.
    std::thread audio ([&]
    {
        ScopedAllocationCheck check;
        work();
        counted = check.allocations();
    });

    audio.join();
    return counted;
}

} // namespace test
