/*
 * Builds a stereo reverb from a pre-delay and an eight-line feedback network per channel. A render
 * call smooths the controls, delays the dry input into the outlet buffers, runs each network in
 * place there and finally adds the dry signal back. The two networks share gain and modulation
 * curves but never feed each other. setSampleRate must have sized the rings before audio runs,
 * which the engine's constructor does for 44100. Ring contents, feedback values, filter states and
 * LFO phase carry over between blocks.
 */
#include "objects/signal/mxreverb.h"

#include "engine/NumericHelpers.h"
#include "engine/StaticStorage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Must stay a power of two: render wraps its table index with a mask of kTableSize - 1.
constexpr int kTableSize = 2048;
constexpr float kTwoPi = (float) numeric::twoPi;
constexpr float kIndexScale = 325.79016f; // 2048 / 2π

// Line delays in seconds before scaling by size. In milliseconds they are distinct primes, so the
// lines' echoes seldom coincide. The longest, 0.031, also appears in sizeScale.
constexpr float lineTimes[8] = { 0.007f, 0.011f, 0.013f, 0.017f, 0.019f, 0.023f, 0.029f, 0.031f };

/** Leaves ring zeroed at newLength floats. Fresh zero pages come from calloc; a
    ring of the same length is kept, and written over with zeros only when
    something was written since it was last zeroed (a load sets the rate of a
    reverb that has not rendered yet, and each line is about 176 kB). */
void clearRing (ZeroedFloats& ring, int32_t& length, bool& written, int32_t newLength)
{
    if (ring == nullptr || newLength != length)
    {
        ring = makeZeroedFloats ((size_t) newLength);
        length = newLength;
    }
    else if (written)
    {
        std::fill (ring.get(), ring.get() + length, 0.0f);
    }

    written = false;
}
} // namespace

//==============================================================================
void Mx_SimpleDelay::setSampleRate (float rate)
{
    sampleRate = rate;
    maxDelaySamples = (int32_t) (maxDelaySeconds * rate);
    // The two spare samples cover interpolation at the longest delay: the linear read there also
    // touches the sample one step older, which must not have been overwritten yet.
    clearRing (buffer, length, written, maxDelaySamples + 2);
    writeIndex = 0;
}

float Mx_SimpleDelay::processFrame (float input, float seconds, int interpolate) noexcept
{
    if (buffer == nullptr)
        return 0.0f;

    float* buf = buffer.get();
    const int32_t len = length;
    // Stored before the read, so a cubic read with a delay of 0 returns this very input.
    buf[writeIndex] = input;
    written = true;

    // Modulation and offset can push the time below zero. Clamping at both ends keeps p within one
    // ring length of the valid range, so a single wrap below is enough.
    const float d = numeric::clampToRange (seconds * sampleRate, 0.0f, (float) maxDelaySamples);
    float p = (float) writeIndex - d;

    if (p < 0.0f)
        p += (float) len;

    int32_t i = (int32_t) p;
    // Taken before i is wrapped. Near 44102 floats are about 0.004 apart, so p = -0.0001 plus the
    // length rounds to the length itself; f is then 0 and i becomes 0.
    const float f = p - (float) i;

    if (i >= len) // rounding can land exactly on the length
        i -= len;

    const int32_t im1 = i > 0 ? i - 1 : len - 1;
    float out;

    if (interpolate != 0)
    {
        const int32_t i1 = i + 1 < len ? i + 1 : i + 1 - len;
        const int32_t i2 = i + 2 < len ? i + 2 : i + 2 - len;
        // Catmull-Rom cubic through four neighbours: it yields x1 at f = 0 and x2 at f = 1, so
        // moving delays glide without steps.
        const float x0 = buf[im1], x1 = buf[i], x2 = buf[i1], x3 = buf[i2];
        const float c1 = 0.5f * (x2 - x0);
        const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
        const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
        out = ((c3 * f + c2) * f + c1) * f + x1;
    }
    else
    {
        // Blends the samples at i - 1 and i, so a delay of exactly 10 samples yields the one
        // written 11 samples ago, where the cubic branch yields the tenth.
        out = buf[im1] + f * (buf[i] - buf[im1]);
    }

    if (++writeIndex >= len)
        writeIndex = 0;

    return out;
}

