// The voice lanes' loop, compiled by the file that includes it inside a namespace
// of its own, after its target pragma: the oscillators' controls and operators,
// the voice's mix, pitch envelope and LFO, and the render. Every vector expression
// is the scalar step's expression in the same order and precision, one voice per
// lane, with contraction off.
//
// Not a header to include anywhere else.
#include "objects/voice/qm7voiceLaneSteps.h"

//==============================================================================
/** One oscillator of every lane: its controls, envelopes and operators. */
struct OscillatorLanes
{
    // parameters as received, and their smoothed values
    vf carrierFeedback, carrierFeedbackEnvAmt, modIndex, modIndexEnvAmt, modIndexWahAmt, modFeedback,
        modFeedbackEnvAmt, volume, tremoloAmt, pan, panLfo;
    vf carrierFeedbackS, carrierFeedbackEnvAmtS, modIndexS, modIndexEnvAmtS, wahS, modFeedbackS,
        modFeedbackEnvAmtS, volumeS, tremoloS, panS, panLfoS;
    vi smoothersSettled;
    vf vibratoAmt, modFreqFixTrig, modFreqFixVal;
    vf carrierFeedbackLimit, modFeedbackLimit, indexLimit;
    vf carrierGlide, modulatorGlide;
    vf ampS, modS;
    EnvelopeLanes amp, mod;
    vd carrierPhase, modulatorPhase, carrierMemory, modulatorMemory;

    // this sample's frame
    vd carrierIncrement, modulatorIncrement, carrierFeedbackEntries, modFeedbackEntries, indexHalfEntries;
    vf panNow;

    void load (qm7::Oscillator* const* o, const float* carrierGlides, const float* modulatorGlides) noexcept
    {
        qm7::Envelope* amps[lanes];
        qm7::Envelope* mods[lanes];

        for (int i = 0; i < lanes; ++i)
        {
            const auto& x = *o[i];
            carrierFeedback[i] = x.carrierFeedback;
            carrierFeedbackEnvAmt[i] = x.carrierFeedbackEnvAmt;
            modIndex[i] = x.modIndex;
            modIndexEnvAmt[i] = x.modIndexEnvAmt;
            modIndexWahAmt[i] = x.modIndexWahAmt;
            modFeedback[i] = x.modFeedback;
            modFeedbackEnvAmt[i] = x.modFeedbackEnvAmt;
            volume[i] = x.volume;
            tremoloAmt[i] = x.tremoloAmt;
            pan[i] = x.pan;
            panLfo[i] = x.panLfo;
            carrierFeedbackS[i] = x.carrierFeedbackS;
            carrierFeedbackEnvAmtS[i] = x.carrierFeedbackEnvAmtS;
            modIndexS[i] = x.modIndexS;
            modIndexEnvAmtS[i] = x.modIndexEnvAmtS;
            wahS[i] = x.wahS;
            modFeedbackS[i] = x.modFeedbackS;
            modFeedbackEnvAmtS[i] = x.modFeedbackEnvAmtS;
            volumeS[i] = x.volumeS;
            tremoloS[i] = x.tremoloS;
            panS[i] = x.panS;
            panLfoS[i] = x.panLfoS;
            smoothersSettled[i] = x.smoothersSettled ? -1 : 0;
            vibratoAmt[i] = x.vibratoAmt;
            modFreqFixTrig[i] = x.modFreqFixTrig;
            modFreqFixVal[i] = x.modFreqFixVal;
            carrierFeedbackLimit[i] = x.carrierFeedbackLimit;
            modFeedbackLimit[i] = x.modFeedbackLimit;
            indexLimit[i] = x.indexLimit;
            carrierGlide[i] = carrierGlides[i];
            modulatorGlide[i] = modulatorGlides[i];
            ampS[i] = x.ampS;
            modS[i] = x.modS;
            carrierPhase[i] = x.carrierPhase;
            modulatorPhase[i] = x.modulatorPhase;
            carrierMemory[i] = x.carrierMemory;
            modulatorMemory[i] = x.modulatorMemory;
            amps[i] = &o[i]->amp;
            mods[i] = &o[i]->mod;
        }

        amp.load (amps);
        mod.load (mods);
    }

