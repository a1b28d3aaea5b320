#pragma once

#include "engine/KestroData.h"
#include "engine/SimpleObject.h"

#include <atomic>
#include <cstdint>
#include <memory>

/** Message objects for named float arrays: "array" declares one, "tabwrite"
    writes an element, "tabread" reads one. Records are found by name in the
    controller's named data; only records of kind plainArray are used. */

//==============================================================================
/** The element buffer behind one "array" and the buffers resizes take out of it.

    Signal objects read record.data on the audio thread during a block, so a resize
    made while audio runs never replaces the buffer in place: the message thread
    prepares the new buffer (offer), the audio thread installs it between blocks
    (install, through the real-time queue) and hands the old one back on a lock-free
    list, which the message thread frees later (freeRetired). Queued installs share
    ownership of this object, so one still waiting when the "array" goes finds it alive. */
class ArrayStorage final
{
public:
    ArrayStorage() = default;
    ~ArrayStorage();

    ArrayStorage (const ArrayStorage&) = delete;
    ArrayStorage& operator= (const ArrayStorage&) = delete;

    /** Makes a zeroed buffer of size floats for the next install; a buffer offered
        earlier and not yet installed is dropped. False when memory is short.
        Message thread (or the audio thread for a resize delivered there). */
    bool offer (int64_t size);

    /** Puts the offered buffer in the record and retires the old one; does nothing
        when no buffer waits. Runs where no block is being rendered: between blocks
        on the audio thread, or on the message thread while the audio thread is kept out. */
    void install() noexcept;

    /** Frees the buffers install has retired. Message thread. */
    void freeRetired() noexcept;

    KestroData record;

private:
    struct Buffer
    {
        float* data = nullptr;
        int64_t size = 0;
        Buffer* next = nullptr;
    };

    static void destroy (Buffer* b) noexcept;

    std::atomic<Buffer*> offered { nullptr };
    std::atomic<Buffer*> retired { nullptr };
};

//==============================================================================
/** "array": a named, zero-filled float array that it registers under its first
    argument when the name is free. A number on inlet 0 resizes it (zeroing every
    element) and a bang reports its size. While audio runs, a resize takes effect
    at the start of the next block. */
class SimpleArray final : public SimpleObject
{
public:
    SimpleArray (int argc, const std::string* argv);
    ~SimpleArray() override;

    void render (int) override {}
    void activate() override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

    /** This object's own record (registered or not). */
    const KestroData& getOwnRecord() const noexcept { return storage->record; }

    /** The largest size a resize accepts, as for named-data lines. */
    static constexpr int64_t maxSize = int64_t (1) << 24;

private:
    /** The record under our name: the registered one, or our own when the name is free.
        nullptr when the name holds data of another kind. */
    KestroData* findRecord();
    void logOnce (const char* reason);

    std::shared_ptr<ArrayStorage> storage;
    std::string arrayName;
    bool logged = false;
};

/** "tabwrite": stores the number on inlet 1 at the index set on inlet 0. */
class TabWrite final : public SimpleObject
{
public:
    TabWrite (int argc, const std::string* argv);
    void render (int) override {}
    void activate() override;
    void floatvalue (int inlet, const float* value) override;

private:
    std::string arrayName;
    int32_t writeIndex = 0;
};

/** "tabread": sends the element at the index that arrives on inlet 0. */
class TabRead final : public SimpleObject
{
public:
    TabRead (int argc, const std::string* argv);
    void render (int) override {}
    void activate() override;
    void floatvalue (int inlet, const float* value) override;

private:
    std::string arrayName;
};
