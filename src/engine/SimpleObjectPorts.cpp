// The ports of SimpleObject.h: inlets, outlets and the pool their signal blocks come from.
#include "engine/SimpleObject.h"
#include "engine/SignalBlockPool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr int kEmptyBufferSize = 65536;

// Static storage, zeroed when the library loads: a plug-in's library is loaded and
// unloaded again with its instances, and a block from the heap would be lost each time.
float inletZeroBlock[kEmptyBufferSize] {};

/** Signal outlets' own blocks, carved from large anonymous mappings. The kernel hands
    out their pages zeroed and only when first touched, so a block costs memory only for
    the part a render writes (a 64-sample block uses one page of four). Returned blocks
    wait until a block is next asked for; then their pages go back to the kernel in
    contiguous runs (a few calls for a whole patch) and read as zeros again. Blocks come
    and go on the message thread, never on the audio thread; the lock only guards the lists.

    Each block sits in a slot one page longer than itself, at a start that moves on by
    256 bytes from slot to slot, through a whole page. Blocks a page-multiple apart would
    put the first samples of every block, the only ones a short block uses, in the same
    few sets of the processor's cache, where a graph of many objects evicts its own blocks. */
class SignalBlockPool
{
public:
    static SignalBlockPool& instance()
    {
        // Never destroyed, so it outlives every outlet, static ones included. It lives
        // in the library's own storage: a plug-in's library comes and goes with its
        // instances, and a pool on the heap would be lost at each unload.
        alignas (SignalBlockPool) static unsigned char storage[sizeof (SignalBlockPool)];
        static auto* pool = created = new (storage) SignalBlockPool();
        return *pool;
    }

    /** The pool if a block was ever asked for, else nullptr. */
    static SignalBlockPool* ifCreated() noexcept { return created; }

    /** When every block is back, the chunks go back to the system and the lists are
        emptied; a block still out (held by a static outlet) keeps them all. Called as
        the library unloads: a plug-in's library comes and goes with its instances. */
    void releaseIfAllReturned() noexcept
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (spare.size() + returned.size() != chunks.size() * blocksPerChunk)
            return;

        for (auto* chunk : chunks)
            munmap (chunk, slotBytes * blocksPerChunk);

        // Swapped out, so that their room goes too.
        std::vector<void*>().swap (chunks);
        std::vector<float*>().swap (spare);
        std::vector<float*>().swap (returned);

        if (pageTable >= 0)
            close (pageTable);

