/*
 * Adds delayed, slowly moving copies of a stereo signal to the signal itself. High-passed input
 * goes backwards into a ring, two or four fixed-point taps read it, and a low-pass boosts the dry
 * path. Process splits a call where a mix ramp ends, ProcessSection cuts the pieces to the size of
 * the work buffers, and ProcessBlock computes the audio. The sample rate has to be set before rate
 * and depth, whose factors are derived from it. The object at the end adapts odd block lengths to
 * an engine that takes frames in pairs.
 */
#include "objects/signal/chorus.h"

#include "engine/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr float kTwoPi = (float) numeric::twoPi;
constexpr float kPi = (float) numeric::pi;
constexpr double kFixedLimit = 4.6e18; // about 2^62: keeps negation and sums defined

/** Truncates toward zero into a fixed-point count; NaN gives 0, the range saturates. */
int64_t truncateToFixed (double v) noexcept
{
    return numeric::truncateClamped<int64_t> (v, -kFixedLimit, kFixedLimit, 0);
}

/** Hermite reading of one channel at frame i + u. */
inline float readHermite (const float* line, uint32_t i, float u, int channel) noexcept
{
    // Unsigned wrap-around makes the mask right at both ends: for i = 0 the neighbour i - 1
    // becomes 65535. This needs lineFrames to stay a power of two.
    constexpr uint32_t mask = Chorus::lineFrames - 1;
    const float x0 = line[(((i - 1) & mask) << 1) + (uint32_t) channel];
    const float x1 = line[((i & mask) << 1) + (uint32_t) channel];
    const float x2 = line[(((i + 1) & mask) << 1) + (uint32_t) channel];
    const float x3 = line[(((i + 2) & mask) << 1) + (uint32_t) channel];
    const float c1 = 0.5f * (x2 - x0);
    const float c3 = 1.5f * (x1 - x2) + 0.5f * (x3 - x0);
    const float c2 = c1 - c3 + (x0 - x1);
    // u = 0 gives x1 and u = 1 gives x2, so the curve stays continuous when a tap crosses to the
    // next frame.
    return ((c3 * u + c2) * u + c1) * u + x1;
}

// Floats near 1e-16 are spaced roughly 1e-23 apart, so a far smaller value is lost in the sum and
// comes back as 0, while 0.1 comes back unchanged. A relaxed floating-point mode that folds the
// two operations would undo this.
inline float flushDenormal (float v) noexcept
{
    return (v + 1e-16f) - 1e-16f;
}
} // namespace

//==============================================================================
Chorus::Chorus()
    // 65,536 frames of two floats plus 32 spare bytes, already zeroed: a new line
    // is an empty one, and its half megabyte is touched only by rendering.
    : delayLine (makeZeroedFloats ((size_t) lineFrames * 2 + 8))
{
}

Chorus::~Chorus() = default;

// Clears the stored sound only: filter states, gains and tap positions carry on as they were. The
// size must match the constructor's allocation, spare floats included.
void Chorus::Resume() noexcept
{
    writeIndex = 1;
    std::memset (delayLine.get(), 0, sizeof (float) * ((size_t) lineFrames * 2 + 8));
}

// Each gain step is the distance from the present gain to its target, divided by the ramp length,
// so a new mix during a ramp bends it without a jump. For 50 percent the targets are 0.25 wet,
// 0.75 dry and, with boostScale 1, 0.25 boost.
void Chorus::SetMix (long mixPercent) noexcept
{
    // A nonzero mix raises the flag at once; a mix of zero leaves it to Process, which clears it
    // after the fade.
    if (mixPercent != 0)
        active = 1;

    mix = (int32_t) mixPercent;
    const float x = (float) mixPercent * 0.01f;
    boostGainStep = (x * x * boostScale - boostGain) * rampFactor;
    wetGainStep = (0.5f * x - wetGain) * rampFactor;
    dryGainStep = (1.0f - 0.5f * x - dryGain) * rampFactor;
    rampCountdown = rampLength;
}

