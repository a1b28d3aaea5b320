#pragma once

#include "engine/ArrayStorage.h"
#include "engine/KestroData.h"
#include "engine/SimpleObject.h"

#include <cstdint>
#include <memory>

/** Message objects for named float arrays: "array" declares one, "tabwrite"
    writes an element, "tabread" reads one. Records are found by name in the
    controller's named data; only records of kind plainArray are used. */

//==============================================================================
/** "array": a named, zero-filled float array that it registers under its first
    argument when the name is free. A number on inlet 0 resizes the array found
    under the name (a named-data line's, another "array"'s or its own), zeroing
    every element; a bang reports its size. The message thread sees a resize at
    once; while audio runs, signal objects see it from the next block. */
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
