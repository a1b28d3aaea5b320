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

// Pooled slots are not freed one by one, so AddressSanitizer would take a slot given back, or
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
    std::vector<char*> chunks;       // every chunk, held until every slot is back
    char* next[kinds] = {};
    size_t left[kinds] = {};
    size_t carved[kinds] = {}; // slots cut from the chunks so far

    /** When every slot is back, the chunks go back to the system and the lists are
        emptied; a slot still out (held by a static object) keeps them all. */
    void releaseIfAllReturned() noexcept
    {
        const std::lock_guard<std::mutex> hold (lock);

        for (size_t kind = 0; kind < kinds; ++kind)
            if (given[kind].size() != carved[kind])
                return;

        for (auto* chunk : chunks)
        {
            markTaken (chunk, chunkBytes);
            std::free (chunk);
        }

        // Swapped out, so that their room goes too.
        std::vector<char*>().swap (chunks);

        for (size_t kind = 0; kind < kinds; ++kind)
        {
            std::vector<void*>().swap (given[kind]);
            next[kind] = nullptr;
            left[kind] = 0;
            carved[kind] = 0;
        }
    }
};

Pool* created = nullptr;

// Never destroyed: objects held by other statics may give their slots back at exit.
// It lives in the library's own storage: a plug-in's library comes and goes with its
// instances, and a pool on the heap would be lost at each unload.
Pool& pool()
{
    alignas (Pool) static unsigned char storage[sizeof (Pool)];
    static auto* p = created = new (storage) Pool();
    return *p;
}

/** Gives the chunks back when the library unloads, if no slot is out then. */
struct PoolRelease
{
    ~PoolRelease()
    {
        if (created != nullptr)
            created->releaseIfAllReturned();
    }
} releaseAtUnload;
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
        ++p.carved[kind];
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
