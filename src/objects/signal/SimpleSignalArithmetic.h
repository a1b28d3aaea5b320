#pragma once

#include "engine/SimpleObject.h"
#include "engine/SimpleRenderOrderState.h"

/*  Signal-rate arithmetic: "+~", "-~", "*~", "/~", "max~", "min~", "clip~", "pow~".

    Each combines the block on inlet 0 with either a second block or a stored
    number. All use the counting constructor, so an inlet that is unconnected
    (or fed by a number source) has no block and the stored number is used.
    While inlet 0 has no block nothing is written and the outlet keeps its last
    block ("pow~" writes zeros when both operands are absent).

    Stored numbers are written by floatvalue on the sender's thread and read
    once per block by render on the audio thread. Texts and bangs are ignored. */

/** What the operators share: render reads only the inlets' blocks and the
    stored numbers, so the runner may gather them with their kind; bangs and
    texts are ignored. */
class SimpleSignalOperator : public SimpleObject
{
public:
    bool rendersSelfContained() const noexcept override { return true; }
    BatchRender batchRender() const noexcept override { return renderEach; }
    /** Most write only while inlet 0 has a block. */
    bool rendersEveryOutlet() const noexcept override { return inlets[0]->buffer != nullptr; }
    void bang (int) override {}
    void stringvalue (int, const char*) override {}

protected:
    SimpleSignalOperator (const char* name, int inletCount, int argc, const std::string* argv)
        : SimpleObject (name, inletCount, 1, argc, argv)
    {
    }
};

/** "+~": x + y, or x + R. */
class SimplePlusTilde final : public SimpleSignalOperator, public SimpleSlotBatch
{
public:
    SimplePlusTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    BatchRender batchRender() const noexcept override { return renderTogether; }
    SimpleSlotBatch::Render slotBatchRender() const noexcept override { return renderOnSlots; }
    void* batchSlot() const noexcept override { return stored.get(); }
    /** As many as "osc~" takes, so that in chains of both each batch spans the same chains. */
    int mostInBatch() const noexcept override { return 16; }
    void floatvalue (int inlet, const float* value) override;

    /** Renders each entry as render does, on the blocks its entry holds. Audio thread. */
    static void renderTogether (const SignalPorts* entries, int count, int n) noexcept;

    /** renderTogether, with each entry's R given beside it. Audio thread. */
    static void renderOnSlots (const SignalPorts* entries, void* const* states, int count, int n) noexcept;

private:
    SimpleStateSlot<float> stored; // R, in a slot beside other operators'

public:
    float& right = *stored;
};

/** "-~": x - y, x - R, or L - y while inlet 0 has no block. */
class SimpleSubtractTilde final : public SimpleSignalOperator
{
public:
    SimpleSubtractTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    bool rendersEveryOutlet() const noexcept override { return inlets[0]->buffer != nullptr || inlets[1]->buffer != nullptr; }
    void floatvalue (int inlet, const float* value) override;

    float left = 0.0f;
    float right = 0.0f;
};

/** "*~": x * y, or x * R. A stored factor of 0 marks inlet 0 inactive, so the
    branch feeding it is not rendered until the factor becomes non-zero again. */
class SimpleMultiplyTilde final : public SimpleSignalOperator, public SimpleSlotBatch
{
public:
    SimpleMultiplyTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    BatchRender batchRender() const noexcept override { return renderTogether; }
    SimpleSlotBatch::Render slotBatchRender() const noexcept override { return renderOnSlots; }
    void* batchSlot() const noexcept override { return stored.get(); }
    /** As many as "osc~" takes, so that in chains of both each batch spans the same chains. */
    int mostInBatch() const noexcept override { return 16; }
    bool maySwitchOffInlet (int inlet) const noexcept override;
    void floatvalue (int inlet, const float* value) override;

    /** Renders each entry as render does, on the blocks its entry holds. Audio thread. */
    static void renderTogether (const SignalPorts* entries, int count, int n) noexcept;

    /** renderTogether, with each entry's R given beside it. Audio thread. */
    static void renderOnSlots (const SignalPorts* entries, void* const* states, int count, int n) noexcept;

private:
    SimpleStateSlot<float> stored; // R, in a slot beside other operators'

public:
    float& right = *stored;
};

/** "/~": x / d with d = y or R; a zero divisor gives 0, never an infinity. */
class SimpleDivideTilde final : public SimpleSignalOperator
{
public:
    SimpleDivideTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;

    float right = 0.0f;
};

/** "max~": x when x > b, else b (b = y or R). */
class SimpleMaxTilde final : public SimpleSignalOperator
{
public:
    SimpleMaxTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;

    float right = 0.0f;
};

/** "min~": x when x < b, else b (b = y or R). */
class SimpleMinTilde final : public SimpleSignalOperator
{
public:
    SimpleMinTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;

    float right = 0.0f;
};

/** "clip~": limits x to lo..hi; the upper bound wins when the bounds cross. */
class SimpleClipTilde final : public SimpleSignalOperator
{
public:
    SimpleClipTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;

    float lower = 0.0f;
    float upper = 0.0f;
};

/** "pow~": powf of base and exponent, each a block or a stored number. A stored
    base or exponent of exactly 0 gives 0. */
class SimplePowTilde final : public SimpleSignalOperator
{
public:
    SimplePowTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    bool rendersEveryOutlet() const noexcept override { return true; }
    void floatvalue (int inlet, const float* value) override;

    float base = 0.0f;
    float exponent = 0.0f;
};
