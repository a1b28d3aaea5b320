#pragma once

#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"

/** "dac~": where the patch's sound leaves the graph. The processor sets the two
    output channels of the block, then pulls this object; render copies the left
    and right inlet blocks there. No gain, no clipping. Messages do nothing. */
class SimpleDac final : public SimpleObject,
                        public SimpleAudioSink
{
public:
    SimpleDac (int argc, const std::string* argv);
    ~SimpleDac() override = default;

    void render (int n) noexcept override;
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}

    void setOutputs (float* left, float* right) noexcept override
    {
        outputLeft = left;
        outputRight = right;
    }

    /** Destinations of the next render; set on the audio thread before each pull.
        Not owned; null skips that side (the right one with a mono output). */
    float* outputLeft = nullptr;
    float* outputRight = nullptr;
};