        pageTable = unopened;
    }

    /** For each of count blocks: whether the kernel has no page of its first floats
        samples in memory or in swap. Such a page of our own private anonymous mapping
        was never written since it was mapped or given back, so it reads as zeros. Asks
        the process's page table (/proc/self/pagemap, Linux only) a window of pages at a
        time, which costs a call per few hundred blocks instead of the page fault and the
        later flush that reading the zeros would cost per block. */
    void neverWritten (const float* const* blocks, size_t count, size_t floats, bool* result) noexcept
    {
        std::fill (result, result + count, false);

#if defined(__linux__)
        if (floats == 0 || floats > (size_t) kMaxBlockSize)
            return;

        const std::lock_guard<std::mutex> lock (mutex);

        if (chunks.empty() || pageSize == 0)
            return;

        if (pageTable == unopened)
        {
            // "self" is this process when opened: a child made by fork opens its own.
            static const bool forkHandled = pthread_atfork (nullptr, nullptr, [] { created->forgetPageTable(); }) == 0;
            pageTable = forkHandled ? open ("/proc/self/pagemap", O_RDONLY | O_CLOEXEC) : -1;
        }

        if (pageTable < 0)
            return;

        constexpr size_t windowPages = 512;
        uint64_t window[windowPages];
        uintptr_t windowFirst = 0, windowCount = 0;
        constexpr uintptr_t chunkBytes = slotBytes * blocksPerChunk;
        uintptr_t chunkFirst = 0, chunkEnd = 0; // the chunk of the block before: blocks come a chunk at a time

        for (size_t k = 0; k < count; ++k)
        {
            if (blocks[k] == nullptr)
                continue;

            const auto begin = reinterpret_cast<uintptr_t> (blocks[k]);
            const auto end = reinterpret_cast<uintptr_t> (blocks[k] + floats);

            // Only the pool's own mappings: elsewhere an absent page may hold a file's data.
            if (begin < chunkFirst || begin >= chunkEnd)
            {
                auto after = std::upper_bound (chunks.begin(), chunks.end(), begin,
                                               [] (uintptr_t address, void* chunk) { return address < reinterpret_cast<uintptr_t> (chunk); });

                if (after == chunks.begin())
                    continue;

                chunkFirst = reinterpret_cast<uintptr_t> (*(after - 1));
                chunkEnd = chunkFirst + chunkBytes;
            }

            if (end > chunkEnd)
                continue;

            const auto firstPage = begin / pageSize;
            const auto lastPage = (end - 1) / pageSize;

            if (firstPage < windowFirst || lastPage >= windowFirst + windowCount)
            {
                const auto got = pread (pageTable, window, sizeof (window), (off_t) (firstPage * sizeof (uint64_t)));
                windowFirst = firstPage;
                windowCount = got > 0 ? (uintptr_t) got / sizeof (uint64_t) : 0;

                if (lastPage >= windowFirst + windowCount)
                    continue;
            }

            // Bits 63, 62 and 61: present, swapped, file or shared. Any of them: not known zero.
            result[k] = std::none_of (window + (firstPage - windowFirst), window + (lastPage - windowFirst) + 1,
                                      [] (uint64_t entry) { return (entry >> 61) != 0; });
        }
#else
        (void) blocks;
#endif
    }

    float* take()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (! returned.empty())
            recycleReturned();

        if (spare.empty())
            addChunk();

        auto* block = spare.back();
        spare.pop_back();
        return block;
    }

    void give (float* block) noexcept
    {
        if (block == nullptr)
            return;

        const std::lock_guard<std::mutex> lock (mutex);

        try
        {
            returned.push_back (block);
        }
        catch (...)
        {
            clear (slotOf (block), 1); // no room to keep it: its pages go back now and the block stays unused
        }
    }

private:
    /** In a child made by fork, which runs alone: the table file opened was its parent's. */
    void forgetPageTable() noexcept
    {
        if (pageTable >= 0)
            close (pageTable);

        pageTable = unopened;
    }

    static constexpr size_t blockBytes = sizeof (float) * (size_t) kMaxBlockSize;
    static constexpr size_t staggerSpan = 4096, staggerStep = 256;
    static constexpr size_t slotBytes = blockBytes + staggerSpan;
    static constexpr size_t blocksPerChunk = 64;

    SignalBlockPool()
    {
        const long page = sysconf (_SC_PAGESIZE);
        pageAligned = page > 0 && slotBytes % (size_t) page == 0 && staggerSpan % (size_t) page == 0;
        pageSize = page > 0 ? (uintptr_t) page : 0;
    }

    /** Zeroes count adjacent slots: pages given back read as zeros; where that fails, by hand. */
    void clear (char* first, size_t count) noexcept
    {
        if (! pageAligned || madvise (first, slotBytes * count, MADV_DONTNEED) != 0)
            std::memset (first, 0, slotBytes * count);
    }

    /** The slot a block lies in: slots start at multiples of the stagger's span. */
    static char* slotOf (float* block) noexcept
    {
        const auto address = reinterpret_cast<uintptr_t> (block);
        return reinterpret_cast<char*> (address - address % staggerSpan);
    }

    void recycleReturned()
    {
        spare.reserve (spare.size() + returned.size());
        std::sort (returned.begin(), returned.end());

        for (size_t k = 0; k < returned.size();)
        {
            size_t run = 1;

            while (k + run < returned.size() && slotOf (returned[k + run]) == slotOf (returned[k + run - 1]) + slotBytes)
                ++run;

            clear (slotOf (returned[k]), run);
            k += run;
        }

        // Handed out from the lowest address first.
        spare.insert (spare.end(), returned.rbegin(), returned.rend());
        returned.clear();
    }

    void addChunk()
    {
        spare.reserve (spare.size() + blocksPerChunk);
        chunks.reserve (chunks.size() + 1);
        void* chunk = mmap (nullptr, slotBytes * blocksPerChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (chunk == MAP_FAILED)
            throw std::bad_alloc();

        // In address order, for the look-up of a block's chunk.
        chunks.insert (std::upper_bound (chunks.begin(), chunks.end(), chunk), chunk);

        // Handed out from the front of the chunk first.
        for (size_t k = blocksPerChunk; k-- > 0;)
        {
            char* slot = static_cast<char*> (chunk) + k * slotBytes;
            spare.push_back (reinterpret_cast<float*> (slot + (k * staggerStep) % staggerSpan));
        }
    }

    static inline SignalBlockPool* created = nullptr;

    std::mutex mutex;
    std::vector<void*> chunks;    // every mapping made, each of blocksPerChunk slots
    std::vector<float*> spare;    // zeroed, ready to hand out
    std::vector<float*> returned; // given back, not yet cleared
    bool pageAligned = false;
    uintptr_t pageSize = 0;
    static constexpr int unopened = -2;
    int pageTable = unopened; // the page table file, opened when first asked; -1: not readable here
};

