/*
 * Three envelope generators share one pattern here: floatvalue stores settings and switches
 * stages, and render turns that state into one block of samples in the buffer of outlet 0. Stage
 * rates are worked out when a time arrives, as one-pole coefficients for AnalogueEnvelope and as
 * per-sample increments for the other two, so the sample loops only multiply and add. Each render
 * copies the state into locals and stores it back before it returns. AnalogueEnvelope and
 * LinearEnvelope send a bang when a release ends, and they store their state before that call
 * because a receiver may start a new note from inside it.
 */
#include "objects/signal/Envelopes.h"

#include "engine/NumericHelpers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr float kAttackTarget = 1.04f;
constexpr float kAttackEnd = 1.0f;
// A decay towards 0 needs a cut-off to finish. From level 1.0 this one is met after about 5.8 time
// constants, where the fourth-power output is only about 8e-11, so the step to silence is tiny.
constexpr float kReleaseEnd = 0.003f;
constexpr double kShortestTime = 0.0004;

// Text that does not start with a number reads as 0, since atof returns 0 when it can convert
// nothing.
float argumentOf (SimpleObject& o, const char* key)
{
    return (float) std::atof (o.getAttribute (key).c_str());
}

/** Times that are negative or not a number act as 0, so every stage still ends. */
float usableTime (float seconds) noexcept
{
    return seconds > 0.0f ? seconds : 0.0f;
}
} // namespace

//==============================================================================
AnalogueEnvelope::AnalogueEnvelope (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("aenv~");
    setDescription ("exponential envelope generator");
    setCategories ("Envelope");
    addInlet ("signal (0=off >0=on)", CONTYPE_FLOAT);
    addInlet ("attack time (s)", CONTYPE_FLOAT);
    addInlet ("decay time (s)", CONTYPE_FLOAT);
    addInlet ("sustain level (0-1)", CONTYPE_FLOAT);
    addInlet ("release time (s)", CONTYPE_FLOAT);
    addInlet ("sample offset", CONTYPE_FLOAT);
    addInlet ("curve", CONTYPE_FLOAT);
    addInlet ("scale (+/-, input is 2^input actually)", CONTYPE_FLOAT);
    addOutlet ("signal out", CONTYPE_SIGNAL);
    addOutlet ("finished (bang)", CONTYPE_FLOAT);

    const float args[4] = { argumentOf (*this, "arg1"), argumentOf (*this, "arg2"),
                            argumentOf (*this, "arg3"), argumentOf (*this, "arg4") };

    // Inlets 1 to 4 take the creation arguments through the same path as later messages, so each
    // time is stored together with its coefficient.
    for (int k = 0; k < 4; ++k)
        floatvalue (k + 1, &args[k]);

    stage = attack;
    level = 0.0f;
    idle = true;
    noteOff = false;
}

// The time is a time constant, not the length of the stage: after it, about 63% of the distance to
// the target is covered. At 44100 Hz, 0.01 s is 441 samples and gives exp(-1/441), about 0.99773,
// kept per sample.
double AnalogueEnvelope::coefficientFor (float seconds) const noexcept
{
    float tau = seconds * timeScale;

    // Written so that NaN also takes the shortest time: the envelope must still end.
    if (! ((double) tau >= kShortestTime))
        tau = (float) kShortestTime;

    const float samples = tau * sampleRate;
    return std::exp (-1.0 / (double) samples);
}

// The stored times are unscaled, so a new timeScale can be applied to all three stages again
// without the earlier scale building up. Each complement is 1 minus its coefficient, the share of
// the target added per sample.
void AnalogueEnvelope::recomputeCoefficients() noexcept
{
    attackCoefficient = coefficientFor (attackTime);
    attackComplement = 1.0 - attackCoefficient;
    decayCoefficient = coefficientFor (decayTime);
    decayComplement = 1.0 - decayCoefficient;
    releaseCoefficient = coefficientFor (releaseTime);
    releaseComplement = 1.0 - releaseCoefficient;
}

