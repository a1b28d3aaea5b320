#pragma once

#include "engine/SimpleObject.h"
#include "objects/signal/TwoPoleHistory.h"

/*  One-pole filters: small recursions whose gains are computed when a
    coefficient number arrives, never in render. The coefficient inlets are
    signal-typed for patching, but only numbers sent to them change anything.

    floatvalue may run on the message thread while render runs on the audio
    thread; a coefficient change writes a few plain stores, so one sample may
    mix old and new gains.
*/

/** Base of the one-pole filters that take a number for their input: a number
    on inlet 0 stands in for the input while nothing renders into it, and a
    number on inlet 1 sets the coefficient (limited to the filter's range) and
    the gains that follow from it. */
class OnePoleSection : public SimpleObject
{
public:
    using SimpleObject::SimpleObject;

    void floatvalue (int inlet, const float* value) override;

protected:
    /** Limits value to the filter's range and computes the gains from it. */
    virtual void setCoefficient (float value) noexcept = 0;

    float storedInput = 0.0f;
};

/** "onepole~": y = (1 - c)·x + c·y1 with c in [0, 1]; c comes from "arg1" or inlet 1. */
class OnePole final : public OnePoleSection
{
public:
    OnePole (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void stringvalue (int, const char*) override {}

private:
    void setCoefficient (float value) noexcept override;

    float coefficient = 0.0f, a0 = 1.0f, b1 = 0.0f;
    float y1 = 0.0f;
};

/** "onepolehp~": y = (1 + c)/2·(x - x1) + c·y1 with c in [-1, 1]. Silent until
    the first coefficient arrives. */
class OnePoleHP final : public OnePoleSection
{
public:
    OnePoleHP (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void stringvalue (int, const char*) override {}

private:
    void setCoefficient (float value) noexcept override;

    float coefficient = 1.0f, a0 = 0.0f, b1 = 1.0f;
    float y1 = 0.0f, x1 = 0.0f;
};

/** "bandpass~": two-pole, two-zero band-pass with unity gain at its centre
    (inlet 1, fraction of the sample rate) and a pole radius set by the
    bandwidth (inlet 2). Silent until the first number arrives. */
class Bandpass final : public SimpleObject
{
public:
    Bandpass (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}

    /** The gains in the order a0, a1, a2, b1, b2; for tests. */
    float gain (int k) const noexcept;

private:
    void computeGains() noexcept;

    float centre = 1.0f, bandwidth = 0.25f;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, b1 = 1.0f, b2 = 1.0f;
    TwoPoleHistory history;
};

/** "onepole4s~": four identical one-pole low-passes folded into one
    fourth-order recursion with unity gain at 0 Hz. Silent until the first
    coefficient arrives. */
class OnePole4S final : public SimpleObject
{
public:
    OnePole4S (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}

private:
    // A fourth-order direct form with a quadruple pole is too sensitive for
    // single precision: rounded float gains move the poles outside the unit
    // circle from c of about 0.99 on. Gains and history are kept in double.
    double a0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0;
    double y1 = 0.0, y2 = 0.0, y3 = 0.0, y4 = 0.0;
};

/** "onepolehpos~": the input minus a one-pole low-pass of the input averaged
    over two samples; c is the low-pass's input gain, so a larger c raises the
    corner. Passes its input unchanged until the first coefficient arrives. */
class OnePoleHPOS final : public OnePoleSection
{
public:
    OnePoleHPOS (int argc, const std::string* argv);

    void render (int n) noexcept override;

private:
    void setCoefficient (float value) noexcept override;

    float coefficient = 1.0f, a0 = 0.0f, b1 = 0.0f;
    float lp = 0.0f, x1 = 0.0f;
};
