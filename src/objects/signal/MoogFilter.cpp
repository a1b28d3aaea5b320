/*
 * Implements four resonant low-pass filters that share ports and stored parameters but each have
 * their own algorithm. Numbers arrive through floatvalue, which shapes them into cutoff and
 * resonance; render copies these and the filter state into locals, runs the block and writes the
 * state back, so that the next block continues without a break. moog~, moog2~ and moog4~ work out
 * coefficients for every sample and let a cutoff signal override the stored number, while moog3~
 * tunes once per block through tune. The three ladders feed their last stage back one sample late.
 */
#include "objects/signal/MoogFilter.h"

#include "engine/NumericHelpers.h"

#include <cmath>
#include <cstdlib>

namespace
{
inline float cubed (float v) noexcept
{
    return (float) std::pow ((double) v, 3.0);
}

/** Creation argument k as a number (0 when missing or not a number). */
float argument (SimpleObject& o, const char* key)
{
    return (float) std::atof (o.getAttribute (key).c_str());
}

/** The output gain of "moog3~" over its tuning p from -1 (entry 0) to just
    below 1 (entry 198), centred on p = 0 at entry 99. */
const float gaintable[199] = {
    0.999969f, 0.990082f, 0.980347f, 0.970764f, 0.961304f, 0.951996f, 0.94281f, 0.933777f, 0.924866f, 0.916077f,
    0.90741f, 0.898865f, 0.890442f, 0.882141f, 0.873962f, 0.865906f, 0.857941f, 0.850067f, 0.842346f, 0.834686f,
    0.827148f, 0.819733f, 0.812378f, 0.805145f, 0.798004f, 0.790955f, 0.783997f, 0.77713f, 0.770355f, 0.763672f,
    0.75708f, 0.75058f, 0.744141f, 0.737793f, 0.731537f, 0.725342f, 0.719238f, 0.713196f, 0.707245f, 0.701355f,
    0.695557f, 0.689819f, 0.684174f, 0.678558f, 0.673035f, 0.667572f, 0.66217f, 0.65686f, 0.651581f, 0.646393f,
    0.641235f, 0.636169f, 0.631134f, 0.62619f, 0.621277f, 0.616425f, 0.611633f, 0.606903f, 0.602234f, 0.597626f,
    0.593048f, 0.588531f, 0.584045f, 0.579651f, 0.575287f, 0.570953f, 0.566681f, 0.562469f, 0.558289f, 0.554169f,
    0.550079f, 0.546051f, 0.542053f, 0.538116f, 0.53421f, 0.530334f, 0.52652f, 0.522736f, 0.518982f, 0.515289f,
    0.511627f, 0.507996f, 0.504425f, 0.500885f, 0.497375f, 0.493896f, 0.490448f, 0.487061f, 0.483704f, 0.480377f,
    0.477081f, 0.473816f, 0.470581f, 0.467377f, 0.464203f, 0.46109f, 0.457977f, 0.454926f, 0.451874f, 0.448883f,
    0.445892f, 0.442932f, 0.440033f, 0.437134f, 0.434265f, 0.431427f, 0.428619f, 0.425842f, 0.423096f, 0.42038f,
    0.417664f, 0.415009f, 0.412354f, 0.409729f, 0.407135f, 0.404572f, 0.402008f, 0.399506f, 0.397003f, 0.394501f,
    0.392059f, 0.389618f, 0.387207f, 0.384827f, 0.382477f, 0.380127f, 0.377808f, 0.375488f, 0.37323f, 0.370972f,
    0.368713f, 0.366516f, 0.364319f, 0.362122f, 0.359985f, 0.357849f, 0.355713f, 0.353607f, 0.351532f, 0.349457f,
    0.347412f, 0.345398f, 0.343384f, 0.34137f, 0.339417f, 0.337463f, 0.33551f, 0.333588f, 0.331665f, 0.329773f,
    0.327911f, 0.32605f, 0.324188f, 0.322357f, 0.320557f, 0.318756f, 0.316986f, 0.315216f, 0.313446f, 0.311707f,
    0.309998f, 0.308289f, 0.30658f, 0.304901f, 0.303223f, 0.301575f, 0.299927f, 0.298309f, 0.296692f, 0.295074f,
    0.293488f, 0.291931f, 0.290375f, 0.288818f, 0.287262f, 0.285736f, 0.284241f, 0.282715f, 0.28125f, 0.279755f,
    0.27829f, 0.276825f, 0.275391f, 0.273956f, 0.272552f, 0.271118f, 0.269745f, 0.268341f, 0.266968f, 0.265594f,
    0.264252f, 0.262909f, 0.261566f, 0.260223f, 0.258911f, 0.257599f, 0.256317f, 0.255035f, 0.25375f
};

} // namespace

