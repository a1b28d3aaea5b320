#pragma once

#include "engine/SimpleObject.h"

#include <cstdint>
#include <string>

struct KestroData;

/** "tabread~" and "tabwrite~": read and write the patch's named float arrays.

    Both look the array up by name in the controller at the start of every block
    and keep no pointer to it between blocks, so an array that is declared,
    replaced or destroyed later is never read through a stale pointer. The lookup
    is a find in the controller's map with the stored name: it compares in place
    and allocates nothing. A name owned by anything that is not an array (a delay
    line) is refused and acts as a missing array. */

/** "tabread~": reads an array at the positions of an index signal (no, linear or
    cubic interpolation), or, with no index signal, plays a stretch of it once
    per trigger with a sample countdown for sample-accurate starts. */
class TabReadSignal final : public SimpleObject
{
public:
    TabReadSignal (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void activate() override;

private:
    void renderIndexed (const KestroData& table, const float* positions, float* out, int n) const noexcept;
    void renderTriggered (const KestroData& table, float* out, int n) noexcept;

    std::string arrayName;
    int32_t position = 0;
    int32_t left = 0;
    int32_t countdown = -1; // -1: no playback pending
    int32_t startIndex = 0;
    int32_t endIndex = 0;
    int32_t interpolation = 0;
};

/** "tabwrite~": records its input into an array from a position to the end,
    passes the input through, and notifies the array's name (payload: the size as
    int32_t) on the audio thread when the recording reaches the end. */
class TabWriteSignal final : public SimpleObject
{
public:
    TabWriteSignal (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void activate() override;

private:
    std::string arrayName;
    int32_t position = -1; // -1: never started
};

/** The array stored under name when it is one tables may use (a plain array or a
    signal table with storage), as the audio thread sees it, otherwise null.
    Allocates nothing; audio thread safe while the controller's map is not being changed. */
KestroData* findSignalTable (const SimpleObjectController* controller, const std::string& name) noexcept;