/** Gives the pool's chunks back when the library unloads, if no block is out then. */
struct SignalBlockPoolRelease
{
    ~SignalBlockPoolRelease()
    {
        if (auto* pool = SignalBlockPool::ifCreated())
            pool->releaseIfAllReturned();
    }
} releaseAtUnload;
} // namespace

void signalPoolBlocksNeverWritten (const float* const* blocks, size_t count, size_t floats, bool* result) noexcept
{
    if (auto* pool = SignalBlockPool::ifCreated())
        pool->neverWritten (blocks, count, floats, result);
    else
        std::fill (result, result + count, false);
}

bool signalPoolBlockNeverWritten (const float* block, size_t floats) noexcept
{
    bool result = false;
    signalPoolBlocksNeverWritten (&block, 1, floats, &result);
    return result;
}

//==============================================================================
float* SimpleInlet::kEmptyBuffer = SimpleInlet::emptyBuffer();

float* SimpleInlet::emptyBuffer()
{
    return inletZeroBlock;
}

SimpleInlet::SimpleInlet()
{
    if (kEmptyBuffer == nullptr)
        kEmptyBuffer = emptyBuffer();
}

void SimpleInlet::disconnect()
{
    auto* outlet = sourceOutlet;

    if (outlet == nullptr)
        return;

    sourceOutlet = nullptr;

    if (auto* target = outlet->targetInlet)
    {
        outlet->targetInlet = nullptr;
        target->disconnect();
        outlet->targetObject = nullptr;
    }

    source = nullptr;
    connectedType = CONTYPE_FLOAT;
    buffer = emptyBuffer();
    SimpleObject::graphChanged();
}

void SimpleInlet::setInactive (bool on) noexcept
{
    if (inactive == on)
        return;

    inactive = on;
    SimpleObject::graphChanged();
}

//==============================================================================
SimpleOutlet::SimpleOutlet() = default;

SimpleOutlet::SimpleOutlet (SimpleObject* o, CONTYPE t, int i, std::string d)
    : type (t), index (i), description (std::move (d)), owner (o)
{
    if (description.empty())
        description = (type == CONTYPE_SIGNAL) ? "signal" : "data";

    makeSignalBlock();
}

void SimpleOutlet::makeSignalBlock()
{
    if (type == CONTYPE_SIGNAL && ownBuffer == nullptr)
        ownBuffer = SignalBlockPool::instance().take();
}

SimpleOutlet::~SimpleOutlet()
{
    if (! packed)
        SignalBlockPool::instance().give (ownBuffer);
}

float* SimpleOutlet::takePoolBlock()
{
    return SignalBlockPool::instance().take();
}

void SimpleOutlet::givePoolBlock (float* block) noexcept
{
    SignalBlockPool::instance().give (block);
}

void SimpleOutlet::disconnect()
{
    if (auto* t = targetInlet)
    {
        targetInlet = nullptr;
        t->disconnect();
    }

    targetObject = nullptr;
}
