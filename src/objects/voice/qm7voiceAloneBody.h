// A busy voice on its own, with each sample's frame and gains worked out sixteen
// samples to a register: compiled by the file that includes it, after the lanes'
// body, inside the same namespace and target pragma, with contraction off.
//
// What carries state from one sample to the next (mix, pitch envelope, LFO,
// envelopes, operators) runs sample by sample through the voice's own steps; what a
// sample's frame and gains make of those steps' values is a function of that sample
// alone once the smoothers and limit factors sit still, and runs across samples. Every
// vector expression is stepOscillatorControls' or renderActive's expression in the
// same order and precision, one sample per lane.
//
// Not a header to include anywhere else.

/** Sixteen floats from p. */
inline v16f load16 (const float* p) noexcept
{
    v16f x;
    std::memcpy (&x, p, sizeof x);
    return x;
}

/** Eight doubles from p, and to p. */
inline vd load8 (const double* p) noexcept
{
    vd x;
    std::memcpy (&x, p, sizeof x);
    return x;
}

inline void store8 (double* p, vd x) noexcept { std::memcpy (p, &x, sizeof x); }
inline void store8 (float* p, v8f x) noexcept { std::memcpy (p, &x, sizeof x); }

/** One oscillator's frames of a chunk, a value per sample. */
struct FrameSeries
{
    alignas (64) double carrierIncrement[qm7lanes::Alone::longest], modulatorIncrement[qm7lanes::Alone::longest];
    alignas (64) double carrierFeedback[qm7lanes::Alone::longest], modFeedback[qm7lanes::Alone::longest];
    alignas (64) double index[qm7lanes::Alone::longest], pan[qm7lanes::Alone::longest];

    qm7::OperatorFrame at (int k) const noexcept
    {
        return { carrierIncrement[k], modulatorIncrement[k], carrierFeedback[k], modFeedback[k], index[k], pan[k] };
    }

    void fill (const qm7::OperatorFrame& f, int length) noexcept
    {
        for (int k = 0; k < length; ++k)
        {
            carrierIncrement[k] = f.carrierIncrement;
            modulatorIncrement[k] = f.modulatorIncrement;
            carrierFeedback[k] = f.carrierFeedbackEntries;
            modFeedback[k] = f.modFeedbackEntries;
            index[k] = f.indexHalfEntries;
            pan[k] = f.pan;
        }
    }
};

/** exp2ToFloat of a zero is not called: exp2 of a zero vibrato is exactly 1. */
inline v8f vibratoOf (vd octaves) noexcept
{
    const vl still = octaves == 0.0;
    const v8f one = splat8 (1.0f);

    if (! any (~still))
        return one;

    return narrowMask (still) ? one : exp2ToFloat (octaves);
}

/** Eight samples' frames from k, from their single-precision values widened. */
inline void storeFrames (FrameSeries& out, int k, vd carrierFrequency, vd modulatorFrequency, vd carrierFeedback,
                         vd modFeedback, vd index, vd pan, double perHertz) noexcept
{
    store8 (out.carrierIncrement + k, carrierFrequency * perHertz);
    store8 (out.modulatorIncrement + k, modulatorFrequency * perHertz);
    store8 (out.carrierFeedback + k, carrierFeedback * qm7::tableLength);
    store8 (out.modFeedback + k, modFeedback * qm7::tableLength);
    store8 (out.index + k, index * qm7::OperatorFrame::halfEntries);
    store8 (out.pan + k, pan);
}

/** stepOscillatorControls after its smoothers and limit (both still) for sixteen
    samples from k: the LFO values, pitch ratios and smoothed envelope outputs of those
    samples give their frames. */
