/*
 * Turns control numbers into voice settings and renders the voice block by block. floatvalue
 * stores or shapes each number, and glide steps and resonator coefficients are worked out there,
 * on arrival, rather than per sample. render first runs oscillator, sub-oscillator and high-passes
 * sample by sample, leaving mix 2 and the high-pass sum in work buffers; then each resonator runs
 * over the whole block from mix 2, and a last pass finishes outlet 2. Smoothed values, phases and
 * filter states carry over from block to block in the members.
 */
#include "objects/voice/wbzvoice.h"

#include "engine/NumericHelpers.h"
#include "objects/signal/SharedTables.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int kSubTableSize = shared_tables::size;

// Filters are tuned no higher than this fraction of the sample rate: at or
// above Nyquist the bilinear warp's tangent turns infinite or negative and the
// filters blow up. 0.499 leaves the high-passes' 22 kHz top at 44.1 kHz untouched.
constexpr double kHighestTuning = 0.499;

/** The polyBLEP residual that rounds off the saw's jump within one step dt of it. */
inline double blepResidual (double t, double dt) noexcept
{
    // Just after the jump the residual runs from -1 at t = 0 to 0 at t = dt; just before it, from
    // 0 up to 1 at t = 1. Subtracted from the saw, both sides meet at 0. For t in [0, 1], a dt of
    // zero or less enters neither branch, so nothing is divided by zero.
    if (t < dt)
    {
        const double u = t / dt;
        return 2.0 * u - u * u - 1.0;
    }

    if (t > 1.0 - dt)
    {
        const double u = (t - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    }

    return 0.0;
}

inline float blepSaw (double position, double dt) noexcept
{
    float t = (float) position;

    // The shifted read for the pulse passes phase minus width, which may be down to one period
    // negative: 0.2 - 0.5 = -0.3 reads as 0.7.
    if (t < 0.0f)
        t += 1.0f;

    return (float) ((2.0 * (double) t - 1.0) - blepResidual ((double) t, dt));
}

/** x limited to [0, 1]; a value that is not a number gives 0. */
inline float clampUnit (float x) noexcept
{
    return numeric::clampToRange (x, 0.0f, 1.0f);
}
} // namespace

//==============================================================================
void wbzvoice::Resonator::updateCoefficients() noexcept
{
    // Band-pass by bilinear transform with a gain of 1 at the centre. The centre is a fraction of
    // 44100 Hz at any sample rate, so 0.5 means 22050 Hz: kept at 48 kHz, but limited to 22005.9
    // Hz at 44.1 kHz. Call this after a change of centre, quality or rate.
    const double rate = (double) sampleRate;
    double hz = centre * 44100.0;

    if (hz > kHighestTuning * rate)
        hz = kHighestTuning * rate;

    const double k = std::tan (numeric::pi * hz / rate);
    const double r = k / quality;
    const double g = 1.0 / (r + 1.0 + k * k);
    b0 = r * g;
    b1 = 0.0;
    b2 = -r * g;
    a1 = 2.0 * (k * k - 1.0) * g;
    a2 = (1.0 - r + k * k) * g;
}

