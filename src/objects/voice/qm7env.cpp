#include "objects/voice/qm7env.h"

#include "engine/NumericHelpers.h"

#include <cmath>
#include <limits>

namespace
{
/** Every range used here holds 0, which is what a value that is not a number gets. */
float clampTo (float x, float low, float high) noexcept
{
    if (std::isnan (x))
        return 0.0f;

    return x < low ? low : (x > high ? high : x);
}

/** Positive inputs bend gently (0.9 x), negative ones steeply (10 x); 0 is a
    straight line. The curve is defined for every negative coefficient, so the
    only bound there keeps it a finite number. */
float mapCurve (float x) noexcept
{
    if (x >= 0.0f)
        return (float) (0.9 * (double) x);

    const float k = 10.0f * x;
    return k >= -std::numeric_limits<float>::max() ? k : -std::numeric_limits<float>::max();
}

/** The largest attack or decay curve input: 0.9 x must stay below 1, or
    (d * curve - 1) would reach zero for d near 1. */
constexpr float kMostBend = 1.11f;

/** Samples per stage second; a time that is not positive (or not a number)
    makes the stage last one sample. */
float rateOf (float seconds, float sampleRate) noexcept
{
    return seconds > 0.0f ? 1.0f / (seconds * sampleRate) : 1.0f;
}
} // namespace

//==============================================================================
Kestro_qm7env::Kestro_qm7env (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("qm7env");
    setDescription ("a repeating envelope for the FM voice");
    setCategories ("Envelope");

    addInlet ("trigger (int >0=trigger, 0=release, bang=reset)", CONTYPE_FLOAT);
    addInlet ("attack (seconds)", CONTYPE_FLOAT);
    addInlet ("decay (seconds)", CONTYPE_FLOAT);
    addInlet ("sustain (0-1)", CONTYPE_FLOAT);
    addInlet ("release (seconds >10=infinite)", CONTYPE_FLOAT);
    addInlet ("repeat (seconds of repeat eg.0-10 >10=infinite)", CONTYPE_FLOAT);
    addInlet ("sample offset", CONTYPE_FLOAT);
    addInlet ("smoothing (onepole filter)", CONTYPE_FLOAT);
    addInlet ("scale (+/-, input is 2^input actually)", CONTYPE_FLOAT);
    addInlet ("attack curve (-1 to +1)", CONTYPE_FLOAT);
    addInlet ("decay curve", CONTYPE_FLOAT);
    addInlet ("release curve (pow, input >=0)", CONTYPE_FLOAT);
    addInlet ("allow infinite (bool)", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_SIGNAL);
    addOutlet ("reset/end notification (bang)", CONTYPE_FLOAT);

    attackTime = (float) std::atof (getAttribute ("arg1").c_str());
    decayTime = (float) std::atof (getAttribute ("arg2").c_str());
    // Clamped as inlet 3 clamps: a level above 1 would let a repeated attack's
    // curve denominator reach zero.
    sustain = clampTo ((float) std::atof (getAttribute ("arg3").c_str()), 0.0f, 1.0f);
    releaseTime = (float) std::atof (getAttribute ("arg4").c_str());

    // A reset before the first trigger settles on the sustain argument.
    workingLevel = sustain;
}

//==============================================================================
void Kestro_qm7env::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    updateAllRates();
}

void Kestro_qm7env::updateAttackRate() noexcept
{
    attackRate = rateOf (attackTime * timeScale, sampleRate);
}

void Kestro_qm7env::updateDecayRate() noexcept
{
    decayRate = rateOf (decayTime * timeScale, sampleRate);
}

void Kestro_qm7env::updateReleaseRate() noexcept
{
    const float t = releaseTime * timeScale;
    releaseRate = (t > 10.0f && allowInfinite) ? 0.0f : rateOf (t, sampleRate);
}

void Kestro_qm7env::updateRepeatRate() noexcept
{
    const float f = allowInfinite ? 10.1f : 10.0f;
    const float v = repeat * f * (attackTime + decayTime) * timeScale;
    repeatRate = (v > 0.0f && (v <= 10.0f || ! allowInfinite)) ? 1.0f / (v * sampleRate) : 0.0f;
}

void Kestro_qm7env::updateAllRates() noexcept
{
    updateAttackRate();
    updateDecayRate();
    updateReleaseRate();
    updateRepeatRate();
}

//==============================================================================
void Kestro_qm7env::trigger() noexcept
{
    cycleAmplitude = 1.0f;
    attackStart = 0.0f;
    attackPhase = attackRate == 1.0f ? 1.0f : 0.0f;
    decayPhase = decayRate == 1.0f ? 1.0f : 0.0f;
    releasePhase = 1.0f;
    repeatCountdown = repeatRate > 0.0f ? 1.0f : 0.0f;
    workingLevel = sustain;
    idle = false;
    gateState = 1;
    // The stage stays: the sample offset that follows a trigger starts the attack.
}

void Kestro_qm7env::release() noexcept
{
    if (idle)
        return;

    stage = releaseStage;
    workingLevel = value;
    repeatCountdown = 0.0f;
    attackStart = 0.0f;
    offsetPending = false;
    gateState = -1;
}

void Kestro_qm7env::resetEnvelope() noexcept
{
    stage = attackStage;
    value = 0.0f;
    repeatCountdown = 0.0f;
    attackStart = 0.0f;
    offsetPending = false;
    idle = false;
    gateState = 0;
}

void Kestro_qm7env::bang (int inlet)
{
    if (inlet == 0)
        resetEnvelope();
}