void Chorus::SetSampleRate (float rate) noexcept
{
    sampleRate = rate;
    // Counted in steps of two frames: 44100 gives 4410 steps, or 8820 frames. The minimum of 1
    // keeps the division below defined.
    rampLength = std::max (1, (int32_t) std::trunc ((double) rate * 0.1));
    rampFactor = 1.0f / (float) rampLength;
    SetCutoffs();

    const float c = 1.0f - std::exp (-kTwoPi * 1.5f / rate);
    std::fill (std::begin (smootherCoefficient), std::end (smootherCoefficient), c);
}

void Chorus::SetRate (float rate) noexcept
{
    rateFactor = (rate + rate) / sampleRate;
}

void Chorus::SetCutoffs() noexcept
{
    // Puts the taps back at the base delay, so a change of mode or sample rate also restarts their
    // sweep from there.
    SetDelay();

    const float r = sampleRate;
    auto highPass = [r] (HighPass& a, HighPass& b, float f, float q)
    {
        // The poles are a conjugate pair of radius exp(-pi w / q) at angle 2 pi w; ca is twice
        // their real part and cb the squared radius. 180 at 44100 gives w = 0.00204 and, with q =
        // 0.5, a cb of about 0.975.
        const float w = 0.5f * f / r;
        const float ca = 2.0f * std::cos (kTwoPi * w) * std::exp (-kPi * w / q);
        const float cb = std::exp (-kTwoPi * w / q);
        for (auto* h : { &a, &b })
        {
            h->a = ca;
            h->b = cb;
            h->g = 1.0f;
        }
    };

    highPass (leftInputHighPass, rightInputHighPass, inputHighPassFrequency, inputHighPassQ);
    highPass (leftOutputHighPass, rightOutputHighPass, outputHighPassFrequency, outputHighPassQ);

    const float k = 1.0f - std::exp (-kTwoPi * 0.5f * dryLowPassFrequency / r);
    leftDryLowPass.k = k;
    rightDryLowPass.k = k;
}

// Stores the settings first and lets SetCutoffs turn them into coefficients, so that call has to
// stay last. Other numbers are accepted too: 10 gets the lower cutoffs and a cross feed of 0.21.
void Chorus::SetMode (int newMode) noexcept
{
    mode = newMode;
    const bool bright = newMode < 3;
    inputHighPassFrequency = bright ? 180.0f : 45.0f;
    dryLowPassFrequency = bright ? 3000.0f : 750.0f;
    outputHighPassFrequency = newMode == 4 ? 560.0f : 280.0f;
    crossFeedGain = (newMode == 3 || newMode == 4) ? 0.5f : 0.21f;
    inputHighPassQ = 0.5f;
    outputHighPassQ = 0.5f;
    baseDelay = 9.5f;
    SetCutoffs();
}

int64_t Chorus::Process (float* in, float* out, long steps) noexcept
{
    if (rampCountdown == 0)
    {
        ProcessSection (in, out, steps);
    }
    else if (steps < rampCountdown)
    {
        ProcessSection (in, out, steps);
        rampCountdown -= (int32_t) steps;
    }
    else
    {
        // The ramp ends within this call: with 100 steps left and 128 asked for, 100 run with the
        // gain steps and 28 with them at zero. Without the split the gains would overshoot their
        // targets.
        const long first = rampCountdown;
        ProcessSection (in, out, first);
        // The gains stay where the ramp brought them.
        dryGainStep = 0.0f;
        wetGainStep = 0.0f;
        boostGainStep = 0.0f;
        ClearModMixDelta();

        if (steps > first)
            ProcessSection (in + first * 4, out + first * 4, steps - first);

        rampCountdown = 0;

        if (mix == 0)
            active = 0;
    }

    return active;
}

void Chorus::ProcessSection (float* in, float* out, long steps) noexcept
{
    // A step is four floats, so 300 steps run as 128, 128 and 44.
    while (steps >= sectionSteps)
    {
        ProcessBlock (in, out, sectionSteps);
        in += sectionSteps * 4;
        out += sectionSteps * 4;
        steps -= sectionSteps;
    }

    if (steps > 0)
        ProcessBlock (in, out, steps);
}

//==============================================================================
void ChorusIntIndex::SetDelay() noexcept
{
    // At 44100 this is 837.9, cut to 837 whole frames; the shift leaves the 16 fraction bits at
    // zero.
    const float frames = baseDelay * 2.0f * sampleRate / 1000.0f;
    basePosition = (uint64_t) truncateToFixed (std::trunc (frames)) << 16;
    std::fill (std::begin (tapPosition), std::end (tapPosition), basePosition);
}