    void store (qm7::Oscillator* const* o, int count) const noexcept
    {
        qm7::Envelope* amps[lanes];
        qm7::Envelope* mods[lanes];

        for (int i = 0; i < count; ++i)
        {
            auto& x = *o[i];
            x.carrierFeedbackS = carrierFeedbackS[i];
            x.carrierFeedbackEnvAmtS = carrierFeedbackEnvAmtS[i];
            x.modIndexS = modIndexS[i];
            x.modIndexEnvAmtS = modIndexEnvAmtS[i];
            x.wahS = wahS[i];
            x.modFeedbackS = modFeedbackS[i];
            x.modFeedbackEnvAmtS = modFeedbackEnvAmtS[i];
            x.volumeS = volumeS[i];
            x.tremoloS = tremoloS[i];
            x.panS = panS[i];
            x.panLfoS = panLfoS[i];
            x.smoothersSettled = smoothersSettled[i] != 0;
            x.ampS = ampS[i];
            x.modS = modS[i];
            x.carrierPhase = carrierPhase[i];
            x.modulatorPhase = modulatorPhase[i];
            x.carrierMemory = carrierMemory[i];
            x.modulatorMemory = modulatorMemory[i];
            amps[i] = &x.amp;
            mods[i] = &x.mod;
        }

        amp.store (amps, count);
        mod.store (mods, count);
    }

    /** stepEnvelopes. */
    template <bool outputOnRepeat>
    void stepEnvelopes (vf fastReleaseRate) noexcept
    {
        const vi active = ~amp.finished;
        amp.output = active ? amp.output : splat (0.0f);
        mod.output = active ? mod.output : splat (0.0f);

        if (any (active))
        {
            amp.stepAmplitude<outputOnRepeat> (active, ampS, fastReleaseRate);
            mod.stepModulation (active);
        }

        ampS = amp.output * 0.007f + ampS * 0.993f;
        modS = mod.output * 0.005f + modS * 0.995f;
    }

    /** One smoother where the lane's smoothers still move. */
    static void follow (vf target, vf& smoothed, double coefficient, vi moving, vi& moved) noexcept
    {
        const vf next = narrow (wide (target) * coefficient + wide (smoothed) * (1.0 - coefficient));
        moved = moved | (next != smoothed);
        smoothed = moving ? next : smoothed;
    }

