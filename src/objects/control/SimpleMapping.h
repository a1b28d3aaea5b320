#pragma once

#include "engine/SimpleObject.h"

#include <atomic>
#include <cstdint>

/** Message objects that shape or produce numbers: "clip", "range", "curve",
    "random" and "count". They run on whichever thread delivers the message,
    allocate nothing and send at once.

    Creation arguments are read when the object is made. An argument naming a patch
    variable is read again in activate, when a controller exists, and takes the
    variable's value; the others are not, so numbers that reached an object in the
    load pass before its activation are kept. */

//==============================================================================
/** "clip": limits a number to a lower and an upper bound; all inlets hot. */
class SimpleClip final : public SimpleObject
{
public:
    SimpleClip (int argc, const std::string* argv);
    void render (int) override {}
    void activate() override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    void readArguments();

    float value = 0.0f, lower = 0.0f, upper = 0.0f;
};

/** "range": maps inlet 0 from the input range to the output range and limits it
    to the output bounds; inlets 1 to 4 are cold. */
class SimpleRange final : public SimpleObject
{
public:
    SimpleRange (int argc, const std::string* argv);
    void render (int) override {}
    void activate() override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    void readArguments();

    float outMin = 0.0f, outMax = 0.0f, inMin = 0.0f, inMax = 1.0f;
};

/** "curve": bends a 0-to-1 value by a coefficient; both inlets hot. */
class SimpleCurve final : public SimpleObject
{
public:
    SimpleCurve (int argc, const std::string* argv);
    void render (int) override {}
    void activate() override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    float x = 0.0f;
    float coefficient = 0.0f;
};

/** "random": uniform numbers from a minimal-standard generator. Each generator is
    seeded from the clock mixed with a process-wide counter, so generators made in
    the same microsecond still start far apart. With a range N it sends whole
    numbers from 0 up to but never including N. A draw may come from the message
    thread and the audio thread at once: the state advances in one atomic step. */
class SimpleRandom final : public SimpleObject
{
public:
    SimpleRandom (int argc, const std::string* argv);
    void render (int) override {}
    void activate() override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;

    /** Restarts the sequence from a generator state; 0 and values of the modulus
        or above are brought into 1 .. 2147483646. Message thread. */
    void seed (uint32_t state) noexcept;
    uint32_t getState() const noexcept { return state.load (std::memory_order_relaxed); }

    /** The minimal standard step: (48271 * s) mod 2147483647. */
    static uint32_t nextState (uint32_t s) noexcept;

    static constexpr uint32_t modulus = 2147483647u;

    /** A start state in 1 .. 2147483646 from a clock reading and a creation count,
        passed through a 64-bit mixer so neighbouring inputs land far apart. */
    static uint32_t mixSeed (uint64_t clockMicros, uint64_t count) noexcept;

private:
    /** Advances the state by two steps atomically and returns both new states. */
    void drawPair (uint32_t& x1, uint32_t& x2) noexcept;

    float range = 0.0f;
    std::atomic<uint32_t> state { 1 };
    double lowerBound = 0.0, upperBound = 1.0;
};

/** "count": steps a counter from a start towards a limit, reporting each wrap
    with a bang on outlet 1 before the start value goes out of outlet 0. */
class SimpleCount final : public SimpleObject
{
public:
    SimpleCount (int argc, const std::string* argv);
    void render (int) override {}
    void activate() override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

private:
    void readArguments();

    float count = 0.0f, start = 0.0f, limit = 0.0f;
    bool counted = false; // stepped or reset since it was made
};