//==============================================================================
void MatrixReverb8x8::setSampleRate (float rate)
{
    for (auto& line : lines)
        line.setSampleRate (rate);

    lowpassRadiansPerHz = (float) (numeric::twoPi / rate);
    highpassRadiansPerHz = lowpassRadiansPerHz;
    // With one-second lines the product is about 3.2, so the scale is 1 and size 1 stretches the
    // longest line to 0.31 s. Shorter lines would lower it.
    sizeScale = std::min (1.0f, (float) lines[0].maxDelaySamples / rate * 0.1f / 0.031f);

    // The rings were just emptied; values left here would feed the old tail back into them.
    std::fill (std::begin (feedback), std::end (feedback), 0.0f);
    lowpassState = 0.0f;
    highpassState = 0.0f;
    // Coefficients were made for the old rate: recompute them at the next sample.
    lowpassFrequency = -1.0f;
    highpassFrequency = -1.0f;
}

void MatrixReverb8x8::processBlock (const float* input, float size, const float* feedbackGain,
                                    const float* modulation, float damping, float offset, int interpolate,
                                    float* output, int numSamples) noexcept
{
    // One control moves two filters. At 0 the high-pass sits at 20 Hz and the low-pass at 20000
    // Hz; 0.5 raises the high-pass to 515 Hz, and -0.5 lowers the low-pass to 5015 Hz.
    const float d = numeric::clampToRange (damping, -1.0f, 1.0f);
    const float up = std::max (0.0f, d);
    const float down = std::min (1.0f, d + 1.0f);
    const float fh = 1980.0f * up * up + 20.0f;
    const float fl = 19980.0f * down * down + 20.0f;
    // Size 0.1 gives 1.9, which puts the lines between 13.3 and 58.9 ms.
    const float u = sizeScale * 9.0f * size + 1.0f;

    float base[8];
    for (int j = 0; j < 8; ++j)
        base[j] = u * lineTimes[j];

    float F[8];
    std::copy (std::begin (feedback), std::end (feedback), F);
    float lp = lowpassState, hp = highpassState;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        const float g = feedbackGain[i];
        const float m = modulation[i];

        // Fast Walsh-Hadamard transform: row j of the Sylvester matrix times F.
        float h[8];
        std::copy (F, F + 8, h);

        // Three passes of sums and differences replace a full 8 by 8 multiply. The result is not
        // normalised: it scales the vector's length by the square root of 8, about 2.83, so the
        // feedback gain must stay below about 0.353.
        for (int span = 1; span < 8; span <<= 1)
            for (int start = 0; start < 8; start += span << 1)
                for (int k = start; k < start + span; ++k)
                {
                    const float a = h[k], b = h[k + span];
                    h[k] = a + b;
                    h[k + span] = a - b;
                }

        for (int j = 0; j < 8; ++j)
        {
            // Even and odd lines shift in opposite directions, so modulation lengthens half of
            // them while it shortens the other half.
            const float sign = (j & 1) == 0 ? 1.0f : -1.0f;
            const float seconds = base[j] + sign * (offset + m);
            outputs[j] = lines[j].processFrame (h[j] * g + x, seconds, interpolate);
        }

        float w = outputs[0];

        // The exponential is recomputed only when the cutoff changes. Cutoffs are at least 20, so
        // the stored -1 always forces a first computation.
        if (fh != highpassFrequency)
        {
            highpassCoefficient = 1.0f - std::exp (-highpassRadiansPerHz * fh);
            highpassFrequency = fh;
        }

        hp = hp + (w - hp) * highpassCoefficient;
        w = w - hp;

        if (fl != lowpassFrequency)
        {
            lowpassCoefficient = 1.0f - std::exp (-lowpassRadiansPerHz * fl);
            lowpassFrequency = fl;
        }

        lp = lp + (w - lp) * lowpassCoefficient;
        outputs[0] = lp;

        std::copy (std::begin (outputs), std::end (outputs), F);
        // Written after input[i] was read, which is what lets output be the same array as input.
        output[i] = 0.35f * F[0];
    }

    std::copy (F, F + 8, feedback);
    lowpassState = lp;
    highpassState = hp;
}