    /** stepOscillatorControls with the glides arrived and the limit factors current. */
    template <int panDirection>
    void stepControls (vf pitchRatio, vf lfo, vd perHertz, double modFeedbackCoefficient) noexcept
    {
        const vi moving = ~smoothersSettled;

        if (any (moving))
        {
            vi moved = splatInt (0);
            follow (volume, volumeS, 0.003, moving, moved);
            follow (pan, panS, 0.003, moving, moved);
            follow (carrierFeedbackEnvAmt, carrierFeedbackEnvAmtS, 0.003, moving, moved);
            follow (modIndexEnvAmt, modIndexEnvAmtS, 0.003, moving, moved);
            follow (modFeedbackEnvAmt, modFeedbackEnvAmtS, 0.003, moving, moved);
            follow (modIndex, modIndexS, 0.003, moving, moved);
            follow (tremoloAmt, tremoloS, 0.001, moving, moved);
            follow (modIndexWahAmt, wahS, 0.001, moving, moved);
            follow (panLfo, panLfoS, 0.001, moving, moved);
            follow (carrierFeedback, carrierFeedbackS, 0.005, moving, moved);
            follow (modFeedback, modFeedbackS, modFeedbackCoefficient, moving, moved);
            smoothersSettled = moving ? ~moved : smoothersSettled;
        }

        // exp2 of a zero vibrato is exactly 1
        const vd vibratoOctaves = wide (vibratoAmt * lfo);
        const vl still = vibratoOctaves == 0.0;
        vf vibrato = splat (1.0f);

        if (any (~still))
        {
            const vf e = exp2ToFloat (vibratoOctaves);
            const vi stillNarrow = __builtin_convertvector (still, vi);
            vibrato = stillNarrow ? vibrato : e;
        }

        const vf t = modFreqFixTrig;
        const vf modulatorFrequency = (1.0f - t) * modFreqFixVal + modulatorGlide * pitchRatio * vibrato * t;
        const vf carrierFrequency = carrierGlide * pitchRatio * vibrato;
        carrierIncrement = wide (carrierFrequency) * perHertz;
        modulatorIncrement = wide (modulatorFrequency) * perHertz;

        const vf carrierFeedbackNow = carrierFeedbackLimit * ((1.0f - carrierFeedbackEnvAmtS) + ampS * carrierFeedbackEnvAmtS) * carrierFeedbackS;
        const vf modFeedbackNow = modFeedbackLimit * ((1.0f - modFeedbackEnvAmtS) + modS * modFeedbackEnvAmtS) * modFeedbackS;
        carrierFeedbackEntries = wide (carrierFeedbackNow) * qm7::tableLength;
        modFeedbackEntries = wide (modFeedbackNow) * qm7::tableLength;
        const vf index = indexLimit * (wahS * lfo + ((1.0f - modIndexEnvAmtS) + modS * modIndexEnvAmtS) * modIndexS);
        indexHalfEntries = wide (minOf (maxZero (index), 8.0f)) * qm7::OperatorFrame::halfEntries;

        const vf panPosition = 0.5f * (panS + (float) panDirection * panLfoS * lfo + 1.0f);
        panNow = minOf (maxZero (panPosition), 1.0f);
    }

    /** Where every read position of this sample stays near (readNearTableAt holds)
        and both phases run forward: qm7::nearReads and qm7::forwardPhases. */
    vl nearAndForward (vd crossBound) const noexcept
    {
        constexpr double bound = 1.0e5;
        const vd zero = splat (0.0);
        return (magnitude (modFeedbackEntries) <= bound * qm7::tableLength)
             & (magnitude (carrierFeedbackEntries) <= bound * qm7::tableLength)
             & (magnitude (indexHalfEntries) <= bound * qm7::OperatorFrame::halfEntries)
             & (magnitude (crossBound) <= 1.0e5)
             & (carrierIncrement >= zero) & (carrierIncrement < qm7::tableLength)
             & (modulatorIncrement >= zero) & (modulatorIncrement < qm7::tableLength);
    }

    /** readNearTableAt in every lane. */
    static vd read (vd b, const double* sine) noexcept
    {
        const vd c = b + 1.5 * 2147483648.0;
        vl bits;
        std::memcpy (&bits, &c, sizeof bits);
        const vl exact = (bits & ((1 << 21) - 1)) == 0;
        const vl entries = (bits >> 21) & qm7::tableMask;
        // through memory: eight plain loads, as the quiet lanes read
        alignas (64) int64_t at[lanes];
        std::memcpy (at, &entries, sizeof at);
        vd out;

        for (int i = 0; i < lanes; ++i)
            out[i] = sine[at[i]];

        if (__builtin_expect (any (exact), 0))
            for (int i = 0; i < lanes; ++i)
                if (exact[i] != 0)
                    out[i] = qm7::readTableExact<double, false> (sine, b[i]);

        return out;
    }

    /** OperatorState::step<false> in every lane; returns the carrier's values. */
    vd stepNear (vd crossInEntries, const double* sine) noexcept
    {
        const vd wHalf = read (modFeedbackEntries * modulatorMemory + crossInEntries + modulatorPhase, sine);
        modulatorMemory = modulatorMemory * 0.5 + wHalf;
        const vd yHalf = read (carrierFeedbackEntries * carrierMemory + indexHalfEntries * wHalf + carrierPhase, sine);
        carrierMemory = carrierMemory * 0.5 + yHalf;

        const vd nextCarrier = carrierPhase + carrierIncrement;
        const vd nextModulator = modulatorPhase + modulatorIncrement;
        carrierPhase = nextCarrier >= qm7::tableLength ? nextCarrier - qm7::tableLength : nextCarrier;
        modulatorPhase = nextModulator >= qm7::tableLength ? nextModulator - qm7::tableLength : nextModulator;
        return yHalf + yHalf;
    }

