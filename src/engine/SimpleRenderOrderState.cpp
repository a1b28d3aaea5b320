#include "SimpleRenderOrderState.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
    #define LUMETRA_SLOTS_POISONED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define LUMETRA_SLOTS_POISONED 1
    #endif
#endif

#ifdef LUMETRA_SLOTS_POISONED
    #include <sanitizer/asan_interface.h>
#endif

namespace state_slots
{
namespace
{
constexpr size_t kinds = 5; // slots of 4, 8, 16, 32 and 64 bytes
constexpr size_t chunkBytes = 4096;

// Pooled slots are never freed, so AddressSanitizer would take a slot given back, or
// the unused rest of a chunk, for live memory: they are marked unaddressable until
// taken, and a stale pointer into them reports as a freed one would.
void markUnused ([[maybe_unused]] void* bytes, [[maybe_unused]] size_t size) noexcept
{
#ifdef LUMETRA_SLOTS_POISONED
    ASAN_POISON_MEMORY_REGION (bytes, size);
#endif
}

void markTaken ([[maybe_unused]] void* bytes, [[maybe_unused]] size_t size) noexcept
{
#ifdef LUMETRA_SLOTS_POISONED
    ASAN_UNPOISON_MEMORY_REGION (bytes, size);
#endif
}

size_t kindOf (size_t size) noexcept
{
    size_t kind = 0;

    while (kind + 1 < kinds && ((size_t) 4 << kind) < size)
        ++kind;

    return kind;
}

struct Pool
{
    std::mutex lock;
    std::vector<void*> given[kinds]; // slots given back, taken again first
    std::vector<char*> chunks;       // every chunk, held to the end
    char* next[kinds] = {};
    size_t left[kinds] = {};
};

// Made once and never destroyed: objects held by other statics may give their slots
// back at exit, and a chunk stays in use while any slot of it is.
Pool& pool()
{
    static auto* p = new Pool();
    return *p;
}
} // namespace

void* take (size_t size)
{
    const size_t kind = kindOf (size);
    const size_t bytes = (size_t) 4 << kind;
    auto& p = pool();
    const std::lock_guard<std::mutex> hold (p.lock);
    void* slot = nullptr;

    if (! p.given[kind].empty())
    {
        slot = p.given[kind].back();
        p.given[kind].pop_back();
    }
    else
    {
        if (p.left[kind] < bytes)
        {
            p.chunks.reserve (p.chunks.size() + 1);
            auto* chunk = static_cast<char*> (std::aligned_alloc (64, chunkBytes));

            if (chunk == nullptr)
                throw std::bad_alloc();

            p.chunks.push_back (chunk);
            markUnused (chunk, chunkBytes);

            p.next[kind] = chunk;
            p.left[kind] = chunkBytes;
        }

        slot = p.next[kind];
        p.next[kind] += bytes;
        p.left[kind] -= bytes;
    }

    markTaken (slot, bytes);
    std::memset (slot, 0, bytes);
    return slot;
}

void giveBack (void* slot, size_t size) noexcept
{
    if (slot == nullptr)
        return;

    auto& p = pool();
    const std::lock_guard<std::mutex> hold (p.lock);
    auto& given = p.given[kindOf (size)];

    try
    {
        given.push_back (slot);
        markUnused (slot, (size_t) 4 << kindOf (size));
    }
    catch (...)
    {
        // Out of memory: the slot stays unused.
    }
}
} // namespace state_slots
