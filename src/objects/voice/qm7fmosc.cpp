/*
 * Renders a two-operator FM tone: for each sample a modulator table read shifts the point where a
 * carrier reads the same table, and each operator also shifts its own read by a running average of
 * its past output. Incoming numbers are stored as settings; render copies them and the running
 * state into locals, works through the block and writes the state back. Frequencies move by
 * counted linear glides, gains by one-pole smoothing. A new sample rate must reach the base class
 * first, since the phase factors and glide length derive from the stored rate.
 */
#include "objects/voice/qm7fmosc.h"

#include "engine/NumericHelpers.h"
#include "objects/signal/SharedTables.h"

#include <cmath>

namespace
{
/** Phases wrap only from above (a negative frequency runs them down freely); a
    phase that stopped being finite restarts at 0 so the oscillator recovers. */
inline double reducePhase (double p, double size) noexcept
{
    // Infinity passes this test too and restarts at 0, because fmod of infinity is not a number.
    if (p >= size)
        return std::isfinite (p) ? std::fmod (p, size) : 0.0;

    return p == p ? p : 0.0;
}

// The comparison is false for a value that is not a number, so the logarithm of a negative
// frequency ends as 0 here.
inline float positivePart (float x) noexcept { return x > 0.0f ? x : 0.0f; }
} // namespace

//==============================================================================
qm7fmosc::qm7fmosc (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("qm7fmosc~");
    setDescription ("single FM oscillator");
    setCategories ("Oscillator, FM");

    // The order of these calls fixes the inlet numbers: floatvalue switches on them and render
    // reads signals from inlets 1, 2, 7, 10 and 17, so a new inlet belongs at the end.
    addInlet ("port time", CONTYPE_FLOAT);
    addInlet ("pitch env", CONTYPE_SIGNAL);
    addInlet ("lfo signal", CONTYPE_SIGNAL);
    addInlet ("car frequency", CONTYPE_FLOAT);
    addInlet ("mod frequency", CONTYPE_FLOAT);
    addInlet ("mod freq fixed trigger", CONTYPE_FLOAT);
    addInlet ("mod freq fixed val", CONTYPE_FLOAT);
    addInlet ("carrier env", CONTYPE_SIGNAL);
    addInlet ("carrier feedback", CONTYPE_FLOAT);
    addInlet ("car fb env amount", CONTYPE_FLOAT);
    addInlet ("mod env", CONTYPE_SIGNAL);
    addInlet ("mod index", CONTYPE_FLOAT);
    addInlet ("mod index env amount", CONTYPE_FLOAT);
    addInlet ("mod index wah amount", CONTYPE_FLOAT);
    addInlet ("mod feedback", CONTYPE_FLOAT);
    addInlet ("mod fb env amount", CONTYPE_FLOAT);
    addInlet ("volume", CONTYPE_FLOAT);
    addInlet ("phase input", CONTYPE_SIGNAL);
    addInlet ("vibrato amt", CONTYPE_FLOAT);
    addInlet ("tremolo amt", CONTYPE_FLOAT);
    addInlet ("limit", CONTYPE_FLOAT);
    addInlet ("waveform resolution (0-12)", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_SIGNAL);

    // The result is dropped on purpose: the call makes sure the shared tables exist before render
    // needs them.
    shared_tables::fmSine();

    shared_tables::setFmStepsPerHertz (factors, sampleRate);
}

void qm7fmosc::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);

    shared_tables::setFmStepsPerHertz (factors, sampleRate);

    glideLength = numeric::truncateSaturating ((double) (sampleRate * glideTime + 1.0f));
}

//==============================================================================
void qm7fmosc::restartGlides() noexcept
{
    // A change to either frequency restarts both glides from where they are now, so one caught
    // halfway spreads its remaining distance over a full length again.
    if (glideLength == 1)
    {
        carrierCurrent = carrierTarget;
        modulatorCurrent = modulatorTarget;
        carrierCount = modulatorCount = 1;
        carrierStep = modulatorStep = 0.0f;
        return;
    }

    // A length of 0 or less jumps at the next sample; its step is never used.
    const double length = glideLength > 0 ? (double) glideLength : 1.0;
    // Going from 220 to 440 Hz over 67 samples gives a step of about 3.28 Hz per sample.
    carrierStep = (float) ((double) (carrierTarget - carrierCurrent) / length);
    modulatorStep = (float) ((double) (modulatorTarget - modulatorCurrent) / length);
    carrierCount = modulatorCount = 0;
}

