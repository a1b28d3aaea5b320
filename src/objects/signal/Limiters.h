#pragma once

#include "engine/SimpleObject.h"

/** The clippers and limiters. render runs on the audio thread and writes
    nothing while inlet 0 has no block. */

/** One signal in, one signal out, no controls: numbers, bangs and texts are
    ignored. */
class SimpleShaperTilde : public SimpleObject
{
public:
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}

protected:
    SimpleShaperTilde (const char* name, const char* text, int argc, const std::string* argv);
};

/** "softclip~": clamp to ±1, then a quadratic bulge that meets ±1 smoothly. */
class OSoftClip final : public SimpleShaperTilde
{
public:
    OSoftClip (int argc, const std::string* argv);
    void render (int n) override;
};

/** "softclip2~": unchanged inside ±1, folds back quadratically beyond. */
class OSoftClipWS final : public SimpleShaperTilde
{
public:
    OSoftClipWS (int argc, const std::string* argv);
    void render (int n) override;
};

/** "sigmoid~": x - x³/6, held at ±0.9428 beyond ±1.4171. */
class SigmoidLimiter final : public SimpleShaperTilde
{
public:
    SigmoidLimiter (int argc, const std::string* argv);
    void render (int n) override;
};

/** "tanh~": single-precision hyperbolic tangent. */
class TanhLimiter final : public SimpleShaperTilde
{
public:
    TanhLimiter (int argc, const std::string* argv);
    void render (int n) override;
};

/** "dsplim~": a rational soft clipper that tends back to 12/x for large inputs. */
class dspLimiter final : public SimpleShaperTilde
{
public:
    dspLimiter (int argc, const std::string* argv);
    void render (int n) override;
};

/** "pbleplim~": hard clip at ±1 with polyBLAMP-rounded corners, one sample late. */
class pblepLimiter final : public SimpleShaperTilde
{
public:
    pblepLimiter (int argc, const std::string* argv);
    void render (int n) override;

private:
    float previousInput = 0.0f;
    float held = 0.0f;
    float previousClipped = 0.0f; // 1 while the previous input was clipped
};

/** "blsoftclip~": tanh soft clip run at twice the rate between two sixth-order
    low-pass filters, so the harmonics it adds fold back far less. */
class BLOSoftClip final : public SimpleShaperTilde
{
public:
    BLOSoftClip (int argc, const std::string* argv);
    void render (int n) override;

    /** One sixth-order low-pass (Chebyshev I, cut-off at a quarter of its rate). */
    struct Lowpass
    {
        float x[6] {};
        float y[6] {};
        float step (float v) noexcept;
    };

private:
    Lowpass up, down;
};