//==============================================================================
MoogLadder::MoogLadder (const char* name, bool withMode, float initialCutoff, float initialResonance, int argc,
                        const std::string* argv)
    : SimpleObject (name, withMode ? 4 : 3, 1, argc, argv), cutoff (initialCutoff), resonance (initialResonance)
{
    setCategories ("Filter");
    setupInlet (CONTYPE_SIGNAL, 0, "input");
    setupInlet (CONTYPE_SIGNAL, 1, "cutoff");
    setupInlet (CONTYPE_SIGNAL, 2, "resonance");

    if (withMode)
        setupInlet (CONTYPE_SIGNAL, 3, "mode");

    setupOutlet (CONTYPE_SIGNAL, 0, "");
}

void MoogLadder::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    if (inlet == 1)
        cutoff = cubed (*value);
    else if (inlet == 2)
        resonance = *value < 0.0f ? 0.01f : *value;
}

//==============================================================================
MoogFilter::MoogFilter (int argc, const std::string* argv) : MoogLadder ("moog~", false, 0.0f, 0.0f, argc, argv)
{
    setDescription ("24db/oct resonant lowpass filter");
    // Replaces the 0 passed to the base. The argument is stored without cubing, so 0.5 here stays
    // 0.5, while the number 0.5 sent to inlet 1 becomes 0.125.
    cutoff = argument (*this, "arg1");
    resonance = argument (*this, "arg2");
}

// Linear in c and then clamped: 0.125 gives 20 + 2435 = 2455 Hz, and 1 would give 19500 but is
// held at 19480.
float MoogFilter::frequencyFor (float c) noexcept
{
    return numeric::clampToRange (20.0f + 19480.0f * c, 20.0f, 19480.0f);
}

void MoogFilter::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr)
        return;

    const float* cutoffIn = inlets[1]->buffer;
    const float* resonanceIn = inlets[2]->buffer;
    float* out = outlets[0]->buffer;
    const float c0 = cutoff, q0 = resonance, rate = sampleRate;
    TwoPoleHistory h = history;

    for (int i = 0; i < n; ++i)
    {
        const float f = frequencyFor (cutoffIn != nullptr ? cutoffIn[i] : c0);
        const float q = resonanceIn != nullptr ? resonanceIn[i] : q0;
        // A resonance below 0 (a signal, or "arg2") would make Q zero or
        // negative: an unstable pole pair. Below 0 it acts as 0.
        const float damping = q > 0.0f ? q : 0.0f;

        const float w = (float) (numeric::twoPi * (double) (f / rate));
        const float sn = std::sin (w), cs = std::cos (w);
        // Here alpha is sin(w) / (2Q) with Q = 0.12 + 15 * damping, so a larger value means a
        // sharper peak: 0 gives a Q of 0.12 and 0.2 gives 3.12. The 0.12 keeps the divisor above
        // zero.
        const float alpha = (float) ((double) sn / (2.0 * (0.12 + 15.0 * (double) damping)));
        const float a0 = 1.0f + alpha;
        const float oneMinusCos = (float) (1.0 - (double) cs);
        const float b0 = (oneMinusCos * 0.5f) / a0;
        const float b1 = oneMinusCos / a0;
        // c1 and c2 are the usual cookbook feedback terms with their signs already reversed, meant
        // to be added to the recursion. Together with b0, b1 and b0 again they give a gain of 1 at
        // DC.
        const float c1 = 2.0f * cs / a0;
        const float c2 = (alpha - 1.0f) / a0;

        out[i] = h.step (in[i], b0, b1, b0, c1, c2);
    }

    history = h;
}

//==============================================================================
MoogFilter2::MoogFilter2 (int argc, const std::string* argv) : MoogLadder ("moog2~", false, 0.0f, 0.0f, argc, argv)
{
    setDescription ("ohmless lowpass filter");
    cutoff = argument (*this, "arg1");
    resonance = argument (*this, "arg2");
}