void qm7fmosc::floatvalue (int inlet, const float* v)
{
    if (v == nullptr)
        return;

    const float x = *v;

    switch (inlet)
    {
        case 0:
            // Milliseconds to seconds plus a fixed 1.52 ms, so an input of 0 still glides: 0.00152
            // s at 44100 Hz is 67 samples.
            glideTime = (float) ((double) x * 0.001 + 0.00152);
            glideLength = numeric::truncateSaturating ((double) (glideTime * sampleRate));
            restartGlides();
            break;

        case 3: carrierTarget = x; restartGlides(); break;
        case 4: modulatorTarget = x; restartGlides(); break;
        // Used as a multiplier on the gliding modulator frequency: 0 leaves just the fixed
        // frequency, 1 adds the two.
        case 5: fixedTrigger = x; break;
        case 6: fixedFrequency = x; break;
        case 8: carrierFeedback = x; break;
        case 9: carrierFeedbackEnvAmount = x; break;
        case 11: modIndex = x; break;
        case 12: indexEnvAmount = x; break;
        case 13: wahAmount = x; break;
        case 14: modFeedback = x; break;
        case 15: modFeedbackEnvAmount = x; break;
        case 16: volume = x; break;
        case 18: vibratoAmount = x; break;
        case 19: tremoloAmount = x; break;
        case 20: limit = x; break;

        case 21:
            // Truncation toward zero takes (-1, 8) to 0..7; anything else is ignored.
            if (x > -1.0f && x < 8.0f)
                activeTable.store ((int) x, std::memory_order_relaxed);
            break;

        case 22:
            if (! std::isnan (x))
                quantisationExponent.store (numeric::truncateClamped<int> (x, 1.0f, 32.0f, 1), std::memory_order_relaxed);
            break;

        default: break; // signal inlets take no numbers
    }
}

//==============================================================================
qm7fmosc::LimitFactors qm7fmosc::keyTrackedLimits (float carrierHz, float modulatorHz, float indexValue) noexcept
{
    // Frequencies become note numbers, 440 Hz being 69 and each octave 12, because the limits
    // below are straight ramps in pitch.
    const float nm = (float) (12.0 * std::log2 ((double) modulatorHz / 440.0) + 69.0);
    const float nc = (float) (12.0 * std::log2 ((double) carrierHz / 440.0) + 69.0);
    const float rm = positivePart ((nm - 19.0f) / 108.0f);
    const float rc = positivePart ((nc - 68.0f) / 59.0f);

    LimitFactors f;
    // The carrier factor holds at about 0.35 up to note 68 and falls to 0 at note 127. Cutting rc
    // off above 1 keeps the base of the power from going negative.
    f.carrierFeedback = (float) (0.348962 * std::pow (rc > 1.0f ? 0.0 : 1.0 - (double) rc, 0.859258));

    // A raw index of 0 gives level 0 and an index of 8 gives 1. Across that span the low-note
    // feedback factor drops from about 0.58 to 0.22 and the exponent rises from 0.5 to 2.
    const float level = (float) std::pow ((double) indexValue * 0.125, 1.963359);
    f.modulatorFeedback = (float) (((1.0 - (double) level) * 0.354221 + 0.224091)
                                   * std::pow (rm > 1.0f ? 0.0 : 1.0 - (double) rm, 1.5 * (double) level + 0.5));

    // The index is untouched up to note 64 and reaches 0 at note 127; at 440 Hz high is 5/63 and
    // the factor about 0.80.
    float high = (nm - 64.0f) / 63.0f;
    high = numeric::clampToRange (high, 0.0f, 1.0f);
    f.index = (float) std::pow (1.0 - (double) high, 2.767387);
    return f;
}