    /** OperatorState::step (far reads allowed), one lane at a time. */
    template <bool crossed>
    vd stepFar (vd crossInEntries, const double* sine) noexcept
    {
        vd out;

        for (int i = 0; i < lanes; ++i)
        {
            qm7::OperatorState s (qm7::Oscillator {});
            s.carrierPhase = carrierPhase[i];
            s.modulatorPhase = modulatorPhase[i];
            s.carrierMemory = carrierMemory[i];
            s.modulatorMemory = modulatorMemory[i];
            qm7::OperatorFrame f;
            f.carrierIncrement = carrierIncrement[i];
            f.modulatorIncrement = modulatorIncrement[i];
            f.carrierFeedbackEntries = carrierFeedbackEntries[i];
            f.modFeedbackEntries = modFeedbackEntries[i];
            f.indexHalfEntries = indexHalfEntries[i];
            f.pan = panNow[i];
            out[i] = s.step<true, crossed> (f, crossInEntries[i], sine);
            carrierPhase[i] = s.carrierPhase;
            modulatorPhase[i] = s.modulatorPhase;
            carrierMemory[i] = s.carrierMemory;
            modulatorMemory[i] = s.modulatorMemory;
        }

        return out;
    }
};

//==============================================================================
/** The voice-level controls of every lane: oscillator mix, pitch envelope, LFO. */
struct VoiceLanes
{
    vf mixS, oneMinusMixS;
    vd mixGoal, crossAmount, perHertz;
    vf fastReleaseRate;

    vi pitchStage;
    vf pitchOutput, startRatio, oneMinusStartRatio, endRatio, pitchAttackRate, pitchReleaseRate;
    vf pitchPosition, pitchReleasePosition, holdValue, releaseSpan;

    vf lfoPhase, lfoIncrement, tableValue, introIncrement, introLevel, smoothedIntro, counter, period;
    vf rawValue, smoothedValue, smooth, oneMinusSmooth, noise, oneMinusNoise;
    vu random;
    const float* waves[lanes];

    void load (const Block* const* b) noexcept
    {
        for (int i = 0; i < lanes; ++i)
        {
            const auto& v = *b[i];
            mixS[i] = *v.mixS;
            oneMinusMixS[i] = *v.oneMinusMixS;
            mixGoal[i] = v.mixGoal;
            crossAmount[i] = v.crossAmount;
            perHertz[i] = v.perHertz;
            fastReleaseRate[i] = v.fastReleaseRate;

            const auto& p = *v.pitch;
            pitchStage[i] = p.stage;
            pitchOutput[i] = p.outputRatio;
            startRatio[i] = p.startRatio;
            oneMinusStartRatio[i] = p.oneMinusStartRatio;
            endRatio[i] = p.endRatio;
            pitchAttackRate[i] = p.attackRate;
            pitchReleaseRate[i] = p.releaseRate;
            pitchPosition[i] = p.position;
            pitchReleasePosition[i] = p.releasePosition;
            holdValue[i] = p.holdValue;
            releaseSpan[i] = p.releaseSpan;

            auto& l = *v.lfo;
            lfoPhase[i] = l.phase;
            lfoIncrement[i] = l.increment;
            tableValue[i] = l.tableValue;
            introIncrement[i] = l.introIncrement;
            introLevel[i] = l.introLevel;
            smoothedIntro[i] = l.smoothedIntro;
            counter[i] = l.counter;
            period[i] = l.period;
            rawValue[i] = l.rawValue;
            smoothedValue[i] = l.smoothedValue;
            smooth[i] = l.smooth;
            oneMinusSmooth[i] = l.oneMinusSmooth;
            noise[i] = l.noise;
            oneMinusNoise[i] = l.oneMinusNoise;
            // a spare lane repeats the first voice: its draws go nowhere
            random[i] = (uint64_t) (uint32_t) (b[i] == b[0] && i > 0 ? random[0] : l.random.caughtUpState());
            waves[i] = v.lfoWave;
        }
    }