// Starts a note from level 0 whatever is sounding, as a value above 1 on inlet 0 does. Setting
// noteOff to false matters: the level is already below the release threshold, and render would
// otherwise end the envelope at once.
void AnalogueEnvelope::bang (int inlet)
{
    if (inlet != 0)
        return;

    level = 0.0f;
    stage = release;
    startPending = true;
    idle = false;
    noteOff = false;
}

void AnalogueEnvelope::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    switch (inlet)
    {
        case 0:
            if (v > 0.0f)
            {
                // A value above 0 and up to 1 keeps the present level, so the new attack climbs
                // from where the last note was; a larger value starts again from 0.
                if (v > 1.0f)
                    level = 0.0f;

                // A new note waits in the release stage, so a level left from the last note fades
                // during the countdown. Render moves to attack once the countdown has run out.
                stage = release;
                startPending = true;
                idle = false;
                noteOff = false;
            }
            else if (! idle)
            {
                stage = release;
                // Dropping the pending start keeps a countdown still running from opening an
                // attack after the note has ended. With noteOff set, render may finish the
                // release. An idle envelope skips all this, so it sends no second bang.
                startPending = false;
                noteOff = true;
            }
            break;

        case 1:
            attackTime = v;
            attackCoefficient = coefficientFor (v);
            attackComplement = 1.0 - attackCoefficient;
            break;

        case 2:
            decayTime = v;
            decayCoefficient = coefficientFor (v);
            decayComplement = 1.0 - decayCoefficient;
            break;

        case 3:
            sustain = v;
            break;

        case 4:
            releaseTime = v;
            releaseCoefficient = coefficientFor (v);
            releaseComplement = 1.0 - releaseCoefficient;
            break;

        case 5:
            // The upper limit is the largest float below 2^31, so the truncated value still fits
            // an int32_t.
            countdown = numeric::truncateClamped<int32_t> (v, 0.0f, 2147483520.0f, 0);
            break;

        case 7:
            // The input is an exponent: 1 doubles all three times, -1 halves them, 0 leaves them
            // as given.
            timeScale = (float) std::pow (2.0, (double) v);
            recomputeCoefficients();
            break;

        default:
            break;
    }
}

void AnalogueEnvelope::render (int n)
{
    if (n <= 0)
        return;

    float* out = outlets[0]->buffer;

    if (idle)
    {
        for (int i = 0; i < n; ++i)
            out[i] = 0.0f;

        level = 0.0f;
        return;
    }

    // Coefficients, sustain and noteOff are read once, so they stay fixed for the whole block.
    Stage st = stage;
    float lv = level;
    bool pending = startPending;
    int32_t count = countdown;
    const bool off = noteOff;
    const double sus = (double) sustain;
    const double ca = attackCoefficient, cam = attackComplement;
    const double cd = decayCoefficient, cdm = decayComplement;
    const double cr = releaseCoefficient;

    for (int i = 0; i < n; ++i)
    {
        switch (st)
        {
            case release:
                // Both conditions are needed: a note waiting for its countdown may also sink below
                // the threshold here, and it must not end.
                if (lv <= kReleaseEnd && off)
                {
                    const double end = (double) kReleaseEnd;
                    out[i] = (float) (end * end * end * end);
                    // These stores come before the bang, so that a note started by a receiver
                    // overwrites them. The return below skips the write-back at the end of the
                    // method, which would put the old stage and pending flag back over that note.
                    stage = st;
                    startPending = pending;
                    countdown = count;
                    idle = true;
                    level = kReleaseEnd;

                    sendBang (1);

                    // Whatever the bang started takes effect from the next block.
                    for (int k = i + 1; k < n; ++k)
                        out[k] = 0.0f;

                    level = 0.0f;
                    return;
                }

                lv = (float) ((double) lv * cr);
                break;

            case decay:
                // There is no separate sustain stage: the level keeps closing in on the sustain
                // value until a note-off or a new start arrives, so a changed sustain is
                // approached at the decay rate.
                lv = (float) (sus * cdm + (double) lv * cd);
                break;

            case attack:
                // The sample that finds the level at or above 1.0 repeats it and only switches
                // stage; decay begins with the next sample.
                if (lv >= kAttackEnd)
                    st = decay;
                else
                    lv = (float) ((double) kAttackTarget * cam + (double) lv * ca);
                break;
        }

        // The countdown is used up by one start and has to be sent again for the next. A count of
        // 3 passes three samples, the fourth switches to attack, and the fifth is the first one
        // the attack computes.
        if (pending)
        {
            if (count != 0)
            {
                --count;
            }
            else
            {
                st = attack;
                pending = false;
            }
        }

        // Squaring twice gives the fourth power, so a level of 0.5 comes out as 0.0625. The
        // sustain value passes through the same curve.
        const double l2 = (double) lv * (double) lv;
        out[i] = (float) (l2 * l2);
    }

    stage = st;
    level = lv;
    startPending = pending;
    countdown = count;
}