inline void framesOf (const qm7::Oscillator& o, float carrierGlide, float modulatorGlide, double perHertz,
                      float panDirection, const float* lfos, const float* pitches, const float* amps,
                      const float* mods, int k, FrameSeries& out) noexcept
{
    const v16f lfo = load16 (lfos + k);
    const v16f pitchRatio = load16 (pitches + k);
    const v16f ampS = load16 (amps + k);
    const v16f modS = load16 (mods + k);

    const v16f vibratoProduct = o.vibratoAmt * lfo;
    const v16f vibrato = join (vibratoOf (wideLow (vibratoProduct)), vibratoOf (wideHigh (vibratoProduct)));

    const float t = o.modFreqFixTrig;
    const float fixedPart = (1.0f - t) * o.modFreqFixVal;
    const v16f modulatorFrequency = fixedPart + modulatorGlide * pitchRatio * vibrato * t;
    const v16f carrierFrequency = carrierGlide * pitchRatio * vibrato;

    const v16f carrierFeedback = o.carrierFeedbackLimit * ((1.0f - o.carrierFeedbackEnvAmtS) + ampS * o.carrierFeedbackEnvAmtS) * o.carrierFeedbackS;
    const v16f modFeedback = o.modFeedbackLimit * ((1.0f - o.modFeedbackEnvAmtS) + modS * o.modFeedbackEnvAmtS) * o.modFeedbackS;
    const v16f index = o.indexLimit * (o.wahS * lfo + ((1.0f - o.modIndexEnvAmtS) + modS * o.modIndexEnvAmtS) * o.modIndexS);
    const v16f clampedIndex = minOf (maxZero (index), 8.0f);
    const float panSwing = panDirection * o.panLfoS;
    const v16f pan = minOf (maxZero (0.5f * (o.panS + panSwing * lfo + 1.0f)), 1.0f);

    storeFrames (out, k, wideLow (carrierFrequency), wideLow (modulatorFrequency), wideLow (carrierFeedback),
                 wideLow (modFeedback), wideLow (clampedIndex), wideLow (pan), perHertz);
    storeFrames (out, k + lanes, wideHigh (carrierFrequency), wideHigh (modulatorFrequency), wideHigh (carrierFeedback),
                 wideHigh (modFeedback), wideHigh (clampedIndex), wideHigh (pan), perHertz);
}

/** Whether every read of a chunk stays near and every phase runs forward
    (qm7::nearReads and qm7::forwardPhases of each sample's frames). */
inline bool nearThroughout (const FrameSeries& f1, const FrameSeries& f2, const double* gain2, double crossAmount,
                            int length) noexcept
{
    constexpr double bound = 1.0e5;
    const vd zero = splat (0.0);
    vl near = vl {} - 1;

    for (int k = 0; k < length; k += lanes)
    {
        for (const FrameSeries* f : { &f1, &f2 })
            near = near & (magnitude (load8 (f->modFeedback + k)) <= bound * qm7::tableLength)
                 & (magnitude (load8 (f->carrierFeedback + k)) <= bound * qm7::tableLength)
                 & (magnitude (load8 (f->index + k)) <= bound * qm7::OperatorFrame::halfEntries)
                 & (load8 (f->carrierIncrement + k) >= zero) & (load8 (f->carrierIncrement + k) < qm7::tableLength)
                 & (load8 (f->modulatorIncrement + k) >= zero) & (load8 (f->modulatorIncrement + k) < qm7::tableLength);

        near = near & (magnitude (crossAmount * load8 (gain2 + k)) <= 1.0e5);
    }

    // the samples past the chunk's end repeat its last one
    return ! any (~near);
}

/** The operators of a chunk, oscillator 1 a sample behind oscillator 2 as in the
    voice's own loop; farReads as qm7::OperatorState::step takes it. */
template <bool farReads>
void operatorsAlone (qm7::Oscillator& o1, qm7::Oscillator& o2, const FrameSeries& f1, const FrameSeries& f2,
                     const double* gain2, double crossAmount, const double* sine, int length, double* signal2,
                     double* carrier1) noexcept
{
    qm7::OperatorState operators1 (o1), operators2 (o2);
    signal2[0] = gain2[0] * operators2.step<farReads, false> (f2.at (0), 0.0, sine);

    for (int k = 1; k < length; ++k)
    {
        signal2[k] = gain2[k] * operators2.step<farReads, false> (f2.at (k), 0.0, sine);
        const int j = k - 1;
        carrier1[j] = operators1.step<farReads> (f1.at (j), crossAmount * signal2[j] * qm7::tableLength, sine);
    }

    const int j = length - 1;
    carrier1[j] = operators1.step<farReads> (f1.at (j), crossAmount * signal2[j] * qm7::tableLength, sine);
    operators1.storeTo (o1);
    operators2.storeTo (o2);
}

