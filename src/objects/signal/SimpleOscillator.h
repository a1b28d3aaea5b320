#pragma once

#include "engine/NumericHelpers.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleRenderOrderState.h"

#include <cmath>

/*  Phase and table oscillators: "osc~", "phasor~", "triangle~", "saw~".

    Every table has 65536 entries and is built once per process, on the first
    construction of an object that reads it, then shared read-only by every
    instance. Sine and triangle are the shared tables (SharedTables.h). */

namespace oscillator_tables
{
constexpr int size = 65536;

/** The two-sample edge shape of "saw~": 1 down to -0.5, -1/3 at the middle, back up to 1. */
const float* sawEdge();
} // namespace oscillator_tables

namespace oscillator_phase
{
/** Limits a frequency number to 0..20000 Hz (upper limit first). */
inline float limitFrequency (float hz) noexcept
{
    if (hz > 20000.0f)
        hz = 20000.0f;

    if (hz < 0.0f)
        hz = 0.0f;

    return hz;
}

/** Limits a phase number to 0..1 (upper limit first). */
inline float limitUnit (float v) noexcept
{
    if (v > 1.0f)
        v = 1.0f;

    if (v < 0.0f)
        v = 0.0f;

    return v;
}
} // namespace oscillator_phase

//==============================================================================
/** Base of table oscillators with a signal frequency inlet and a phase inlet.
    The phase is in table positions (0 to 65536); render is the subclass's.

    Numbers arrive on the sender's thread and are stored as plain floats that
    render reads at its next block. */
class KestroOscillatorBaseType : public SimpleObject
{
public:
    KestroOscillatorBaseType (int argc, const std::string* argv);

    /** Inlet 0: frequency in Hz (0..20000). Inlet 1: phase 0..1, scaled to 0..65535. */
    void floatvalue (int inlet, const float* value) override;
    void reset() override;
    void setSampleRate (float rate) override;

    /** What render reads and writes each block, in a slot beside other oscillators'. */
    struct PhaseState
    {
        float phase = 0.0f;
        float increment = 0.0f;
        float frequency = 0.0f;
        float scale = 65536.0f / 44100.0f;
    };

protected:
    SimpleStateSlot<PhaseState> state;

public:
    float& phase = state->phase;
    float& increment = state->increment;
    float& frequency = state->frequency;
    float& scale = state->scale;
};

/** "osc~": sine read from the shared table at the truncated phase. The frequency
    comes sample by sample from inlet 0's block, or from the stored number while
    inlet 0 is wired to a number source. */
class SimpleOscillator final : public KestroOscillatorBaseType, public SimpleSlotBatch
{
public:
    SimpleOscillator (int argc, const std::string* argv);

    void render (int n) noexcept override;
    bool rendersSelfContained() const noexcept override { return true; }
    BatchRender batchRender() const noexcept override { return renderTogether; }
    bool rendersEveryOutlet() const noexcept override { return true; }
    SimpleSlotBatch::Render slotBatchRender() const noexcept override { return renderOnSlots; }
    void* batchSlot() const noexcept override { return state.get(); }
    /** Sixteen: one register's worth of lanes where the processor has the wide ones. */
    int mostInBatch() const noexcept override { return 16; }

    /** Renders the given oscillators, four at a time in the lanes of one vector
        loop where the processor has them: the phase of one oscillator is a chain of
        additions that cannot overlap, those of four can. Each lane performs exactly
        the operations of render, so every block and phase is the same. Audio thread. */
    static void renderTogether (const SignalPorts* entries, int count, int n) noexcept;

    /** renderTogether, with each entry's PhaseState given beside it. Audio thread. */
    static void renderOnSlots (const SignalPorts* entries, void* const* states, int count, int n) noexcept;

private:
    /** render, on the given frequency block (null: the stored number) and output block. */
    static void renderInto (PhaseState& s, const float* hz, float* out, int n) noexcept;
    static void renderFour (const SignalPorts* const* four, PhaseState* const* lanes, int n) noexcept;
};

/** Base of the oscillators whose phase runs 0..1 and steps by frequency / rate each
    sample. Inlet 0: frequency in Hz (0..20000), from "arg1" at first. Inlet 1: the
    phase, 0..1. Render is the subclass's. Numbers arrive on the sender's thread and
    are stored as plain floats that render reads at its next block. */
class UnitPhaseOscillator : public SimpleObject
{
public:
    UnitPhaseOscillator (const std::string& name, int inletCount, int outletCount,
                         int argc, const std::string* argv);

    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void reset() override;
    void setSampleRate (float rate) override;

    float phase = 0.0f;
    float increment = 0.0f;
    float frequency = 0.0f;

private:
    void setFrequency (float hz) noexcept;
};

/** "phasor~": the raw phase ramp 0..1, banging outlet 1 on every wrap. The bang
    runs on the audio thread inside render. */
class SimpleSaw final : public UnitPhaseOscillator
{
public:
    SimpleSaw (int argc, const std::string* argv);

    void render (int n) noexcept override;
};

/** "triangle~": triangle table smoothed by a one-pole average, which rounds the
    corners (and delays the wave slightly). */
class SimpleTriangle final : public SimpleObject
{
public:
    SimpleTriangle (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void reset() override;
    void setSampleRate (float rate) override;

    float phase = 0.0f;
    float phaseSetting = 0.0f;
    float increment = 0.0f;
    float previous = 0.0f;
    float frequency = 0.0f;

private:
    const float* table = nullptr;
};

/** "saw~": two levels (-1/3, then 1) whose two edges per cycle follow the edge
    table stretched over two samples. */
class BandlimitedSaw final : public UnitPhaseOscillator
{
public:
    BandlimitedSaw (int argc, const std::string* argv);

    void render (int n) noexcept override;

private:
    const float* edge = nullptr;
};
