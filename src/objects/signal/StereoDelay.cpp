/*
 * Feeds each channel through its own ring buffer: a moving head reads an old sample, which is
 * mixed with the input for the output and also sent back, filtered, into the ring. The control
 * methods turn inlet numbers, tempo and sample rate into a unit's head position, head speed and
 * gains. The sample loop then works on local copies of that state and stores them back at the end.
 * A delay in seconds and a delay by tempo move the same head, so the later one wins.
 */
#include "objects/signal/StereoDelay.h"

#include "engine/NumericHelpers.h"
#include "engine/StaticStorage.h"
#include "objects/signal/CubicDelayRead.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
// The LFO step is scaled by a literal 2048.0 in floatvalue and setSampleRate, which must change
// together with this size.
constexpr int kTableSize = 2048;

/** One sine cycle over 2048 entries, the last being sin 2π; shared by every unit. */
const double* lfoTable()
{
    return staticTable<double, kTableSize> ([] (double* t)
    {
        for (int i = 0; i < kTableSize; ++i)
            t[i] = std::sin ((float) (numeric::twoPi * i / (kTableSize - 1)));
    });
}
} // namespace

//==============================================================================
StereoDelay::delay::delay() : ring (makeZeroedFloats ((size_t) ringSize))
{
    lfoTable();
    setDelayTime (0);
}

double StereoDelay::delay::currentDelay() const noexcept
{
    // The writer may have wrapped when the head has not: writer 10 and head 261713 give 262154 -
    // 261713 = 441.
    double w = writeIndex;

    if (w < readPosition)
        w += ringSize;

    return w - readPosition;
}

void StereoDelay::delay::setDelayTime (int n) noexcept
{
    const double m = minimumDelay;
    double a = m < n ? (double) n : std::trunc (m);
    // A full ring of delay would wrap onto the writer itself and count as 0, so the longest delay
    // is 262143 samples.
    a = std::min (a, (double) (ringSize - 1));

    if (a == m)
    {
        const double jump = a >= 2.0 ? a : 1.0;
        readPosition = numeric::wrapInto (writeIndex - jump, (double) ringSize);
        speed = 1.0;
        targetDelay = jump;
    }
    else
    {
        // Positive when the delay has to shrink. From 4410 down to 3000, e is 1410 and the speed 1
        // + 1410 / 6000 = 1.235; a growing delay gives a speed below 1. The limit on e keeps this
        // speed between 0 and 2, so the glide by itself does not stop or reverse the head.
        const double e = currentDelay() - a;
        const double glide = glideLength;

        if (-glide < e && e < glide)
        {
            // The head gains e samples on the writer over the glide, so the
            // delay arrives at a exactly when the glide ends.
            speed = 1.0 + e / glide;
        }
        else
        {
            readPosition = numeric::wrapInto (writeIndex - a, (double) ringSize);
            speed = 1.0;
        }

        targetDelay = a;
    }

    glideCounter = 0.0f;
}

void StereoDelay::delay::syncToTempo() noexcept
{
    // Samples per beat times beats: 44100 Hz, 120 BPM and index 2 give 22050 * 0.25 = 5512.5. The
    // head goes to the whole 5512, while targetDelay keeps the half.
    const float x = (float) (sampleRate / (tempo / 60.0f)) * StereoDelay::syncFraction (syncIndex);
    const double f = std::floor ((double) x);
    // An index outside the table gives 0 beats and ends as a one-sample delay; 4 beats at 30 BPM
    // would need 352800 samples and are cut to 262143.
    double h = f >= 2.0 ? f : 1.0;
    h = std::min (h, (double) (ringSize - 1));

    readPosition = numeric::wrapInto (writeIndex - h, (double) ringSize);
    speed = 1.0;
    targetDelay = h + (x - f);
    glideCounter = 0.0f;
}