void renderAlone (const qm7lanes::Alone& chunk) noexcept
{
    constexpr int size = qm7lanes::Alone::longest;
    static_assert (size % 16 == 0, "whole registers of samples");

    const Block& v = chunk.block;
    qm7::Oscillator& o1 = *v.osc1;
    qm7::Oscillator& o2 = *v.osc2;
    qm7::Lfo& lfo = *v.lfo;
    qm7::PitchEnvelope& pitch = *v.pitch;
    const int n = chunk.length;

    alignas (64) float lfos[size], pitches[size], mixes[size], oneMinusMixes[size];
    alignas (64) float amps1[size], mods1[size], amps2[size], mods2[size];

    // The steps from sample to sample, in the voice's loop's order. Envelopes that
    // hold (qm7::envelopesHold) step to where they are, also where the LFO reaches
    // the frames; holding stays so for the chunk.
    float mixS = *v.mixS, oneMinusMixS = *v.oneMinusMixS;
    const bool still1 = chunk.hold1 || qm7::envelopesHold (o1);
    const bool still2 = chunk.hold2 || qm7::envelopesHold (o2);

    for (int k = 0; k < n; ++k)
    {
        if (! chunk.mixHolds)
        {
            mixS = (float) qm7::followMix<double> (v.mixGoal, mixS);
            oneMinusMixS = 1.0f - mixS;
        }

        pitch.step();
        lfo.step (v.lfoWave);
        lfos[k] = lfo.smoothedValue * lfo.smoothedIntro;
        pitches[k] = pitch.outputRatio;
        mixes[k] = mixS;
        oneMinusMixes[k] = oneMinusMixS;

        if (! still2)
            qm7::stepEnvelopes (o2, v.fastReleaseRate, true);

        amps2[k] = o2.ampS;
        mods2[k] = o2.modS;

        if (! still1)
            qm7::stepEnvelopes (o1, v.fastReleaseRate, false);

        amps1[k] = o1.ampS;
        mods1[k] = o1.modS;
    }

    *v.mixS = mixS;
    *v.oneMinusMixS = oneMinusMixS;

    // The registers past the chunk's end take its last sample again; nothing reads them.
    const int whole = (n + 15) & ~15;

    for (int k = n; k < whole; ++k)
    {
        lfos[k] = lfos[n - 1];
        pitches[k] = pitches[n - 1];
        mixes[k] = mixes[n - 1];
        oneMinusMixes[k] = oneMinusMixes[n - 1];
        amps1[k] = amps1[n - 1];
        mods1[k] = mods1[n - 1];
        amps2[k] = amps2[n - 1];
        mods2[k] = mods2[n - 1];
    }

    // Each sample's frames and gains.
    FrameSeries frames1, frames2;

    if (chunk.hold2)
        frames2.fill (chunk.frame2, whole);

    if (chunk.hold1)
        frames1.fill (chunk.frame1, whole);

    for (int k = 0; k < whole; k += 16)
    {
        if (! chunk.hold2)
            framesOf (o2, v.glide2Carrier, v.glide2Modulator, v.perHertz, -1.0f, lfos, pitches, amps2, mods2, k, frames2);

        if (! chunk.hold1)
            framesOf (o1, v.glide1Carrier, v.glide1Modulator, v.perHertz, 1.0f, lfos, pitches, amps1, mods1, k, frames1);
    }

    alignas (64) double gain1[size], gain2[size], mix2[size], signal2[size], carrier1[size];

    for (int k = 0; k < whole; k += lanes)
    {
        v8f lfo8, mix8, oneMinus8, amp1, amp2;
        std::memcpy (&lfo8, lfos + k, sizeof lfo8);
        std::memcpy (&mix8, mixes + k, sizeof mix8);
        std::memcpy (&oneMinus8, oneMinusMixes + k, sizeof oneMinus8);
        std::memcpy (&amp1, amps1 + k, sizeof amp1);
        std::memcpy (&amp2, amps2 + k, sizeof amp2);
        const vd lfoWide = wide (lfo8);
        store8 (gain2 + k, (1.0 + (double) o2.tremoloS * lfoWide) * wide (amp2));
        store8 (mix2 + k, wide (mix8) * (double) o2.volumeS);
        store8 (gain1 + k, wide (oneMinus8) * (1.0 + (double) o1.tremoloS * lfoWide) * (double) o1.volumeS * wide (amp1));
    }

    // The operators, sample by sample.
    if (nearThroughout (frames1, frames2, gain2, v.crossAmount, whole))
        operatorsAlone<false> (o1, o2, frames1, frames2, gain2, v.crossAmount, v.sine, n, signal2, carrier1);
    else
        operatorsAlone<true> (o1, o2, frames1, frames2, gain2, v.crossAmount, v.sine, n, signal2, carrier1);

    // The outputs, eight samples at a time; the last register only as far as the chunk goes.
    for (int k = 0; k < n; k += lanes)
    {
        const vd out1 = load8 (gain1 + k) * load8 (carrier1 + k);
        const vd out2 = load8 (mix2 + k) * load8 (signal2 + k);
        const vd p1 = load8 (frames1.pan + k), p2 = load8 (frames2.pan + k);
        const v8f l = narrow ((1.0 - p1) * out1 + (1.0 - p2) * out2);
        const v8f r = narrow (p1 * out1 + p2 * out2);
        const v8f n1 = narrow (out1), n2 = narrow (out2);

        if (k + lanes <= n)
        {
            store8 (v.left + k, l);
            store8 (v.right + k, r);
            store8 (v.osc1Out + k, n1);
            store8 (v.osc2Out + k, n2);
        }
        else
        {
            for (int i = 0; k + i < n; ++i)
            {
                v.left[k + i] = l[i];
                v.right[k + i] = r[i];
                v.osc1Out[k + i] = n1[i];
                v.osc2Out[k + i] = n2[i];
            }
        }
    }
}