// Builds on basePosition, so SetDelay must have run for the current sample rate. Depth 1 at 44100
// gives an excursion of 88.2 frames.
void ChorusIntIndex::SetDepth (float depth) noexcept
{
    depthFactor = (depth + depth) * sampleRate / 1000.0f;
    // A negative depth wraps like an unsigned excursion instead of being undefined.
    upperTurningPoint = basePosition + (uint64_t) truncateToFixed (depthFactor * 65536.0f);
    recomputeSpeeds();
}

void ChorusIntIndex::SetRate (float rate) noexcept
{
    Chorus::SetRate (rate);
    recomputeSpeeds();
}

// The sample rate cancels out of the product: depth 1 and rate 1 give 0.004 frames per frame, or
// 262 in fixed point. The second pair runs 1.21 times as fast, here 317, and the two taps of a
// pair get opposite signs.
void ChorusIntIndex::recomputeSpeeds() noexcept
{
    const int64_t v = truncateToFixed (depthFactor * rateFactor * 65536.0f);
    tapSpeed[0] = tapSpeed[0] >= 0 ? v : -v;
    tapSpeed[1] = -tapSpeed[0];

    const int64_t w = truncateToFixed ((double) rateFactor * 1.21 * (double) depthFactor * 65536.0);
    tapSpeed[2] = tapSpeed[2] >= 0 ? w : -w;
    tapSpeed[3] = -tapSpeed[2];
}

//==============================================================================
ChorusIntReference::~ChorusIntReference() = default;

int64_t ChorusIntReference::Process (float* in, float* out, long steps) noexcept
{
    for (auto* h : { &leftInputHighPass, &rightInputHighPass, &leftOutputHighPass, &rightOutputHighPass })
    {
        h->y1 = flushDenormal (h->y1);
        h->y2 = flushDenormal (h->y2);
    }

    leftDryLowPass.s = flushDenormal (leftDryLowPass.s);
    rightDryLowPass.s = flushDenormal (rightDryLowPass.s);

    return Chorus::Process (in, out, steps);
}