//==============================================================================
LinearEnvelope::LinearEnvelope (int argc, const std::string* argv) : SimpleObject ("env~", 5, 2, argc, argv)
{
    setDescription ("linear envelope generator");
    setCategories ("Envelope");
    setupInlet (CONTYPE_FLOAT, 0, "trigger (>0=trigger 0=off");
    setupInlet (CONTYPE_FLOAT, 1, "attack time (s)");
    setupInlet (CONTYPE_FLOAT, 2, "decay time (s)");
    setupInlet (CONTYPE_FLOAT, 3, "sustain level (0-1)");
    setupInlet (CONTYPE_FLOAT, 4, "release time (s)");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
    setupOutlet (CONTYPE_FLOAT, 1, "");

    attackTime = argumentOf (*this, "arg1");
    decayTime = argumentOf (*this, "arg2");
    sustainLevel = argumentOf (*this, "arg3");
    releaseTime = argumentOf (*this, "arg4");
    stageLevel = sustainLevel;
    attackIncrement = incrementFor (attackTime);
    decayIncrement = incrementFor (decayTime);
    releaseIncrement = incrementFor (releaseTime);
}

// The share of a stage covered per sample: 0.01 s at 44100 Hz gives 1/441.
float LinearEnvelope::incrementFor (float seconds) const noexcept
{
    // A time of 0 gives an infinite increment: the stage ends after one sample.
    return 1.0f / (usableTime (seconds) * sampleRate);
}

void LinearEnvelope::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    switch (inlet)
    {
        case 0:
            if (v > 0.0f)
            {
                // The attack climbs from the present level at the usual slope, so a retrigger
                // makes no jump and takes less time: from 0.5 it needs half the attack time. The
                // stage level is restored because a release replaces it with the level it starts
                // from.
                attackRamp = level;
                decayProgress = 0.0f;
                releaseProgress = 0.0f;
                stageLevel = sustainLevel;
                stage = attack;
                idle = false;
            }
            else if (! idle)
            {
                stage = release;
                stageLevel = level;
            }
            break;

        case 1:
            attackTime = v;
            attackIncrement = incrementFor (v);
            break;

        case 2:
            decayTime = v;
            decayIncrement = incrementFor (v);
            break;

        case 3:
            // The value also goes to stageLevel, which render reads, so a held note follows it
            // from the next block.
            sustainLevel = v;
            stageLevel = v;
            break;

        case 4:
            releaseTime = v;
            releaseIncrement = incrementFor (v);
            break;

        default:
            break;
    }
}

