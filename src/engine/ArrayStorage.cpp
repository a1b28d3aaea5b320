#include "engine/ArrayStorage.h"

#include "engine/PatchLog.h"
#include "engine/RealtimeEventQueue.h"
#include "engine/SimpleThread.h"
#include "engine/SimpleUtility.h"

#include <algorithm>
#include <cstdlib>
#include <new>

std::shared_ptr<ArrayStorage> ArrayStorage::create (const std::string& name, int64_t size, int32_t flag)
{
    std::shared_ptr<ArrayStorage> s (new (std::nothrow) ArrayStorage());

    if (s == nullptr)
        return nullptr;

    s->record.name = name;
    s->record.size = size;
    s->record.flag = flag;
    s->record.kind = KestroData::plainArray;
    s->record.storage = s.get();

    if (flag == 0)
    {
        s->record.data = allocateZeroed (size);

        if (s->record.data == nullptr)
            return nullptr;
    }

    s->audioView = s->record;
    return s;
}

ArrayStorage::~ArrayStorage()
{
    // The message thread's buffer is either the one still offered or the audio view's.
    destroy (offered.exchange (nullptr));
    freeRetired();
    std::free (audioView.data);
}

float* ArrayStorage::allocateZeroed (int64_t size) noexcept
{
    // One float at least, so a record of size 0 still has an array. calloc: large arrays
    // come as fresh pages that are zero already, so nothing writes them before use.
    return static_cast<float*> (std::calloc ((size_t) std::max<int64_t> (size, 1), sizeof (float)));
}

ArrayStorage::Buffer* ArrayStorage::makeBuffer (int64_t size) noexcept
{
    auto* b = new (std::nothrow) Buffer();

    if (b == nullptr)
        return nullptr;

    b->data = allocateZeroed (size);
    b->size = size;

    if (b->data == nullptr)
    {
        delete b;
        return nullptr;
    }

    return b;
}

void ArrayStorage::destroy (Buffer* b) noexcept
{
    if (b != nullptr)
    {
        std::free (b->data);
        delete b;
    }
}

void ArrayStorage::retire (float* data, int64_t size, Buffer* node) noexcept
{
    node->data = data;
    node->size = size;
    node->next = retired.load();

    while (! retired.compare_exchange_weak (node->next, node))
    {
    }
}

void ArrayStorage::freeRetired() noexcept
{
    for (auto* b = retired.exchange (nullptr); b != nullptr;)
    {
        auto* next = b->next;
        destroy (b);
        b = next;
    }
}

bool ArrayStorage::resize (int64_t size, RealtimeEventQueue* queue, PatchLog* log)
{
    if (size < 0 || size > maxSize)
        return false;

    const bool onMessageThread = isMessageThread();

    if (onMessageThread)
        freeRetired();

    auto* b = makeBuffer (size);

    if (b == nullptr)
        return false;

    if (queue != nullptr && onMessageThread)
    {
        // The message thread works on the new buffer from now on; the audio thread
        // takes it at its next block.
        record.data = b->data;
        record.size = size;

        // A buffer offered earlier and not yet taken was never seen by the audio thread.
        destroy (offered.exchange (b));

        std::weak_ptr<ArrayStorage> self = weak_from_this();

        if (! queue->push ([self] { if (auto s = self.lock()) s->install(); }))
        {
            if (log != nullptr)
                log->write ("array \"%s\": the real-time queue is full; audio takes the new size with the next resize",
                            record.name.c_str());
            else
                print ("array \"%s\": the real-time queue is full; audio takes the new size with the next resize",
                       record.name.c_str());
        }

        return true;
    }

    // No block is being rendered meanwhile: no audio runs, or this is the audio thread.
    Buffer* pending = offered.exchange (nullptr);
    float* const oldAudio = audioView.data;
    const int64_t oldAudioSize = audioView.size;

    record.data = audioView.data = b->data;
    record.size = audioView.size = size;

    if (onMessageThread)
    {
        std::free (oldAudio);
        destroy (pending);
        delete b;
        return true;
    }

    // Freeing is the message thread's work; the nodes carry the buffers there.
    retire (oldAudio, oldAudioSize, b);

    if (pending != nullptr)
        retire (pending->data, pending->size, pending);

    return true;
}

void ArrayStorage::install() noexcept
{
    auto* b = offered.exchange (nullptr);

    if (b == nullptr)
        return;

    float* const old = audioView.data;
    const int64_t oldSize = audioView.size;
    audioView.data = b->data;
    audioView.size = b->size;
    retire (old, oldSize, b);
}

KestroData* ArrayStorage::viewForThisThread (KestroData* r)
{
    if (r == nullptr || r->storage == nullptr || isMessageThread())
        return r;

    return &r->storage->audioView;
}

KestroData* ArrayStorage::audioViewOf (KestroData* r) noexcept
{
    return r != nullptr && r->storage != nullptr ? &r->storage->audioView : r;
}