void ChorusIntReference::ProcessBlock (float* in, float* out, long steps) noexcept
{
    // Returning here leaves out unwritten, so the caller has to fill it beforehand.
    if (mode > 24 || steps <= 0)
        return;

    steps = std::min<long> (steps, sectionSteps);
    const int frames = (int) steps * 2;
    float* line = delayLine.get();
    const uint16_t firstWrite = writeIndex;

    // Input stage: dry path with its boost, and the high-passed input into the line.
    {
        float dg = dryGain, bg = boostGain;
        const float dgs = dryGainStep, bgs = boostGainStep;
        LowPass lpL = leftDryLowPass, lpR = rightDryLowPass;
        HighPass hpL = leftInputHighPass, hpR = rightInputHighPass;
        uint16_t w = firstWrite;

        for (long s = 0; s < steps; ++s)
        {
            for (int fr = 0; fr < 2; ++fr)
            {
                const long at = s * 4 + fr * 2;
                const float xl = in[at], xr = in[at + 1];

                // k * s is the low-passed sound of the frames before this one; s is a leaky sum
                // that settles at x / k for a constant x.
                dryWork[at] = (xl + bg * lpL.k * lpL.s) * dg;
                lpL.s = lpL.s + xl - lpL.k * lpL.s;
                dryWork[at + 1] = (xr + bg * lpR.k * lpR.s) * dg;
                lpR.s = lpR.s + xr - lpR.k * lpR.s;

                // The line fills downwards, so a higher index is an older frame. From a write
                // index of 1 the order is 1, 0, 65535, 65534.
                const uint32_t frame = (uint16_t) (w - fr);
                line[frame * 2 + 1] = hpL.process (xl);
                line[frame * 2] = hpR.process (xr);
            }

            dg += dgs;
            bg += bgs;
            w = (uint16_t) (w - 2);
        }

        dryGain = dg;
        boostGain = bg;
        leftDryLowPass = lpL;
        rightDryLowPass = lpR;
        leftInputHighPass = hpL;
        rightInputHighPass = hpR;
        writeIndex = w;
    }

    // Tap stage.
    const int tapCount = mode == 1 ? 2 : 4;
    const bool smoothed = mode == 4;
    const float g0 = wetGain, gs = wetGainStep;
    float gEnd = g0;

    for (int j = 0; j < tapCount; ++j)
    {
        const int channel = (j == 0 || j == 2) ? 0 : 1;
        const uint64_t speed = (uint64_t) tapSpeed[j];
        uint64_t raw = tapPosition[j];
        float z = smootherState[j];
        const float c = smootherCoefficient[j];
        float g = g0;

        for (int t = 0; t < frames; ++t)
        {
            // The gain moves on even frames, once per step, and gEnd adds the final move. A block
            // of n steps thus adds gs n times, in line with the dry gain.
            if (t > 0 && (t & 1) == 0)
                g += gs;

            uint64_t p;

            if (smoothed)
            {
                // y trails raw, which rounds off the corners of the triangle wave.
                const float y = c * z;
                z = z + (float) raw - y;
                p = (uint64_t) truncateToFixed (y + 0.5f);
            }
            else
            {
                p = raw;
            }

            raw += speed;

            // Frame t lies at firstWrite - t, and the extra 1 keeps the newest point of the
            // interpolation, i - 1, from being later than that frame. A position of 837.5 gives u
            // = 0.5 between the frames 838 and 839 back.
            const uint32_t i = (uint32_t) (uint16_t) (firstWrite - t) + 1u + (uint32_t) (p >> 16);
            const float u = (float) (uint32_t) (p & 0xffffu) * (1.0f / 65536.0f);
            wetWork[t * 4 + j] = g * readHermite (line, i, u, channel);
        }

        tapPosition[j] = raw;
        smootherState[j] = z;
        gEnd = g + gs;
    }

    wetGain = gEnd;

    // Turning points: reverse a pair when its rising tap has passed the upper point.
    {
        // The taps of a pair move as mirror images around the base, so testing the rising one
        // bounds the falling one as well. The test comes once per block, so a tap can overshoot by
        // up to a block's travel before it turns.
        const uint64_t rising = tapSpeed[0] <= 0 ? tapPosition[1] : tapPosition[0];
        if (rising > upperTurningPoint)
            std::swap (tapSpeed[0], tapSpeed[1]);
    }

    if (mode != 1)
    {
        const uint64_t rising = tapSpeed[2] <= 0 ? tapPosition[3] : tapPosition[2];
        if (rising > upperTurningPoint)
            std::swap (tapSpeed[2], tapSpeed[3]);
    }

    // Output stage: the wet signal of each side comes mostly from the other input.
    HighPass hpL = leftOutputHighPass, hpR = rightOutputHighPass;
    const float cross = crossFeedGain;
    const int layout = mode;

    for (int t = 0; t < frames; ++t)
    {
        const float* tap = wetWork + t * 4;
        const float dl = dryWork[t * 2], dr = dryWork[t * 2 + 1];
        float l, r;

        if (layout == 1)
        {
            // Even taps carry the right input and odd taps the left, so the left output adds tap 0
            // and subtracts the high-passed tap 1 of its own side.
            l = dl + tap[0] - cross * hpL.process (tap[1]);
            r = dr + tap[1] - cross * hpR.process (tap[0]);
        }
        else if (layout == 3)
        {
            l = dl + tap[0] + tap[1] - hpL.process (tap[2]);
            r = dr + tap[2] + tap[3] - hpR.process (tap[0]);
        }
        else
        {
            l = dl + tap[0] + tap[2] - hpL.process (tap[1]);
            r = dr + tap[1] + tap[3] - hpR.process (tap[0]);
        }

        out[t * 2] = l;
        out[t * 2 + 1] = r;
    }

    leftOutputHighPass = hpL;
    rightOutputHighPass = hpR;
}