//==============================================================================
void MatrixReverb::PreDelay::setSampleRate (float rate)
{
    sampleRate = rate;
    maxDelay = (int32_t) rate;
    // One slot more than the longest delay; otherwise that delay would wrap onto the sample just
    // written.
    clearRing (buffer, length, written, maxDelay + 1);
    writeIndex = 0;
}

void MatrixReverb::PreDelay::process (const float* in, float* out, int n, float seconds) noexcept
{
    // Whole samples, fraction dropped: 0.5 s at 44100 is 22050.
    currentDelay = (int32_t) numeric::clampToRange (sampleRate * seconds, 0.0f, (float) maxDelay);

    float* buf = buffer.get();
    const int32_t len = length;
    const int32_t delaySamples = currentDelay;
    int32_t w = writeIndex;

    for (int i = 0; i < n; ++i)
    {
        buf[w] = in[i];
        int32_t r = w - delaySamples;

        if (r < 0)
            r += len;

        out[i] = buf[r];

        if (++w >= len)
            w = 0;
    }

    writeIndex = w;

    if (n > 0)
        written = true;
}

MatrixReverb::MatrixReverb()
    : feedbackGainWork (makeZeroedFloats ((size_t) blockCapacity)),
      modulationWork (makeZeroedFloats ((size_t) blockCapacity))
{
    // process uses its ring without a null check, so the rings must exist before a rate arrives
    // from outside.
    setSampleRate (44100.0f);
}

void MatrixReverb::setSampleRate (float rate)
{
    left.setSampleRate (rate);
    right.setSampleRate (rate);
    leftPreDelay.setSampleRate (rate);
    rightPreDelay.setSampleRate (rate);
    lfoStepFactor = 1.0 / rate;
}

//==============================================================================
const float* KestroMxReverb::sineTable()
{
    return staticTable<float, kTableSize> ([] (float* t)
    {
        for (int i = 0; i < kTableSize; ++i)
            t[i] = std::sin (kTwoPi * (float) i * (1.0f / (float) kTableSize));
    });
}

KestroMxReverb::KestroMxReverb (int argc, const std::string* argv)
    : SimpleObject (argc, argv), engine (std::make_unique<MatrixReverb>())
{
    setTypeName ("mxreverb");
    setDescription ("matrix reverb");
    setCategories ("Effect, Reverb");
    sineTable();

    addInlet ("left signal", CONTYPE_SIGNAL);
    addInlet ("right signal", CONTYPE_SIGNAL);
    addInlet ("predelay", CONTYPE_FLOAT);
    addInlet ("size", CONTYPE_FLOAT);
    addInlet ("decay", CONTYPE_FLOAT);
    addInlet ("mod freq", CONTYPE_FLOAT);
    addInlet ("mod depth", CONTYPE_FLOAT);
    addInlet ("damping", CONTYPE_FLOAT);
    addInlet ("interpolation", CONTYPE_FLOAT);
    addInlet ("mix", CONTYPE_FLOAT);
    addOutlet ("left", CONTYPE_SIGNAL);
    addOutlet ("right", CONTYPE_SIGNAL);
}

