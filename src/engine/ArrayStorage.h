#pragma once

#include "engine/KestroData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class PatchLog;
class RealtimeEventQueue;

/** Owns the buffer of one plain named array, made by a named-data line or an
    "array", and is the one place that replaces it: whichever object finds the
    record under its name resizes it here, and nothing is freed twice.

    The record has two views. record is the message thread's: a resize there shows
    at once (a bang right after it reports the new size, a value written right
    after it lands in the new buffer). audioView is what the audio thread reads; it
    changes only where no block is being rendered (between blocks, through the
    real-time queue, or while no audio runs), so the audio thread sees the whole old
    buffer or the whole new one, never half of each. Buffers the audio thread let go
    of are freed on the message thread (freeRetired). */
class ArrayStorage final : public std::enable_shared_from_this<ArrayStorage>
{
public:
    /** A record under name: flag 0 gives it a zeroed buffer of size floats, any
        other flag only the size, for an object that brings its own storage. Null
        when memory is short. Message thread. */
    static std::shared_ptr<ArrayStorage> create (const std::string& name, int64_t size, int32_t flag);

    ~ArrayStorage();

    ArrayStorage (const ArrayStorage&) = delete;
    ArrayStorage& operator= (const ArrayStorage&) = delete;

    /** Gives the record a new zeroed buffer of size floats. With a queue, audio may be
        rendering: the message thread's view changes now and the audio thread's at its
        next block. Without one, or on a thread other than the message thread (the
        audio thread itself, between or inside its own messages), both change now.
        False when memory is short or the size is out of bounds; nothing changes then.
        Allocates. Resizes of one record come from one thread at a time. A full queue
        is reported to the log (standard output without one). */
    bool resize (int64_t size, RealtimeEventQueue* queue, PatchLog* log = nullptr);

    /** Frees the buffers the audio thread let go of. Message thread. */
    void freeRetired() noexcept;

    /** The view of a record the calling thread may use: the audio thread's view off
        the message thread, the record itself on it. Records without an owner are
        their own view. */
    static KestroData* viewForThisThread (KestroData* record);

    /** The view the audio thread reads (for signal objects in render). */
    static KestroData* audioViewOf (KestroData* record) noexcept;

    /** The largest array a named-data line or an "array" may ask for: the bound
        every sample allocation from patch text shares. */
    static constexpr int64_t maxSize = KestroData::maxSize;

    KestroData record;
    KestroData audioView;

private:
    ArrayStorage() = default;

    struct Buffer
    {
        float* data = nullptr;
        int64_t size = 0;
        Buffer* next = nullptr;
    };

    /** A zeroed array of size floats (one at least), freed with std::free; null when
        memory is short. */
    static float* allocateZeroed (int64_t size) noexcept;
    static Buffer* makeBuffer (int64_t size) noexcept;
    static void destroy (Buffer* b) noexcept;
    void retire (float* data, int64_t size, Buffer* node) noexcept;

    /** Puts the offered buffer in the audio view and retires the old one. Where no
        block is being rendered. */
    void install() noexcept;

    std::atomic<Buffer*> offered { nullptr };
    std::atomic<Buffer*> retired { nullptr };
};