//==============================================================================
wbzvoice::wbzvoice (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("wbzvoice");
    setDescription ("the analogue-style voice class");
    setCategories ("");

    // The order of these calls sets the inlet numbers that floatvalue and render rely on: 4 and 9
    // are the signals, 10 to 15 the high-passes, 16 to 40 the resonators in groups of five, 41 to
    // 43 the sub-oscillator and key count.
    addInlet ("pitchbend", CONTYPE_FLOAT);
    addInlet ("frequency", CONTYPE_FLOAT);
    addInlet ("portmento", CONTYPE_FLOAT);
    addInlet ("octave", CONTYPE_FLOAT);
    addInlet ("pulsewidth sig", CONTYPE_SIGNAL);
    addInlet ("bypass saw out 1", CONTYPE_FLOAT);
    addInlet ("bypass square out 1", CONTYPE_FLOAT);
    addInlet ("bypass saw out 2", CONTYPE_FLOAT);
    addInlet ("bypass square out 2", CONTYPE_FLOAT);
    addInlet ("lfo signal", CONTYPE_SIGNAL);
    addInlet ("hp1 cutoff", CONTYPE_FLOAT);
    addInlet ("hp1 resonance", CONTYPE_FLOAT);
    addInlet ("hp1 amplitude", CONTYPE_FLOAT);
    addInlet ("hp2 cutoff", CONTYPE_FLOAT);
    addInlet ("hp2 resonance", CONTYPE_FLOAT);
    addInlet ("hp2 amplitude", CONTYPE_FLOAT);

    static const char* const resonatorInlets[kNumResonators][5] = {
        { "res1cf", "res1res", "res1bypass", "res1vca", "res1vcf" },
        { "res2cf", "res2res", "res2bypass", "res2vca", "res2vcf" },
        { "res3cf", "res3res", "res3bypass", "res3ca", "res3vcf" },
        { "res4cf", "res4res", "res4bypass", "res4vca", "res4cf" },
        { "res5cf", "res5res", "res5bypass", "res5vca", "res5vcf" },
    };

    for (const auto& names : resonatorInlets)
        for (const char* name : names)
            addInlet (name, CONTYPE_FLOAT);

    addInlet ("sub-level", CONTYPE_FLOAT);
    addInlet ("sub-coarse", CONTYPE_FLOAT);
    addInlet ("number of keys", CONTYPE_FLOAT);

    addOutlet ("output frequency once per block", CONTYPE_FLOAT);
    addOutlet ("output 1 - for vca", CONTYPE_SIGNAL);
    addOutlet ("output 2 - for vcf", CONTYPE_SIGNAL);

    shared_tables::sine();
    reciprocalRate = 1.0 / (double) sampleRate;
    subFactor = (double) kSubTableSize / (double) sampleRate;
}

void wbzvoice::setSampleRate (float rate)
{
    // Written as a negated test so that NaN is rejected too; infinity passes the first half and
    // needs the second.
    if (! (rate > 0.0f) || ! std::isfinite (rate))
        return;

    sampleRate = rate;
    reciprocalRate = 1.0 / (double) rate;
    subFactor = (double) kSubTableSize / (double) rate;

    for (auto& r : resonators)
    {
        r.sampleRate = rate;
        r.updateCoefficients();
    }
}

//==============================================================================
void wbzvoice::restartGlide() noexcept
{
    // A key count of exactly 1 jumps instead of gliding. The count should therefore arrive before
    // the frequency: raised afterwards, it finds the current frequency already at the target and
    // the step is 0.
    const double seconds = numberOfKeys == 1 ? 0.0 : (double) portamento * 0.001;
    // The added 1 keeps the length at least 1, so the division below never sees zero. 100 ms at
    // 44100 Hz gives 4411 steps.
    glideLength = numeric::truncateSaturating (seconds * (double) sampleRate + 1.0);

    if (glideLength == 1)
    {
        currentFrequency = targetFrequency;
        glideCount = 1;
        glideStep = 0.0f;
    }
    else
    {
        glideStep = (float) ((double) (targetFrequency - currentFrequency) / (double) glideLength);
        glideCount = 0;
    }
}

void wbzvoice::setResonatorValue (int r, int which, float x) noexcept
{
    auto& res = resonators[r];

    switch (which)
    {
        case 0:
        {
            // The cube gives finer control at low centres: x = 0.5 gives 0.0625, about 2756 Hz,
            // and x = 1 gives 0.5. The lower limit of 0.001 is 44.1 Hz.
            const double c = 0.5 * (double) x * (double) x * (double) x;
            res.centre = numeric::clampToRange (c, 0.001, 0.5);
            res.updateCoefficients();
            break;
        }
        case 1:
            // Keeps the divisor in updateCoefficients above zero; NaN fails the comparison and
            // also gets 0.001.
            res.quality = x > 0.001f ? (double) x : 0.001;
            res.updateCoefficients();
            break;
        case 2: res.level = x; break;
        case 3: res.gainOut1 = x; break;
        default: res.gainOut2 = x; break;
    }
}