void MoogFilter2::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr)
        return;

    const float* cutoffIn = inlets[1]->buffer;
    float* out = outlets[0]->buffer;
    const float c0 = cutoff, q = resonance, rate = sampleRate;
    float gain = compensation, prevIn = u1, t1 = s1, t2 = s2, t3 = s3, t4 = s4;

    // Leaves [-1, 1] alone and bends larger values back. The bend peaks at
    // 1.125 (an excess of 0.25) and is held there: followed further, it turns
    // negative from 2 on and the ladder's feedback runs away to infinity.
    const auto limitStage = [] (float v) noexcept
    {
        // The excess beyond ±1 is what gets bent: 1.2 has an excess of 0.2 and becomes 1.2 - 2 *
        // 0.04 = 1.12.
        const float e = v - numeric::clampToRange (v, -1.0f, 1.0f);

        if (std::fabs (e) > 0.25f)
            return e > 0.0f ? 1.125f : -1.125f;

        return v - 2.0f * std::fabs (e) * e;
    };

    for (int i = 0; i < n; ++i)
    {
        // The lower bound of 20 Hz also keeps the tangent below away from zero, so its reciprocal
        // stays finite.
        const float hz = numeric::clampToRange (20.0f + 18000.0f * (cutoffIn != nullptr ? cutoffIn[i] : c0), 20.0f, 18000.0f);
        const float f = hz / rate;
        const float poly = ((8.0f * f + 5.0f) * f + 6.0f) * f + 2.0f;

        const double t = std::tan (numeric::pi * (double) f);
        const float v = (float) (1.0 / t);
        // Each stage computes a * (input + previous input) - o * previous output. At a quarter of
        // the sample rate the tangent is 1, so a is 0.5 and o is 0, and a stage simply averages
        // its last two inputs. For any cutoff, a stage passes DC unchanged while the limiter is
        // idle.
        const float a = (float) (1.0 / ((double) v + 1.0));
        const float o = (float) ((double) a * (1.0 - (double) v));

        const float d = f - 0.25f;
        // With a resonance of 0 the target is 1. With a resonance of 1 it is 0.5 at a quarter of
        // the sample rate and nears 2 toward 0 Hz.
        const float target = (1.0f - q) + q * (24.0f * d * d + 0.5f);
        // Moves 1/256 of the remaining distance per sample, so cutoff or resonance jumps do not
        // step the output level.
        gain += (target - gain) * 0.00390625f;

        const float m = numeric::clampToRange (t4 + 0.125f, -1.0f, 1.0f);
        // The constant cancels the 0.125 offset at rest: with t4 at 0, m is 0.125 and the curve
        // gives 0.125 + 0.013671875 = 0.138671875. Change one and the other must follow, or
        // silence would feed back a DC level.
        const float shape = m + (std::fabs (m) - m * m) * m - 0.138671875f;
        const float u = in[i] + (q * -11.0f / poly) * shape;

        // Taken before the stages are updated, because each value serves twice: as the previous
        // output of its own stage and as the previous input of the next.
        const float l1 = limitStage (t1), l2 = limitStage (t2), l3 = limitStage (t3), l4 = limitStage (t4);
        t1 = (prevIn + u) * a - o * l1;
        t2 = (t1 + l1) * a - o * l2;
        t3 = (t2 + l2) * a - o * l3;
        t4 = (t3 + l3) * a - o * l4;
        prevIn = u;
        out[i] = gain * t4;
    }

    compensation = gain;
    u1 = prevIn;
    s1 = t1;
    s2 = t2;
    s3 = t3;
    s4 = t4;
}

//==============================================================================
MoogFilter3::MoogFilter3 (int argc, const std::string* argv) : MoogLadder ("moog3~", true, 0.5f, 0.2f, argc, argv)
{
    setDescription ("24db/oct resonant lowpass filter");
}

void MoogFilter3::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    if (inlet == 1)
    {
        cutoff = cubed (v);
    }
    else if (inlet == 2)
    {
        resonance = v >= 0.01f ? v : 0.01f;
    }
    else if (inlet == 3)
    {
        const float m = v > 0.0f ? v : 0.0f;
        // Everything above 1 becomes 2, so render sees either a blend from 0 to 1 or the band
        // output; 1.5 selects the band.
        mode = m > 1.0f ? 2.0f : m;
    }
}

void MoogFilter3::tune (float c, float res, float& p, float& gain) noexcept
{
    // The cubic rises again below 0, and falls under -1 above about 1.79; the
    // table covers p in [-1, 1) only. A cutoff of 0 or below tunes as 0, and
    // the tuning is bounded to the table, leaving the ladder at its slowest.
    c = c > 0.0f ? c : 0.0f;
    const float c2 = c * c, c3 = c2 * c;
    // A stored cutoff of 0.5 gives p of about 0.404, so e is about 40.01 and the gain comes almost
    // wholly from entry 139, 0.349457, times res.
    p = (float) (-0.59515 * c2 - 0.69346 * c3 + 3.2937 * c - 1.0072);
    // The upper bound stays below 1 because the interpolation also reads entry 100 + i: 0.999
    // reaches entries 197 and 198, while 1 would ask for entry 199, past the end.
    p = numeric::clampToRange (p, -1.0f, 0.999f);

    const float e = 99.0f * p;
    const float whole = std::floor (e);
    const float fraction = e - whole;
    const int i = (int) whole;
    // Resonance enters this filter only as a factor on the output gain; the feedback in render
    // does not depend on it.
    gain = ((1.0f - fraction) * gaintable[99 + i] + fraction * gaintable[100 + i]) * res;
}

