#pragma once

#include "engine/SimpleObject.h"
#include "objects/signal/SharedTables.h"

#include <atomic>
#include <string>

/** "operator~": one self-fed sine operator for building FM algorithms out of patch
    objects. Frequency, feedback and phase offset arrive as signals; numbers reset
    the phase, pick a coarser table and set the bit depth of the quantised output. */
class Operator final : public SimpleObject
{
public:
    Operator (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}
    /** Recomputes every table's increment per hertz; the pitch stays. */
    void setSampleRate (float rate) override;

private:
    /** The table in use: size, entries and increment always change together, so a
        block never mixes one table's size with another's entries. Any thread may
        write it; render reads it once per block. */
    std::atomic<int> activeTable { 0 };
    const float* const* tables; // shared by every operator
    double increments[shared_tables::numFmTables] {};
    double phase = 0.0;
    double feedbackState = 0.0;
    std::atomic<int> bitDepth { 8 };
};
