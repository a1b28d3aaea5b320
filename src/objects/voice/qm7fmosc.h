#pragma once

#include "engine/SimpleObject.h"
#include "objects/signal/SharedTables.h"

#include <atomic>
#include <string>

/** "qm7fmosc~": one FM oscillator of the FM voice as a patch object. A modulator
    operator phase-modulates a carrier operator, both reading one sine table and
    both fed back on themselves; envelopes and an LFO arrive as signals; the two
    frequencies glide; an optional key-tracked limit tames feedback and index at
    high notes.

    Numbers may arrive on any thread and are stored at once; render runs on the
    audio thread. The sine tables are built once per process and shared. */
class qm7fmosc final : public SimpleObject
{
public:
    qm7fmosc (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    /** Inlets 0..21, and 22 (no inlet of its own) for the quantisation exponent. */
    void floatvalue (int inlet, const float* value) override;
    /** Texts are not numbers here. */
    void stringvalue (int, const char*) override {}
    /** Recomputes every table's phase step for the new rate and the glide length. */
    void setSampleRate (float rate) override;

    /** The three factors of the key-tracked limit: on the carrier feedback, the
        modulator feedback and the index. Computed from the glided base frequencies
        and the raw index. */
    struct LimitFactors
    {
        float carrierFeedback = 1.0f, modulatorFeedback = 1.0f, index = 1.0f;
    };

    static LimitFactors keyTrackedLimits (float carrierHz, float modulatorHz, float indexValue) noexcept;

    /** Queries for tests and views; any thread, values may be a block old. */
    int activeTableSize() const noexcept { return shared_tables::fmTableSize (activeTable.load (std::memory_order_relaxed)); }
    float carrierFrequency() const noexcept { return carrierCurrent; }
    float modulatorFrequency() const noexcept { return modulatorCurrent; }
    int glideLengthInSamples() const noexcept { return glideLength; }

private:
    void restartGlides() noexcept;

    // The table in use: render reads it once per block, so a block never mixes
    // one table's size with another's entries.
    std::atomic<int> activeTable { 5 };
    double factors[shared_tables::numFmTables] {};

    double carrierPhase = 0.0, modulatorPhase = 0.0;
    double carrierMemory = 0.0, modulatorMemory = 0.0;
    std::atomic<int> quantisationExponent { 8 };

    float glideTime = 0.0f;
    int glideLength = 0;
    float carrierTarget = 0.0f, carrierCurrent = 0.0f, carrierStep = 0.0f;
    int carrierCount = 0;
    float modulatorTarget = 0.0f, modulatorCurrent = 0.0f, modulatorStep = 0.0f;
    int modulatorCount = 0;

    float fixedTrigger = 0.0f, fixedFrequency = 0.0f;
    float carrierFeedback = 0.0f, carrierFeedbackSmoothed = 0.0f, carrierFeedbackEnvAmount = 0.0f;
    float modIndex = 0.0f, modIndexSmoothed = 0.0f, indexEnvAmount = 0.0f;
    float wahAmount = 0.0f, wahSmoothed = 0.0f;
    float modFeedback = 0.0f, modFeedbackSmoothed = 0.0f, modFeedbackEnvAmount = 0.0f;
    float volume = 0.0f, volumeSmoothed = 0.0f;
    float vibratoAmount = 0.0f;
    float tremoloAmount = 0.0f, tremoloSmoothed = 0.0f;
    float limit = 0.0f;
};
