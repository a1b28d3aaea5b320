#pragma once

#include "engine/SimpleObject.h"
#include "engine/SimpleRenderOrder.h"

#include <memory>
#include <vector>

/*  Signal routing and metering: "sig~", "split~", "join~", "rms~". */

/** "sig~": a constant signal holding the last number (or text read as a number)
    received on any inlet. */
class SimpleSigTilde final : public SimpleObject
{
public:
    SimpleSigTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    bool rendersSelfContained() const noexcept override { return true; }
    bool rendersEveryOutlet() const noexcept override { return true; }
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    /** Every text is read with atof, attribute texts included (they give 0). */
    void stringvalue (int inlet, const char* text) override;

    float value = 0.0f;
};

/** "split~": hands its input block to every outlet without copying.

    Its outlets carry externalBuffer, so the renderer never points them at their
    own blocks; render re-points them (and their targets) whenever the input
    block changes, which after the first block is never. Audio thread only. */
class SimpleSplitTilde final : public SimpleObject
{
public:
    SimpleSplitTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}
};

/** "join~": the sample-wise sum of its signal inlets, inlet 0 first. A planned pass may
    add inlets ahead of the render (SimpleInletSum); the render adds the rest. */
class SimpleJoinTilde final : public SimpleObject, public SimpleInletSum
{
public:
    SimpleJoinTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void addInletsAhead (const float* const* blocks, size_t first, size_t last, int n) noexcept override;
    bool rendersSelfContained() const noexcept override { return true; }
    bool rendersEveryOutlet() const noexcept override { return inlets[0]->buffer != nullptr; }
    void bang (int) override {}
    void floatvalue (int, const float*) override {}

private:
    // The inlets' blocks, gathered once at the start of each render: the sum visits
    // every inlet once per sixteen samples, and a large join~ would otherwise walk
    // all its inlet objects that often. One per inlet; the inlets are fixed at construction.
    std::vector<const float*> sources;
    // The sum of the inlets added ahead this pass, kMaxBlockSize floats, and how many
    // inlets it holds (0 outside a pass).
    std::unique_ptr<float[]> partial;
    size_t summedAhead = 0;
};

/** "rms~": running root mean square over a sliding window of 1 to 16384
    samples, plus the input passed through unchanged.

    The running sum is updated per sample (no re-summing), so the cost per
    sample does not depend on the window length. */
class SimpleRMSTilde final : public SimpleObject
{
public:
    SimpleRMSTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void setSampleRate (float rate) override;

    static constexpr int maxWindow = 16384;

    float windowSeconds = 0.5f;
    int windowSamples = maxWindow;
    float reciprocal = 1.0f / (float) maxWindow;
    int writeIndex = 0;
    float runningSum = 0.0f;
    float currentRms = 0.0f;
    std::vector<float> ring;

private:
    void updateWindow() noexcept;
};