void Kestro_qm7env::floatvalue (int inlet, const float* v)
{
    if (v == nullptr)
        return;

    const float x = *v;

    switch (inlet)
    {
        case 0:
            if (x > 0.0f)
                trigger();
            else
                release(); // also a value that is not a number
            break;

        case 1: attackTime = x; updateAttackRate(); updateRepeatRate(); break;
        case 2: decayTime = x; updateDecayRate(); updateRepeatRate(); break;

        case 3:
            sustain = clampTo (x, 0.0f, 1.0f);
            workingLevel = sustain; // a running release continues from here
            break;

        case 4: releaseTime = x; updateReleaseRate(); break;
        case 5: repeat = x; updateRepeatRate(); break;

        case 6:
            if (gateState > 0)
            {
                // A negative offset could never count down to the attack: start at once.
                offsetCount = x > 0.0f ? numeric::truncateSaturating (x) : 0;
                offsetPending = true;
            }
            break;

        case 7:
            smoothingA = clampTo (x, 0.0f, 1.0f);
            smoothingB = 1.0f - smoothingA;
            break;

        case 8:
            timeScale = (float) std::pow (2.0, 2.0 * (double) x);
            updateAllRates();
            break;

        // Bounded only where the shape would divide by zero: (d * curve - 1) in the
        // attack and decay, a release phase near 0 raised to a negative power.
        case 9: attackCurve = mapCurve (x > kMostBend ? kMostBend : (std::isnan (x) ? 0.0f : x)); break;
        case 10: decayCurve = mapCurve (x > kMostBend ? kMostBend : (std::isnan (x) ? 0.0f : x)); break;
        case 11: releaseCurve = mapCurve (x > 0.0f ? x : 0.0f); break;

        case 12: allowInfinite = x != 0.0f; break;
        default: break;
    }
}

//==============================================================================
void Kestro_qm7env::render (int n)
{
    float* out = outlets[0]->buffer;

    // State into locals; stored back around the end bang, whose receiver may
    // trigger or reset this envelope synchronously.
    int st = stage;
    bool isIdle = idle;
    float val = value, sm = smoothed;
    float aPhase = attackPhase, dPhase = decayPhase, rPhase = releasePhase;
    float countdown = repeatCountdown, amplitude = cycleAmplitude, start = attackStart;
    float level = workingLevel;
    bool pending = offsetPending;
    int count = offsetCount;

    // Settings for the block (and again after the end bang).
    float aRate = attackRate, dRate = decayRate, rRate = releaseRate, cRate = repeatRate;
    double aCurve = attackCurve, dCurve = decayCurve, rCurve = releaseCurve;
    float a = smoothingA, b = smoothingB;

    const auto storeState = [&]
    {
        stage = st; idle = isIdle; value = val; smoothed = sm;
        attackPhase = aPhase; decayPhase = dPhase; releasePhase = rPhase;
        repeatCountdown = countdown; cycleAmplitude = amplitude; attackStart = start;
        workingLevel = level; offsetPending = pending; offsetCount = count;
    };

    const auto loadState = [&]
    {
        st = stage; isIdle = idle; val = value; sm = smoothed;
        aPhase = attackPhase; dPhase = decayPhase; rPhase = releasePhase;
        countdown = repeatCountdown; amplitude = cycleAmplitude; start = attackStart;
        level = workingLevel; pending = offsetPending; count = offsetCount;
        aRate = attackRate; dRate = decayRate; rRate = releaseRate; cRate = repeatRate;
        aCurve = attackCurve; dCurve = decayCurve; rCurve = releaseCurve;
        a = smoothingA; b = smoothingB;
    };

    for (int i = 0; i < n; ++i)
    {
        if (isIdle)
        {
            val = 0.0f;
        }
        else
        {
            if (st == attackStage)
            {
                if (aPhase >= 1.0f)
                {
                    st = decayStage; // and decay in this same sample
                }
                else
                {
                    const float d = (1.0f - start) * aPhase;
                    const float shape = (float) (1.0 - ((double) d - 1.0) / ((double) d * aCurve - 1.0));
                    val = start + amplitude * shape;
                    aPhase += aRate;
                }
            }

            if (st == decayStage)
            {
                if (dPhase >= 1.0f)
                {
                    dPhase = 0.0f;
                    val = level;

                    if (countdown > 0.0f)
                    {
                        st = attackStage;
                        aPhase = 0.0f;
                        amplitude = countdown * countdown * countdown;
                        start = level;
                    }
                    else
                    {
                        st = sustainStage;
                    }
                }
                else
                {
                    const double t = 1.0 - (double) dPhase;
                    const double shape = 1.0 - (t - 1.0) / (t * dCurve - 1.0);
                    val = (float) ((double) level + (double) amplitude * (1.0 - (double) level) * shape);
                    dPhase += dRate;
                }
            }
            else if (st == sustainStage)
            {
                val = level;
            }
            else if (st == releaseStage)
            {
                if (rPhase <= 0.0f)
                {
                    val = 0.0f;
                    isIdle = true;
                    countdown = 0.0f;

                    if (outlets[1]->targetObject != nullptr)
                    {
                        storeState();
                        sendBang (1);
                        loadState();
                    }
                }
                else
                {
                    val = (float) std::pow ((double) rPhase, rCurve) * level;
                    rPhase -= rRate;
                }
            }

            if (countdown > 0.0f)
                countdown -= cRate;
        }

        if (pending)
        {
            if (count != 0)
            {
                --count;
            }
            else
            {
                st = attackStage;
                pending = false;
            }
        }

        sm = a * val + b * sm;
        out[i] = sm;
    }

    storeState();
}