void wbzvoice::floatvalue (int inlet, const float* v)
{
    if (v == nullptr)
        return;

    const float x = *v;

    if (inlet >= 16 && inlet <= 40)
    {
        // Quotient picks the resonator, remainder the setting: inlet 27 is 11 past 16, so
        // resonator 2, setting 1 (quality).
        setResonatorValue ((inlet - 16) / 5, (inlet - 16) % 5, x);
        return;
    }

    if (inlet >= 10 && inlet <= 15)
    {
        auto& hp = highPasses[(inlet - 10) / 3];
        const int which = (inlet - 10) % 3;

        if (which == 0)
        {
            const float c = clampUnit (x);
            // Squared for finer low settings: 0.5 becomes 0.25, which render maps to 5530 Hz.
            hp.cutoffTarget = c * c;
        }
        else if (which == 1)
        {
            hp.resonance = clampUnit ((float) ((double) x * (double) x * (double) x));
        }
        else
        {
            hp.amplitude = clampUnit (x);
        }

        return;
    }

    switch (inlet)
    {
        case 0: pitchBend = x; break;
        case 1: targetFrequency = x; restartGlide(); break;
        case 2: portamento = x > 0.0f ? x : 0.0f; restartGlide(); break;
        case 3: octave = x; break;
        case 5: sawGain1 = x; break;
        case 6: pulseGain1 = x; break;
        case 7: sawGain2 = x; break;
        case 8: pulseGain2 = x; break;
        case 41: subLevel = x; break;
        // x counts semitones downward: 12 gives 0.5, an octave below, and -12 gives 2. Until a
        // number arrives the ratio is 0 and the sub-oscillator stands still.
        case 42: subRatio = (float) std::pow (2.0, (double) x / -12.0); break;
        case 43: numberOfKeys = numeric::truncateSaturating ((double) x); restartGlide(); break;
        default: break; // signal inlets take no numbers
    }
}