//==============================================================================
KestroVexChorus::KestroVexChorus (int argc, const std::string* argv)
    : SimpleObject (argc, argv),
      interleavedIn ((size_t) (kMaxBlockSize + 2) * 2, 0.0f),
      interleavedOut ((size_t) (kMaxBlockSize + 2) * 2, 0.0f)
{
    setTypeName ("vexchorus");
    setDescription ("stereo chorus effect");
    setCategories ("Effect");
    number = (float) std::atof (getAttribute ("number").c_str());

    addInlet ("left", CONTYPE_SIGNAL);
    addInlet ("right", CONTYPE_SIGNAL);
    addInlet ("mix - 0-100", CONTYPE_FLOAT);
    addInlet ("depth - ", CONTYPE_FLOAT);
    addInlet ("rate - hz i guess", CONTYPE_FLOAT);
    addInlet ("mode - 0-30 i guess i dunno", CONTYPE_FLOAT);
    addOutlet ("left", CONTYPE_SIGNAL);
    addOutlet ("right", CONTYPE_SIGNAL);
}

void KestroVexChorus::bang (int)
{
    sendFloat (0, number);
}

void KestroVexChorus::floatvalue (int inlet, const float* value)
{
    const float v = *value;

    switch (inlet)
    {
        case 2:
            engine.SetMix (numeric::truncateSaturating (v));
            break;
        case 3:
            depth = v;
            engine.SetDepth (v);
            break;
        case 4:
            rate = v;
            engine.SetRate (v);
            break;
        case 5:
            mode = numeric::truncateSaturating (v);
            engine.SetMode (mode);
            break;
        default:
            break;
    }
}

void KestroVexChorus::setSampleRate (float newRate)
{
    // Order matters: SetSampleRate renews the base position, on which SetDepth places the upper
    // turning point. Mix and mode are not sent again because the engine keeps them.
    SimpleObject::setSampleRate (newRate);
    engine.SetSampleRate (sampleRate);
    engine.SetRate (rate);
    engine.SetDepth (depth);
}

// With blocks of 5 frames, the first runs 4 and carries one input frame, the second runs 6 and
// carries one output frame, and the third emits that frame and runs 4 more. After the first odd
// block exactly one of the two pending frames is held.
void KestroVexChorus::render (int n)
{
    const float* inL = inlets[0]->buffer;
    const float* inR = inlets[1]->buffer;

    if (inL == nullptr || inR == nullptr || n < 1)
        return;

    n = std::min (n, kMaxBlockSize);
    float* in = interleavedIn.data();
    float* out = interleavedOut.data();

    int frames = 0;

    if (hasPendingIn)
    {
        in[0] = pendingIn[0];
        in[1] = pendingIn[1];
        frames = 1;
    }

    for (int i = 0; i < n; ++i, ++frames)
    {
        in[frames * 2] = inL[i];
        in[frames * 2 + 1] = inR[i];
    }

    const int steps = frames / 2;
    const int carried = hasPendingOut ? 1 : 0;

    if (hasPendingOut)
    {
        out[0] = pendingOut[0];
        out[1] = pendingOut[1];
    }

    // A frozen engine (mode above 24) writes nothing: those frames stay silent.
    std::fill (out + carried * 2, out + (carried + steps * 2) * 2, 0.0f);
    engine.Process (in, out + carried * 2, steps);

    hasPendingIn = (frames & 1) != 0;

    if (hasPendingIn)
    {
        pendingIn[0] = in[(frames - 1) * 2];
        pendingIn[1] = in[(frames - 1) * 2 + 1];
    }

    const int available = carried + steps * 2;
    hasPendingOut = available > n;

    if (hasPendingOut)
    {
        pendingOut[0] = out[n * 2];
        pendingOut[1] = out[n * 2 + 1];
    }
    else if (available < n)
    {
        // The first odd block: hold the last frame once and run one frame behind.
        const float* held = available > 0 ? out + (available - 1) * 2 : lastOut;
        // With n = 1 no step has run yet, so the last frame of the previous block is repeated.
        out[(n - 1) * 2] = held[0];
        out[(n - 1) * 2 + 1] = held[1];
    }

    float* outL = outlets[0]->buffer;
    float* outR = outlets[1]->buffer;

    for (int i = 0; i < n; ++i)
    {
        outL[i] = out[i * 2];
        outR[i] = out[i * 2 + 1];
    }

    lastOut[0] = outL[n - 1];
    lastOut[1] = outR[n - 1];
}
