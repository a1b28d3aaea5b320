#pragma once

#include "engine/KestroData.h"
#include "engine/SimpleObject.h"
#include "engine/ZeroedFloats.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** The named ring that "delwrite~" fills and "delread~" reads.

    Only this class registers records of kind delayLine, so a record of that kind
    found by name is always one of these. It is shared: the writer and every reader
    hold it through a shared_ptr, so it outlives whichever of them goes first and
    no reader ever points into a destroyed record. It leaves the controller's map
    when its last holder goes. data and size describe the samples themselves.

    The validity check a reader makes per block is one atomic load of writing: it
    is true while a writer fills the samples and false once that writer is gone
    (or before any writer came). A later writer under the same name adopts a
    record that has no writer, so waiting readers follow it. Holders are set up on
    the message thread (activate); render never allocates, locks or looks up. */
struct DelayLineRecord final : public KestroData,
                               public std::enable_shared_from_this<DelayLineRecord>
{
    DelayLineRecord (const std::string& recordName, SimpleObjectController* registryToUse);
    ~DelayLineRecord();

    /** The shared owner of a registered record, or null when it is not a delay line. */
    static std::shared_ptr<DelayLineRecord> fromNamedData (KestroData* record);

    /** Made or handed over on the message thread (activate); the writer's render
        fills it and readers' renders read it on the audio thread. */
    ZeroedFloats samples;
    /** Written by the writer's render, read by readers' renders: both audio thread, relaxed. */
    std::atomic<int64_t> writePosition { 0 };
    /** Set and cleared on the message thread (release), read per block by readers (acquire). */
    std::atomic<bool> writing { false };
    /** Message thread only: set when the record is published, read when it leaves. */
    SimpleObjectController* registry = nullptr;

    DelayLineRecord (const DelayLineRecord&) = delete;
    DelayLineRecord& operator= (const DelayLineRecord&) = delete;
};

//==============================================================================
/** "delwrite~": writes its input into a named ring and passes the input on. The
    ring holds "arg2" samples (44100 when 0 or absent), at most KestroData::maxSize. */
class DelayWrite final : public SimpleObject
{
public:
    DelayWrite (int argc, const std::string* argv);
    ~DelayWrite() override;

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}
    /** Publishes the ring under its name. Message thread. */
    void activate() override;

    int64_t getLength() const noexcept { return length; }

private:
    std::string bufferName;
    int64_t length = 0;
    std::shared_ptr<DelayLineRecord> ring;
};

//==============================================================================
/** "delread~": reads a named ring a number of samples behind its writer. Each
    reader keeps its own read position, so several readers may share one ring. */
class DelayRead final : public SimpleObject
{
public:
    DelayRead (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
    /** Finds (or reserves) the ring of its name. Message thread. */
    void activate() override;

    bool isLinked() const noexcept { return ring != nullptr; }

private:
    void applyDelay() noexcept;

    int64_t delaySamples = 0;
    std::string bufferName;
    std::shared_ptr<DelayLineRecord> ring;
    std::atomic<int64_t> readPosition { 0 };
};

//==============================================================================
/** "delay~": a delay of up to 65,535 samples whose read head glides to a new
    time when interpolation is on. */
class SimpleDelay final : public SimpleObject
{
public:
    SimpleDelay (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void setSampleRate (float rate) override;

    /** Samples between the writer and the read head (for tests). */
    double getCurrentDelay() const noexcept;
    double getTargetDelay() const noexcept { return targetDelay; }

    static constexpr int ringSize = 65536;

private:
    void setDelaySamples (int d) noexcept;

    bool interpolate = false;
    ZeroedDoubles ring; // fresh zero pages until rendered into
    double readPosition = 0.0;
    int32_t writeIndex = 10;
    double targetDelay = 0.0;
    double speed = 1.0;
    float glideLength = 6000.0f;
    float glideCounter = 0.0f;
};