void qm7fmosc::render (int n)
{
    const int tk = activeTable.load (std::memory_order_relaxed);
    const float* table = shared_tables::fmSine()[tk];
    const int size = shared_tables::fmTableSize (tk);
    const double length = (double) size;
    const double factor = factors[tk];
    // An exponent of 8 gives 256 levels per unit: 0.3 becomes trunc(76.8) / 256 = 0.296875.
    // Truncation pulls both signs toward 0.
    const double levels = std::ldexp (1.0, quantisationExponent.load (std::memory_order_relaxed));
    const double levelStep = 1.0 / levels;
    const auto quantise = [levels, levelStep] (double x) noexcept { return std::trunc (levels * x) * levelStep; };

    const auto readOf = [] (SimpleInlet* in) { return in->buffer != nullptr ? in->buffer : SimpleInlet::emptyBuffer(); };
    const float* pitchEnv = readOf (inlets[1]);
    const float* lfo = readOf (inlets[2]);
    const float* carrierEnv = readOf (inlets[7]);
    const float* modEnv = readOf (inlets[10]);
    const float* phaseIn = readOf (inlets[17]);
    float* out = outlets[0]->buffer;

    // Glides and smoothers into locals; the stored settings are read once per block.
    const int glideLen = glideLength;
    const float cTarget = carrierTarget, cStep = carrierStep;
    float cCurrent = carrierCurrent;
    const float mTarget = modulatorTarget, mStep = modulatorStep;
    float mCurrent = modulatorCurrent;
    int cCount = carrierCount, mCount = modulatorCount;
    float volS = volumeSmoothed, tremS = tremoloSmoothed, wahS = wahSmoothed;
    float cfbS = carrierFeedbackSmoothed, mfbS = modFeedbackSmoothed, idxS = modIndexSmoothed;
    double cPhase = carrierPhase, mPhase = modulatorPhase, cMem = carrierMemory, mMem = modulatorMemory;

    const float vol = volume, trem = tremoloAmount, wah = wahAmount;
    const float cfb = carrierFeedback, mfb = modFeedback, idx = modIndex;
    const float a9 = carrierFeedbackEnvAmount, a12 = indexEnvAmount, a15 = modFeedbackEnvAmount;
    const float vibrato = vibratoAmount, trigger = fixedTrigger, fixedHz = fixedFrequency;
    const bool limitOn = limit == 1.0f;

    for (int k = 0; k < n; ++k)
    {
        // Once the count is reached the target itself is assigned, which removes the rounding
        // error of the added steps.
        if (cCount >= glideLen) cCurrent = cTarget; else { cCurrent += cStep; ++cCount; }
        if (mCount >= glideLen) mCurrent = mTarget; else { mCurrent += mStep; ++mCount; }

        const LimitFactors lim = limitOn ? keyTrackedLimits (cCurrent, mCurrent, idx) : LimitFactors {};

        // Each smoother closes a fixed share of the gap per sample: volume, tremolo and wah cover
        // about 63% in 1000 samples, the feedbacks in about 100, the index in about 167.
        volS = (float) ((double) vol * 0.001 + (double) volS * 0.999);
        tremS = (float) ((double) trem * 0.001 + (double) tremS * 0.999);
        wahS = (float) ((double) wah * 0.001 + (double) wahS * 0.999);
        cfbS = (float) ((double) cfb * 0.01 + (double) cfbS * 0.99);
        mfbS = (float) ((double) mfb * 0.01 + (double) mfbS * 0.99);
        idxS = (float) ((double) idx * 0.006 + (double) idxS * 0.994);

        const double l = (double) lfo[k];
        const double vib = (double) (float) std::pow (2.0, (double) (lfo[k] * vibrato));
        const double pitch = (double) pitchEnv[k];
        // The fixed part is added last, so pitch envelope and vibrato do not move it.
        const double modHz = (double) (float) ((double) mCurrent * pitch * vib * (double) trigger + (double) fixedHz);
        const double carHz = (double) (float) ((double) cCurrent * pitch * vib);

        const double cEnv = (double) carrierEnv[k], mEnv = (double) modEnv[k];
        // An amount of 0 ignores the envelope and 1 follows it fully; amount 0.25 with envelope
        // 0.5 gives 0.75 + 0.125 = 0.875.
        const double carFeedback = (double) lim.carrierFeedback * ((1.0 - (double) a9) + cEnv * (double) a9) * (double) cfbS;
        const double modFb = (double) lim.modulatorFeedback * ((1.0 - (double) a15) + mEnv * (double) a15) * (double) mfbS;
        // The LFO adds to the index through the wah amount and can push the sum below 0, hence the
        // clamp that follows.
        double depth = (double) lim.index * ((double) wahS * l + ((1.0 - (double) a12) + mEnv * (double) a12) * (double) idxS);
        depth = numeric::clampToRange (depth, 0.0, 8.0);

        // Offsets are fractions of a cycle, scaled by the table length. Feedback and a phase that
        // ran below 0 can make the sum negative, so it is wrapped before it becomes an index.
        const double b = numeric::wrapInto ((modFb * mMem + (double) phaseIn[k]) * length + mPhase, length);
        const double w = (double) table[(int) b];
        // Averaging with the previous memory damps sample-to-sample swings in the feedback. It
        // takes the unquantised sample; quantising affects just what the carrier receives.
        mMem = (mMem + w) * 0.5;

        const double a = numeric::wrapInto ((carFeedback * cMem + depth * quantise (w)) * length + cPhase, length);
        const double v = (double) table[(int) a];
        cMem = (cMem + v) * 0.5;

        // Phases advance after the reads, so the stored phase is the one the next sample starts
        // from, across block borders too.
        cPhase = reducePhase (cPhase + carHz * factor, length);
        mPhase = reducePhase (mPhase + modHz * factor, length);

        out[k] = (float) ((1.0 + (double) tremS * l) * ((double) volS * (cEnv * quantise (v))));
    }

    carrierCurrent = cCurrent; carrierCount = cCount;
    modulatorCurrent = mCurrent; modulatorCount = mCount;
    volumeSmoothed = volS; tremoloSmoothed = tremS; wahSmoothed = wahS;
    carrierFeedbackSmoothed = cfbS; modFeedbackSmoothed = mfbS; modIndexSmoothed = idxS;
    carrierPhase = cPhase; modulatorPhase = mPhase; carrierMemory = cMem; modulatorMemory = mMem;
}