void KestroMxReverb::floatvalue (int inlet, const float* value)
{
    const float v = *value;

    switch (inlet)
    {
        case 2: predelay = v; break;
        case 3: size = v; break;
        // Above 1 the loop gain passes 1 and the network grows without bound.
        case 4: decay = numeric::clampToRange (v, 0.0f, 1.0f); break;
        case 5: modFrequency = v; break;
        case 6: modDepth = v; break;
        case 7: damping = v; break;
        case 8: interpolation = v; break;
        case 9: mix = numeric::clampToRange (v, 0.0f, 1.0f); break;
        default: break;
    }
}

void KestroMxReverb::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    // Passes on the member rather than the argument, so the base call has to come first.
    engine->setSampleRate (sampleRate);
}

void KestroMxReverb::render (int n)
{
    const float* inL = inlets[0]->buffer;
    const float* inR = inlets[1]->buffer;

    if (inL == nullptr || inR == nullptr || n < 1)
        return;

    n = std::min (n, kMaxBlockSize);
    float* outL = outlets[0]->buffer;
    float* outR = outlets[1]->buffer;
    auto& e = *engine;

    // These three move once per block, so their speed depends on block length. Decay heading from
    // 0 to 0.3 reads 0.03, then 0.057.
    smoothedDamping = (float) (0.9 * smoothedDamping + 0.1 * damping);
    smoothedDecay = (float) (0.9 * smoothedDecay + 0.1 * decay);
    smoothedDepth = (float) (0.95 * smoothedDepth + 0.05 * modDepth);

    if (n <= MatrixReverb::blockCapacity)
    {
        e.leftPreDelay.process (inL, outL, n, predelay);
        e.rightPreDelay.process (inR, outR, n, predelay);

        const float inverse = 1.0f - smoothedDecay;
        // Decay 0.3 gives about 0.23 and decay 1 gives 0.35. Times the matrix's 2.83 that is a
        // loop gain of about 0.65 and 0.99, so the tail still dies away at the top setting.
        const float g = 0.35f * (1.0f - inverse * inverse * inverse);
        float* gain = e.feedbackGainWork.get();
        float* modulation = e.modulationWork.get();
        std::fill (gain, gain + n, g);

        const float* table = sineTable();
        const double step = e.lfoStepFactor * modFrequency;
        // Depth is in milliseconds: 2 swings the lines by up to 2 ms either way.
        const float depthSeconds = smoothedDepth * 0.001f;
        double phase = e.lfoPhase;

        for (int k = 0; k < n; ++k)
        {
            // A rate at or above the sample rate steps past a whole cycle: wrap fully.
            phase = numeric::wrapCycle (phase);

            const float x = (float) (phase * numeric::twoPi) * kIndexScale;
            // Phase 0.25 lands on entry 512, the sine's peak. Just below 1, rounding can reach
            // 2048, hence the cap; the mask below joins the last entry to the first.
            const int j = std::min ((int) x, kTableSize - 1);
            const float f = x - (float) j;
            const float a = table[j];
            const float b = table[(j + 1) & (kTableSize - 1)];
            modulation[k] = (a + (b - a) * f) * depthSeconds;
            phase += step;
        }

        e.lfoPhase = numeric::wrapCycle (phase);

        const int interpolate = std::abs (interpolation) >= 1.0f ? 1 : 0;
        // The opposite half-millisecond offsets are what make the two networks sound different
        // when both channels carry the same signal.
        e.left.processBlock (outL, size, gain, modulation, smoothedDamping, -0.0005f, interpolate, outL, n);
        e.right.processBlock (outR, size, gain, modulation, smoothedDamping, 0.0005f, interpolate, outR, n);
    }

    const double target = mix;
    float smix = smoothedMix;

    for (int i = 0; i < n; ++i)
    {
        smix = (float) (0.99 * smix + 0.01 * target);
        // The dry signal stays at full level; mix scales just the reverb and moves 1 % of the way
        // per sample to avoid clicks.
        outL[i] = smix * outL[i] + inL[i];
        outR[i] = outR[i] * smix + inR[i];
    }

    smoothedMix = smix;
}