void LinearEnvelope::render (int n)
{
    if (n <= 0)
        return;

    float* out = outlets[0]->buffer;

    Stage st = stage;
    float lv = level;
    bool isIdle = idle;
    float ramp = attackRamp, p = decayProgress, q = releaseProgress, s = stageLevel;
    const float ai = attackIncrement, di = decayIncrement, ri = releaseIncrement;

    for (int i = 0; i < n; ++i)
    {
        if (isIdle)
        {
            out[i] = 0.0f;
            lv = 0.0f;
            continue;
        }

        switch (st)
        {
            case attack:
                // With an increment of 0.25 from 0, the attack gives 0, 0.25, 0.5, 0.75 and 1,
                // then the ramp stands at 1.25 and this branch outputs exactly 1 and moves on.
                // Overshoot of the ramp never reaches the output.
                if (ramp > 1.0f)
                {
                    st = decay;
                    lv = 1.0f;
                }
                else
                {
                    lv = ramp;
                    ramp += ai;
                }
                break;

            case decay:
                if (p > 1.0f)
                {
                    lv = s;
                    st = sustain;
                }
                else
                {
                    // Falls in a straight line from 1 to the stage level: with s at 0.5 and p at
                    // 0.25 the result is 0.875.
                    lv = (float) ((1.0 - (double) s) * (double) (1.0f - p) + (double) s);
                    p += di;
                }
                break;

            case sustain:
                lv = s;
                break;

            case release:
                if (q > 1.0f)
                {
                    out[i] = 0.0f;
                    // The whole state is stored before the bang and read again after it. Without
                    // the second read, the write-back at the end of the block would erase a note
                    // that a receiver started. Such a note sounds from the next sample, while new
                    // stage times wait for the next block, since the increments are not read
                    // again.
                    stage = st;
                    level = 0.0f;
                    idle = true;
                    attackRamp = ramp;
                    decayProgress = p;
                    releaseProgress = q;
                    stageLevel = s;

                    sendBang (1);

                    // A receiver may have started a new note: carry on from its state.
                    st = stage;
                    lv = level;
                    isIdle = idle;
                    ramp = attackRamp;
                    p = decayProgress;
                    q = releaseProgress;
                    s = stageLevel;
                    continue;
                }

                // Scales the level held at note-off down to 0: from 0.8, a progress of 0.25 gives
                // 0.6.
                lv = (1.0f - q) * s;
                q += ri;
                break;
        }

        out[i] = lv;
    }

    stage = st;
    level = lv;
    idle = isIdle;
    attackRamp = ramp;
    decayProgress = p;
    releaseProgress = q;
    stageLevel = s;
}

//==============================================================================
PitchEnvelope::PitchEnvelope (int argc, const std::string* argv)
    : SimpleObject ("penv~", 8, 2, argc, argv),
      attackIncrement (std::numeric_limits<float>::infinity()),
      decayIncrement (std::numeric_limits<float>::infinity()),
      releaseIncrement (std::numeric_limits<float>::infinity())
{
    setDescription ("level adjustable linear envelope generator");
    setCategories ("Envelope");
    setupInlet (CONTYPE_FLOAT, 0, "trigger");
    setupInlet (CONTYPE_FLOAT, 1, "start level");
    setupInlet (CONTYPE_FLOAT, 2, "attack");
    setupInlet (CONTYPE_FLOAT, 3, "attack level");
    setupInlet (CONTYPE_FLOAT, 4, "decay");
    setupInlet (CONTYPE_FLOAT, 5, "sustain level");
    setupInlet (CONTYPE_FLOAT, 6, "release");
    setupInlet (CONTYPE_FLOAT, 7, "release level");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
    setupOutlet (CONTYPE_FLOAT, 1, "");
}

// A time of 0 gives exactly 1, which floatvalue takes as the mark of a stage to skip when a note
// starts.
float PitchEnvelope::incrementFor (float seconds) const noexcept
{
    const float t = usableTime (seconds);
    return t == 0.0f ? 1.0f : 1.0f / (t * sampleRate);
}