//==============================================================================
void wbzvoice::render (int n)
{
    float* out1 = outlets[1]->buffer;
    float* out2 = outlets[2]->buffer;
    std::memset (out1, 0, sizeof (float) * (size_t) n);
    std::memset (out2, 0, sizeof (float) * (size_t) n);

    // Sends the frequency of the previous block's last sample, before this block is computed; the
    // first block sends 0.
    sendFloat (0, sentFrequency);

    const auto readOf = [] (SimpleInlet* in) { return in->buffer != nullptr ? in->buffer : SimpleInlet::emptyBuffer(); };
    const float* pulseWidth = readOf (inlets[4]);
    const float* lfo = readOf (inlets[9]);
    const float* subTable = shared_tables::sine();

    const double rate = (double) sampleRate;
    const double recip = reciprocalRate;
    const double subStepFactor = subFactor;
    const double piOverRate = numeric::pi / rate;
    const double highestHz = kHighestTuning * rate;

    const float target = targetFrequency, step = glideStep, bend = pitchBend, oct = octave;
    const int length = glideLength;
    const float ratio = subRatio, subTarget = subLevel;
    const float saw1 = sawGain1, pulse1 = pulseGain1, saw2Gain = sawGain2, pulse2 = pulseGain2;

    float current = currentFrequency, bendSmoothed = pitchBendSmoothed, sent = sentFrequency;
    int count = glideCount;
    double ph = phase, sub = subPhase;
    float subSmoothed = subLevelSmoothed;

    struct HighPassLocals { float target, smoothed, resonance, amplitude; double s1, s2; };
    HighPassLocals hp[kNumHighPasses];

    for (int f = 0; f < kNumHighPasses; ++f)
        hp[f] = { highPasses[f].cutoffTarget, highPasses[f].cutoffSmoothed, highPasses[f].resonance,
                  highPasses[f].amplitude, highPasses[f].s1, highPasses[f].s2 };

    for (int j = 0; j < n; ++j)
    {
        // Once the counted steps are done, the next sample takes the target itself, which drops
        // the rounding error the steps added up.
        if (count < length) { current += step; ++count; }
        else current = target;

        bendSmoothed = (float) ((double) bendSmoothed * 0.995 + (double) bend * 0.005);
        // The bend is a factor (1 leaves the pitch alone, 0 stops the oscillator) and the LFO is
        // in octaves, so an LFO value of 1 doubles the frequency. The reported value leaves out
        // the octave factor applied below.
        const float hz = (float) ((double) bendSmoothed * (double) current * std::exp2 ((double) lfo[j]));
        sent = hz;
        const double hzOctave = (double) (hz * oct);

        const double subIncrement = (double) ratio * hzOctave * subStepFactor;
        // A NaN width becomes 1, a shift by a whole period, so both saws coincide and the pulse is
        // silent.
        const float w = std::isnan (pulseWidth[j]) ? 1.0f : clampUnit (pulseWidth[j]);
        const double dt = hzOctave * recip;

        const float saw = blepSaw (ph, dt);
        const float saw2 = blepSaw (ph - (double) w, dt);
        // Away from the jumps the difference is 2w where the phase is at least w and 2w - 2 below
        // it: +1 and -1 for w = 0.5. Its mean is zero at any width.
        const float pulse = saw - saw2;

        // Wrapped both ways, so a negative frequency runs the saw backwards
        // instead of letting the phase grow without bound.
        ph = numeric::wrapInto (ph - dt, 1.0);

        subSmoothed = (float) ((double) subSmoothed * 0.99 + (double) subTarget * 0.01);
        out1[j] += subSmoothed * subTable[(int) sub];
        sub = numeric::wrapInto (sub + subIncrement, (double) kSubTableSize);

        mix2[j] = saw * saw2Gain + pulse * pulse2;

        const double x = (double) ((saw * saw1 + pulse * pulse1) * 0.5f);
        double sum = 0.0;

        for (auto& f : hp)
        {
            f.smoothed = (float) ((double) f.target * 0.01 + (double) f.smoothed * 0.99);
            // Maps the smoothed 0 to 1 setting to 40 to 22000 Hz.
            double cutoffHz = (double) f.smoothed * 21960.0 + 40.0;

            if (cutoffHz > highestHz)
                cutoffHz = highestHz;

            const double g = std::tan (piOverRate * cutoffHz);
            // Damping plus g. With resonance 0 the damping is 1 / 0.45, about 2.2; at full
            // resonance it is about 0.045 at the top cutoff but 0.21 at the bottom, so low cutoffs
            // ring less.
            const double k = 1.0 / ((std::cbrt ((double) f.smoothed) * 0.8 + 0.2) * (double) f.resonance * 21.55 + 0.45) + g;
            // Solves the filter's feedback loop for the current sample directly, with no
            // one-sample delay in it. band must be taken before s1 moves on, since it needs the
            // old state.
            const double high = (x - k * f.s1 - f.s2) / (g * k + 1.0);
            const double band = g * high + f.s1;
            f.s1 += 2.0 * g * high;
            f.s2 += 2.0 * g * band;
            sum += (double) f.amplitude * high;
        }

        highPassSum[j] = (float) sum;
    }

    currentFrequency = current;
    glideCount = count;
    pitchBendSmoothed = bendSmoothed;
    sentFrequency = sent;
    phase = ph;
    subPhase = sub;
    subLevelSmoothed = subSmoothed;

    for (int f = 0; f < kNumHighPasses; ++f)
    {
        highPasses[f].cutoffSmoothed = hp[f].smoothed;
        highPasses[f].s1 = hp[f].s1;
        highPasses[f].s2 = hp[f].s2;
    }

    // Resonators run in parallel on mix 2, adding to what the outputs already hold. Their
    // coefficients are copied once per block, while the level is smoothed per sample after the
    // filter, so level changes do not disturb its state.
    for (auto& r : resonators)
    {
        const float g1 = r.gainOut1, g2 = r.gainOut2;

        if (g1 == 0.0f && g2 == 0.0f)
            continue; // states and smoothed level stand still

        const double b0 = r.b0, b1 = r.b1, b2 = r.b2, a1 = r.a1, a2 = r.a2;
        const float level = r.level;
        float levelSmoothed = r.levelSmoothed;
        double z1 = r.z1, z2 = r.z2;

        for (int j = 0; j < n; ++j)
        {
            levelSmoothed = (float) ((double) levelSmoothed * 0.99 + (double) level * 0.01);
            const double x = (double) mix2[j];
            const double y = b0 * x + z1;
            const double scaled = y * (double) levelSmoothed;
            out1[j] += (float) (scaled * (double) g1);
            out2[j] += (float) (scaled * (double) g2);
            // z1 must be updated first, because it uses z2 from the previous sample.
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
        }

        r.levelSmoothed = levelSmoothed;
        r.z1 = z1;
        r.z2 = z2;
    }

    // Runs last so that the 1.5 gain covers the resonators as well as the high-passes. Outlet 1
    // gets neither the gain nor the high-pass sum.
    for (int j = 0; j < n; ++j)
        out2[j] = (out2[j] + highPassSum[j]) * 1.5f;
}