    void store (const Block* const* b, int count) const noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& v = *b[i];
            *v.mixS = mixS[i];
            *v.oneMinusMixS = oneMinusMixS[i];

            auto& p = *v.pitch;
            p.stage = pitchStage[i];
            p.outputRatio = pitchOutput[i];
            p.position = pitchPosition[i];
            p.releasePosition = pitchReleasePosition[i];

            auto& l = *v.lfo;
            l.phase = lfoPhase[i];
            l.tableValue = tableValue[i];
            l.introLevel = introLevel[i];
            l.smoothedIntro = smoothedIntro[i];
            l.counter = counter[i];
            l.rawValue = rawValue[i];
            l.smoothedValue = smoothedValue[i];
            l.random.resumeAt ((int32_t) random[i]);
        }
    }

    void stepMix() noexcept
    {
        mixS = narrow (mixGoal * 0.01 + wide (mixS) * 0.99);
        oneMinusMixS = 1.0f - mixS;
    }

    /** PitchEnvelope::step. */
    void stepPitch() noexcept
    {
        const vi attacking = pitchStage == (int32_t) qm7::pitchAttack;
        const vi holding = pitchStage == (int32_t) qm7::pitchHold;
        const vi releasing = ~(attacking | holding);
        const vi attackEnds = attacking & (pitchPosition >= 1.0f);
        const vi attackRuns = attacking & ~attackEnds;
        const vi releaseEnds = releasing & (pitchReleasePosition >= 1.0f);
        const vi releaseRuns = releasing & ~releaseEnds;

        pitchOutput = attackRuns ? oneMinusStartRatio * pitchPosition + startRatio : pitchOutput;
        pitchOutput = (attackEnds | holding) ? holdValue : pitchOutput;
        pitchOutput = releaseEnds ? endRatio : pitchOutput;
        pitchOutput = releaseRuns ? releaseSpan * pitchReleasePosition + holdValue : pitchOutput;
        pitchPosition = attackRuns ? pitchPosition + pitchAttackRate : pitchPosition;
        pitchReleasePosition = releaseRuns ? pitchReleasePosition + pitchReleaseRate : pitchReleasePosition;
        pitchStage = attackEnds ? splatInt (qm7::pitchHold) : pitchStage;
    }

    /** Park-Miller's x * a mod (2^31 - 1), as Qm7VoiceRandom::multiply folds it. */
    static vu multiply (vu x, uint64_t a) noexcept
    {
        constexpr uint64_t m = 2147483647u;
        const vu product = x * a;
        const vu r = (product & m) + (product >> 31);
        return r >= m ? r - m : r;
    }

    /** Lfo::step<false, false, false>. */
    void stepLfo() noexcept
    {
        smoothedIntro = narrow (wide (introLevel) * 0.005 + wide (smoothedIntro) * 0.995);
        const vi renews = counter >= period;

        if (any (renews))
        {
            const vi entry = __builtin_convertvector (lfoPhase * (float) qm7::tableLength, vi) & qm7::tableMask;
            vf read;

            for (int i = 0; i < lanes; ++i)
                read[i] = waves[i][entry[i]];

            const vf renewed = narrow (wide (read) * 0.01 + wide (tableValue) * 0.99);
            const vf held = renewed * oneMinusNoise;
            const vi skips = (noise == 0.0f) & (held != 0.0f);

            // A skipped draw advances the state as a drawn one does.
            const vu first = multiply (random, 48271u);
            const vu next = multiply (random, Qm7VoiceRandom::squaredMultiplier);
            constexpr double range = 2147483646.0;
            const vd low = __builtin_convertvector ((vl) first - 1, vd);
            const vd high = __builtin_convertvector ((vl) next - 1, vd);
            vd u = (high * range + low) / (range * range);
            u = u < 1.0 ? u : splat (0.99999999999999989);
            const vd n = 2.0 * (u - 0.5);
            const vf drawn = narrow (wide (held) + n * wide (noise));

            rawValue = renews ? (skips ? held : drawn) : rawValue;
            tableValue = renews ? renewed : tableValue;
            random = wideMask (renews) ? next : random;
            counter = renews ? splat (0.0f) : counter;
        }

        counter = counter + 1.0f;
        smoothedValue = rawValue * oneMinusSmooth + smoothedValue * smooth;
        lfoPhase = lfoPhase + lfoIncrement;
        const vi wraps = lfoPhase >= 1.0f;
        lfoPhase = wraps ? lfoPhase - 1.0f : lfoPhase;
        const vi wrapsFar = wraps & (lfoPhase >= 1.0f);

        if (__builtin_expect (any (wrapsFar), 0))
            for (int i = 0; i < lanes; ++i)
                if (wrapsFar[i] != 0)
                    lfoPhase[i] -= std::floor (lfoPhase[i]);

        const vi rising = introLevel < 1.0f;
        introLevel = rising ? introLevel + introIncrement : introLevel;
        introLevel = (rising & (introLevel > 1.0f)) ? splat (1.0f) : introLevel;
    }
};