void PitchEnvelope::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;
    // Used for the start, attack and release levels: 0 gives 1, 1 gives 2 and -1 gives 0.5. The
    // sustain level is taken as it comes, so a sustain of 2 matches an attack level sent as 1.
    const auto exponential = [v] { return (float) std::pow (2.0, (double) v); };

    switch (inlet)
    {
        case 0:
            if (v > 0.0f)
            {
                // A skipped stage starts with its progress already full. With both attack and
                // decay at 0, the first sample goes through decay straight to the sustain level;
                // with only the attack at 0, it is the attack level.
                attackProgress = attackIncrement == 1.0f ? 1.0f : 0.0f;
                decayProgress = decayIncrement == 1.0f ? 1.0f : 0.0f;
                releaseProgress = 0.0f;
                stageLevel = sustainLevel;
                stage = attackIncrement == 1.0f ? decay : attack;
                idle = false;
            }
            else if (! idle)
            {
                stage = release;
                // The release runs from the level reached so far, so a note-off in mid-attack
                // makes no jump.
                stageLevel = level;
            }
            break;

        case 1: startLevel = exponential(); break;
        case 2: attackTime = v; attackIncrement = incrementFor (v); break;
        case 3: attackLevel = exponential(); break;
        case 4: decayTime = v; decayIncrement = incrementFor (v); break;
        case 5: sustainLevel = v; stageLevel = v; break;
        case 6: releaseTime = v; releaseIncrement = incrementFor (v); break;
        case 7: releaseLevel = exponential(); break;
        default: break;
    }
}

void PitchEnvelope::render (int n)
{
    if (n <= 0)
        return;

    float* out = outlets[0]->buffer;

    // Each use below is reached only with a progress under 1, so an infinite increment never
    // enters the formula. From 1 to 2 at 0.25 it gives 1.25.
    const auto lerp = [] (float a, float b, float t) noexcept { return a + (b - a) * t; };

    Stage st = stage;
    float lv = level;
    bool isIdle = idle;
    float ap = attackProgress, dp = decayProgress, rp = releaseProgress, s = stageLevel;
    const float start = startLevel, peak = attackLevel, rest = releaseLevel;
    const float ai = attackIncrement, di = decayIncrement, ri = releaseIncrement;

    for (int i = 0; i < n; ++i)
    {
        if (isIdle)
        {
            // Taken from the setting in each block, so a new release level shows at the output
            // even between notes.
            lv = rest;
        }
        else
        {
            switch (st)
            {
                case attack:
                    // Unlike in LinearEnvelope, a progress of exactly 1 ends the stage. An
                    // increment of 0.25 gives four interpolated samples and then the peak itself,
                    // so rounding in the sum cannot push the level past it.
                    if (ap >= 1.0f)
                    {
                        lv = peak;
                        st = decay;
                    }
                    else
                    {
                        // The attack begins at the start level rather than the present one, so a
                        // retrigger jumps there at once.
                        lv = lerp (start, peak, ap);
                        ap += ai;
                    }
                    break;

                case decay:
                    if (dp >= 1.0f)
                    {
                        lv = s;
                        st = sustain;
                    }
                    else
                    {
                        lv = lerp (peak, s, dp);
                        dp += di;
                    }
                    break;

                case sustain:
                    lv = s;
                    break;

                case release:
                    if (rp >= 1.0f)
                    {
                        lv = rest;
                        // From the next sample the idle branch takes over and holds the same
                        // level, so the end of the release is not heard as a step.
                        isIdle = true;
                    }
                    else
                    {
                        lv = lerp (s, rest, rp);
                        rp += ri;
                    }
                    break;
            }
        }

        out[i] = lv;
    }

    stage = st;
    level = lv;
    idle = isIdle;
    attackProgress = ap;
    decayProgress = dp;
    releaseProgress = rp;
    stageLevel = s;
}