void MoogFilter3::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr)
        return;

    float* out = outlets[0]->buffer;
    float p = 0.0f, gain = 0.0f;
    tune (cutoff, resonance, p, gain);
    const float blend = mode;
    const bool band = blend > 1.0f;
    float t1 = s1, t2 = s2, t3 = s3, t4 = s4, f = last;

    // A hard clamp to ±0.95 without branches: 0.5 gives (1.45 - 0.45) / 2 = 0.5, and 2 gives (2.95
    // - 1.05) / 2 = 0.95.
    const auto sat = [] (float v) noexcept { return (std::fabs (v + 0.95f) - std::fabs (v - 0.95f)) * 0.5f; };

    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float o = (x - f) * 0.25f;

        // With p at -1 the input cancels and n1 is just the old t1, so the stage stands still;
        // raising p lets more of the input through.
        const float n1 = sat (o + p * (o - t1));
        const float v1 = sat (n1 + t1);
        const float n2 = sat (v1 + p * (v1 - t2));
        const float v2 = sat (n2 + t2);
        const float n3 = sat (v2 + p * (v2 - t3));
        const float v3 = sat (n3 + t3);
        const float n4 = sat (v3 + p * (v3 - t4));
        f = sat (n4 + t4);
        t1 = n1;
        t2 = n2;
        t3 = n3;
        t4 = n4;

        // Band output combines the third stage with the ladder output. Otherwise a blend of 0
        // gives f, the low-pass, and 1 gives x - f, what the low-pass removed.
        if (band)
            out[i] = (3.0f * n3 - f) * gain;
        else
            out[i] = (float) (((double) ((x - f) * blend) + (double) (1.0f - blend) * (double) f) * (double) gain);
    }

    s1 = t1;
    s2 = t2;
    s3 = t3;
    s4 = t4;
    last = f;
}

//==============================================================================
MoogFilter4::MoogFilter4 (int argc, const std::string* argv) : MoogLadder ("moog4~", false, 0.5f, 0.2f, argc, argv)
{
    setDescription ("24db/oct lpf");
}

void MoogFilter4::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    if (inlet == 1)
        cutoff = numeric::clampToRange (cubed (*value), 0.0f, 1.0f);
    else if (inlet == 2)
        resonance = *value >= 0.001f ? *value : 0.001f;
}

void MoogFilter4::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr)
        return;

    const float* cutoffIn = inlets[1]->buffer;
    float* out = outlets[0]->buffer;
    const float c0 = cutoff, res = resonance, twoOverRate = 2.0f / sampleRate;
    float a1 = y1, a2 = y2, a3 = y3, a4 = y4, px = ox, p1 = oy1, p2 = oy2, p3 = oy3;

    for (int i = 0; i < n; ++i)
    {
        const float c = cutoffIn != nullptr ? numeric::clampToRange (cutoffIn[i], 0.0f, 1.0f) : c0;
        // Frequency as a fraction of half the sample rate, where 1 would make both p and k equal
        // to 1.
        const float f = (20.0f + 20000.0f * c) * twoOverRate;
        const float p = (1.8f - 0.8f * f) * f;
        const float k = (float) (2.0 * std::sin ((double) f * numeric::pi * 0.5)) - 1.0f;
        const float t = (1.0f - p) * 1.386249f;
        // The quotient approximates e to the power t. It scales the resonance by nearly 4 at very
        // low cutoffs and by 1 when p reaches 1, and its divisor has no real root, so it cannot be
        // zero.
        const float r = res * (t * t + 6.0f * t + 12.0f) / (t * t - 6.0f * t + 12.0f);

        const float u = in[i] - r * a4;
        a1 = u * p + px * p - k * a1;
        a2 = a1 * p + p1 * p - k * a2;
        a3 = a2 * p + p2 * p - k * a3;
        a4 = a3 * p + p3 * p - k * a4;
        // The softened value is the output, the next feedback and the stage's own memory: 0.9
        // becomes 0.9 - 0.1215 = 0.7785.
        a4 = a4 - a4 * a4 * a4 / 6.0f;

        // Stored only after the whole chain has run, since each stage needs the previous sample's
        // input alongside the new one.
        px = u;
        p1 = a1;
        p2 = a2;
        p3 = a3;
        out[i] = a4;
    }

    y1 = a1;
    y2 = a2;
    y3 = a3;
    y4 = a4;
    ox = px;
    oy1 = p1;
    oy2 = p2;
    oy3 = p3;
}