//==============================================================================
/** The render: per sample the voice's own loop's order (mix, pitch envelope, LFO,
    oscillator 2's envelopes and controls, then oscillator 1's), its operators and
    outputs; the outputs leave the lanes once per chunk. */
void renderLanes (const Block* blocks, int count, int n) noexcept
{
    const Block* b[lanes];

    for (int i = 0; i < lanes; ++i)
        b[i] = &blocks[i < count ? i : 0]; // spare lanes repeat the first voice and are not stored

    VoiceLanes voice;
    OscillatorLanes o1, o2;
    qm7::Oscillator* first[lanes];
    qm7::Oscillator* second[lanes];
    float carrier1[lanes], modulator1[lanes], carrier2[lanes], modulator2[lanes];
    const double* const sine = blocks[0].sine; // the batch groups voices of one table

    for (int i = 0; i < lanes; ++i)
    {
        first[i] = b[i]->osc1;
        second[i] = b[i]->osc2;
        carrier1[i] = b[i]->glide1Carrier;
        modulator1[i] = b[i]->glide1Modulator;
        carrier2[i] = b[i]->glide2Carrier;
        modulator2[i] = b[i]->glide2Modulator;
    }

    voice.load (b);
    o1.load (first, carrier1, modulator1);
    o2.load (second, carrier2, modulator2);

    // A run of samples at a time: first every control of the run into frames, then
    // the operators over them. The operators' chains then run in a short loop of their
    // own, and the controls, which never depend on them, in one without reads.
    constexpr int run = 16;

    struct Frame
    {
        vd carrierIncrement1, modulatorIncrement1, carrierFeedback1, modFeedback1, index1;
        vd carrierIncrement2, modulatorIncrement2, carrierFeedback2, modFeedback2, index2;
        vd gain1, gain2, mix2;
        vf pan1, pan2;
        vi near;
    };

    alignas (64) Frame frames[run];
    alignas (64) float left[run][lanes], right[run][lanes], out1s[run][lanes], out2s[run][lanes];

    for (int start = 0; start < n; start += run)
    {
        const int length = std::min (run, n - start);

        for (int k = 0; k < length; ++k)
        {
            voice.stepMix();
            voice.stepPitch();
            voice.stepLfo();
            const vf lfo = voice.smoothedValue * voice.smoothedIntro;
            Frame& f = frames[k];

            o2.stepEnvelopes<true> (voice.fastReleaseRate);
            o2.stepControls<-1> (voice.pitchOutput, lfo, voice.perHertz, 0.01);
            const vd lfoWide = wide (lfo);
            f.gain2 = (1.0 + wide (o2.tremoloS) * lfoWide) * wide (o2.ampS);
            f.mix2 = wide (voice.mixS) * wide (o2.volumeS);

            o1.stepEnvelopes<false> (voice.fastReleaseRate);
            o1.stepControls<1> (voice.pitchOutput, lfo, voice.perHertz, 0.005);
            f.gain1 = wide (voice.oneMinusMixS) * (1.0 + wide (o1.tremoloS) * lfoWide) * wide (o1.volumeS) * wide (o1.ampS);

            f.near = __builtin_convertvector (o1.nearAndForward (voice.crossAmount * f.gain2) & o2.nearAndForward (splat (0.0)), vi);
            f.carrierIncrement1 = o1.carrierIncrement;
            f.modulatorIncrement1 = o1.modulatorIncrement;
            f.carrierFeedback1 = o1.carrierFeedbackEntries;
            f.modFeedback1 = o1.modFeedbackEntries;
            f.index1 = o1.indexHalfEntries;
            f.pan1 = o1.panNow;
            f.carrierIncrement2 = o2.carrierIncrement;
            f.modulatorIncrement2 = o2.modulatorIncrement;
            f.carrierFeedback2 = o2.carrierFeedbackEntries;
            f.modFeedback2 = o2.modFeedbackEntries;
            f.index2 = o2.indexHalfEntries;
            f.pan2 = o2.panNow;
        }

        for (int k = 0; k < length; ++k)
        {
            const Frame& f = frames[k];
            o1.carrierIncrement = f.carrierIncrement1;
            o1.modulatorIncrement = f.modulatorIncrement1;
            o1.carrierFeedbackEntries = f.carrierFeedback1;
            o1.modFeedbackEntries = f.modFeedback1;
            o1.indexHalfEntries = f.index1;
            o1.panNow = f.pan1;
            o2.carrierIncrement = f.carrierIncrement2;
            o2.modulatorIncrement = f.modulatorIncrement2;
            o2.carrierFeedbackEntries = f.carrierFeedback2;
            o2.modFeedbackEntries = f.modFeedback2;
            o2.indexHalfEntries = f.index2;
            o2.panNow = f.pan2;
            vd signal2, carrierValue1;

            if (__builtin_expect (! any (~f.near), 1))
            {
                signal2 = f.gain2 * o2.stepNear (splat (0.0), sine);
                carrierValue1 = o1.stepNear (voice.crossAmount * signal2 * qm7::tableLength, sine);
            }
            else
            {
                signal2 = f.gain2 * o2.stepFar<false> (splat (0.0), sine);
                carrierValue1 = o1.stepFar<true> (voice.crossAmount * signal2 * qm7::tableLength, sine);
            }

            const vd out1 = f.gain1 * carrierValue1;
            const vd out2 = f.mix2 * signal2;
            const vd p1 = wide (f.pan1), p2 = wide (f.pan2);
            const vf l = narrow ((1.0 - p1) * out1 + (1.0 - p2) * out2);
            const vf r = narrow (p1 * out1 + p2 * out2);
            std::memcpy (left[k], &l, sizeof l);
            std::memcpy (right[k], &r, sizeof r);
            const vf n1 = narrow (out1), n2 = narrow (out2);
            std::memcpy (out1s[k], &n1, sizeof n1);
            std::memcpy (out2s[k], &n2, sizeof n2);
        }

        for (int i = 0; i < count; ++i)
        {
            const Block& v = *b[i];

            for (int k = 0; k < length; ++k)
            {
                v.left[start + k] = left[k][i];
                v.right[start + k] = right[k][i];
                v.osc1Out[start + k] = out1s[k][i];
                v.osc2Out[start + k] = out2s[k][i];
            }
        }
    }

    voice.store (b, count);
    o1.store (first, count);
    o2.store (second, count);
}

void exp2Lanes (const double* x, float* out) noexcept
{
    vd v;
    std::memcpy (&v, x, sizeof v);
    const vf r = exp2ToFloat (v);
    std::memcpy (out, &r, sizeof r);
}