void StereoDelay::delay::render (const float* in, float* out, int n) noexcept
{
    constexpr int mask = ringSize - 1;
    constexpr double size = ringSize;
    const double* table = lfoTable();
    float* buf = ring.get();

    double r = readPosition;
    int32_t w = writeIndex;
    double s = speed;
    double phase = lfoPhase;
    double lp = lowpassState, hpOut = highpassOut, hpIn = highpassIn, last = lastRead;
    float counter = glideCounter;
    float sfb = smoothedFeedback, smix = smoothedMix, slp = smoothedLowpass;

    const double fb = feedback, lpAmount = lowpassAmount, wet = mix;
    const double lfoScale = (lfoRate / 70.0 + lfoBaseAmplitude) * lfoDepth;
    const double step = lfoStep, c0 = b0, c1 = a1;
    const float glide = glideLength;
    const bool lfo = lfoOn;

    // A value equal to ringSize is valid: the loop leaves w there after filling the last slot and
    // wraps it just before the next write.
    if (w < 0 || w > ringSize)
        w = 0;

    for (int i = 0; i < n; ++i)
    {
        const double x = in[i];

        // One-pole smoothing by 1 % per sample: after 100 samples about 63 % of a change is done.
        // All three start at 0, so a new unit begins dry and without feedback.
        slp = (float) (0.99 * slp + 0.01 * lpAmount);
        sfb = (float) (0.99 * sfb + 0.01 * fb);
        smix = (float) (0.99 * smix + 0.01 * wet);

        // The LFO may push the head either way by any amount: wrap both ways.
        r = numeric::wrapInto (r, size);

        const double d = readCubic (buf, mask, r);
        last = d;

        if (lfo)
        {
            // A negative or huge rate moves the phase past either end.
            if (! (phase >= 0.0 && phase < (double) kTableSize))
                phase = numeric::wrapInto (phase, (double) kTableSize);

            const double m = lfoScale * table[(int) phase];
            phase += step;
            r += s + m;
        }
        else
        {
            r += s;
        }

        // Runs after r has moved, so the glide speed is used for exactly glideLength moves of the
        // head.
        if (counter < glide)
        {
            counter += 1.0f;

            if (counter >= glide)
                s = 1.0;
        }

        if (w >= ringSize)
            w -= ringSize;

        // The echo is subtracted, so its sign flips on each pass. With slp at 0 the new sample
        // passes whole; at 1 the previous value lp would be held.
        const double y = (x - sfb * d) * (1.0 - slp) + slp * lp;
        lp = y;
        const double h = (y - hpIn) * c0 + hpOut * c1;
        hpOut = h;
        hpIn = y;
        buf[w] = (float) h;
        ++w;

        out[i] += (float) (smix * d + (1.0 - smix) * x);
    }

    readPosition = r;
    writeIndex = w;
    speed = s;
    lfoPhase = phase;
    lowpassState = lp;
    highpassOut = hpOut;
    highpassIn = hpIn;
    lastRead = last;
    glideCounter = counter;
    smoothedFeedback = sfb;
    smoothedMix = smix;
    smoothedLowpass = slp;
}

//==============================================================================
StereoDelay::StereoDelay (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("stereodelay~");
    setDescription ("stereo delay");
    setNotificationFlagText ("tempo");

    addInlet ("signal inlet", CONTYPE_SIGNAL);
    addInlet ("left delay time (s)", CONTYPE_FLOAT);
    addInlet ("right delay time (s)", CONTYPE_FLOAT);
    addInlet ("feedback amount", CONTYPE_FLOAT);
    addInlet ("lowpass filter amount (0-1)", CONTYPE_FLOAT);
    addInlet ("mix (0=dry 1=wet)", CONTYPE_FLOAT);
    addInlet ("highpass filter amount (0-1)", CONTYPE_FLOAT);
    addInlet ("lfo rate (hz)", CONTYPE_FLOAT);
    addInlet ("lfo depth (0-1)", CONTYPE_FLOAT);
    addInlet ("left sync time (0-13", CONTYPE_FLOAT);
    addInlet ("right sync time (0-13", CONTYPE_FLOAT);
    addInlet ("crossfeed", CONTYPE_FLOAT);
    addInlet ("right signal", CONTYPE_SIGNAL);
    addOutlet ("left", CONTYPE_SIGNAL);
    addOutlet ("right", CONTYPE_SIGNAL);
}

float StereoDelay::syncFraction (int syncIndex) noexcept
{
    static constexpr float beats[] = { 1.0f / 8.0f, 1.0f / 6.0f, 1.0f / 4.0f, 3.0f / 8.0f, 1.0f / 3.0f,
                                       1.0f / 2.0f, 3.0f / 4.0f, 2.0f / 3.0f, 1.0f,        3.0f / 2.0f,
                                       4.0f / 3.0f, 2.0f,        3.0f,        4.0f };
    return syncIndex >= 0 && syncIndex < 14 ? beats[syncIndex] : 0.0f;
}

void StereoDelay::floatvalue (int inlet, const float* value)
{
    const float v = *value;

    switch (inlet)
    {
        case 1:
        case 2:
            units[inlet - 1].setDelayTime (numeric::truncateSaturating (v * sampleRate));
            break;

        case 3:
            // Capped below 1 so that the feedback gain shrinks every repeat; negative numbers and
            // NaN become 0.
            for (auto& u : units)
                u.feedback = v > 0.0f ? std::min ((double) v, 0.97) : 0.0;
            break;

        case 4:
            for (auto& u : units)
                u.lowpassAmount = v > u.lowpassMin ? std::min (v, u.lowpassMax) : u.lowpassMin;
            break;

        case 5:
            for (auto& u : units)
                u.mix = v;
            break;

        case 6:
        {
            // Cubing gives fine control near 0: 0.5 leaves c = 0.875. Taking b0 as (1 + c) / 2
            // keeps the gain at half the sample rate at 1, so both gains must change together.
            const float c = 1.0f - v * v * v;
            for (auto& u : units)
            {
                u.b0 = (1.0f + c) * 0.5f;
                u.a1 = c;
            }
            break;
        }

        case 7:
            for (auto& u : units)
            {
                u.lfoRate = v;
                // The offset keeps the LFO turning at rate 0, one cycle in 20 s. Rate 1 at 44100
                // Hz moves 1.05 * 2048 / 44100, about 0.049 table entries per sample.
                u.lfoStep = (u.lfoRateOffset + v) * (2048.0 / u.sampleRate);
            }
            break;

        case 8:
            for (auto& u : units)
            {
                u.lfoDepth = v;
                u.lfoOn = v != 0.0f;
            }
            break;

        case 9:
        case 10:
        {
            auto& u = units[inlet - 9];
            u.syncIndex = numeric::truncateSaturating (v);
            u.syncToTempo();
            break;
        }

        default: // 11 "crossfeed" is accepted and has no effect
            break;
    }
}

void StereoDelay::stringvalue (int inlet, const char* text)
{
    if (text == nullptr)
        return;

    // Text that does not start with a number reads as 0 and is applied as 0.
    const float v = (float) std::atof (text);
    floatvalue (inlet, &v);
}

void StereoDelay::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);

    for (auto& u : units)
    {
        u.sampleRate = sampleRate;
        u.minimumDelay = 0.01 * sampleRate;
        // Needs the new minimumDelay. The delay is carried over as a sample count: 441 at 44100 Hz
        // becomes 480 at 48000 Hz, because the minimum has risen.
        u.setDelayTime (numeric::truncateSaturating (std::trunc (u.targetDelay)));
        u.lfoRate = (float) u.lfoRate;
        u.lfoStep = (u.lfoRateOffset + u.lfoRate) * (2048.0 / u.sampleRate);
    }
}

void StereoDelay::notify (const std::string& name, void* payload)
{
    if (name != "tempo" || payload == nullptr)
        return SimpleObject::notify (name, payload);

    const float t = *static_cast<const float*> (payload);

    for (auto& u : units)
    {
        // A repeat of the stored tempo must not move the head, which may since have been placed by
        // a time in seconds.
        if (t != u.tempo)
        {
            u.tempo = std::max (30.0f, t);
            u.syncToTempo();
        }
    }
}

void StereoDelay::render (int n)
{
    const float* left = inlets[0]->buffer;

    if (left == nullptr || n < 1)
        return;

    n = std::min (n, kMaxBlockSize);
    // With no right input, the left signal feeds both units.
    const float* right = inlets[12]->buffer != nullptr ? inlets[12]->buffer : left;
    float* outL = outlets[0]->buffer;
    float* outR = outlets[1]->buffer;

    // The units add to their output, so it has to start at zero.
    std::fill (outL, outL + n, 0.0f);
    std::fill (outR, outR + n, 0.0f);
    units[0].render (left, outL, n);
    units[1].render (right, outR, n);
}
