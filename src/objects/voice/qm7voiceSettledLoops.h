#pragma once

// The voice's settled loops, shared by its render and its batch: a chunk in which
// only the LFO moves renders its operators on fixed frames, alone or two voices to
// a loop, and with AVX-512 a batch's quiet voices eight to a register. Audio thread.
// Not for other code: the voice's own files include it.
#include "engine/VectorPaths.h"
#include "objects/voice/qm7voice.h"

#include <array>
#include <cmath>
#include <utility>

namespace qm7settled
{
/** Samples per chunk: a block is worked out chunk by chunk, controls before outputs. */
constexpr int chunkSize = 64;

/** The operators and outputs of a chunk in which nothing reaches them but the
    operators themselves: fixed frames, gains and pans. */
template <bool farReads>
struct SettledOperators
{
    qm7::OperatorState operators1, operators2;
    const qm7::OperatorFrame frame1, frame2;
    const double gain1, gain2, mix2, crossAmount;
    const double p1, p2, leftShare1, leftShare2;
    const double* const sine;
    float* const left;
    float* const right;
    float* const osc1Out;
    float* const osc2Out;

    /** Oscillator 2's signal before volume and mix. */
    QM7_ALWAYS_INLINE double oscillator2() noexcept { return gain2 * operators2.step<farReads, false> (frame2, 0.0, sine); }

    /** Oscillator 1's carrier value, modulated by oscillator 2's signal. */
    QM7_ALWAYS_INLINE double oscillator1 (double signal2) noexcept
    {
        return operators1.step<farReads> (frame1, crossAmount * signal2 * qm7::tableLength, sine);
    }

    /** The outputs of a run of samples, from oscillator 1's carrier values and
        oscillator 2's signals. */
    void writeOutputs (const double* carrier1s, const double* signal2s, int length) noexcept
    {
        for (int k = 0; k < length; ++k)
        {
            const double out1 = gain1 * carrier1s[k];
            const double out2 = mix2 * signal2s[k];
            left[k] = (float) (leftShare1 * out1 + leftShare2 * out2);
            right[k] = (float) (p1 * out1 + p2 * out2);
            osc1Out[k] = (float) out1;
            osc2Out[k] = (float) out2;
        }
    }
};

/** What a settled loop takes of one voice: its LFO and oscillators, moved in place,
    and the chunk's fixed frames, gains and outputs. */
struct SettledVoice
{
    qm7::Lfo& lfo;
    qm7::Oscillator& o1;
    qm7::Oscillator& o2;
    const FixedChunk& chunk;
    const double* sine;
};

/** The operators and outputs of a voice's settled chunk, on local copies of its state. */
template <bool farReads>
QM7_ALWAYS_INLINE SettledOperators<farReads> operatorsOf (const SettledVoice& v) noexcept
{
    const FixedChunk& c = v.chunk;
    return SettledOperators<farReads> { qm7::OperatorState (v.o1), qm7::OperatorState (v.o2), c.frame1, c.frame2,
                                        c.gain1, c.gain2, c.mix2, c.crossAmount, c.frame1.pan, c.frame2.pan,
                                        1.0 - c.frame1.pan, 1.0 - c.frame2.pan, v.sine,
                                        c.left, c.right, c.osc1Out, c.osc2Out };
}

/** A chunk (1 to chunkSize samples) in which only the LFO moves and no LFO amount
    reaches the sound: the operators run on fixed frames and gains, the LFO
    advances beside them. The values are those of the general loop in render,
    which would step the pitch envelope, glides, envelopes and smoothers to where
    they already are. */
template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
QM7_ALWAYS_INLINE void renderSettledChunkBody (const SettledVoice& v, int length) noexcept
{
    qm7::Lfo lfo = v.lfo; // a local the compiler can keep in registers
    const float* const lfoWave = v.chunk.lfoWave;

    if (noisy)
        lfo.random.catchUpSkipped();

    SettledOperators<farReads> operators = operatorsOf<farReads> (v);

    // Oscillator 1 runs one sample behind oscillator 2, whose signal modulates it,
    // so the two oscillators' feedback chains in one pass are independent. The
    // outputs follow in a pass of their own: the loop keeps to the chains.
    double carrier1s[chunkSize], signal2s[chunkSize];

    if (! lfoApart)
        lfo.step<introHeld, noisy, everySample> (lfoWave);

    signal2s[0] = operators.oscillator2();

    for (int k = 1; k < length; ++k)
    {
        if (! lfoApart)
            lfo.step<introHeld, noisy, everySample> (lfoWave);

        signal2s[k] = operators.oscillator2();
        carrier1s[k - 1] = operators.oscillator1 (signal2s[k - 1]);
    }

    carrier1s[length - 1] = operators.oscillator1 (signal2s[length - 1]);
    operators.writeOutputs (carrier1s, signal2s, length);

    if (! lfoApart)
        v.lfo = lfo;

    operators.operators1.storeTo (v.o1);
    operators.operators2.storeTo (v.o2);
}

template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
void renderSettledChunk (const SettledVoice& v, int length) noexcept
{
    renderSettledChunkBody<farReads, introHeld, noisy, everySample, lfoApart> (v, length);
}

/** Nothing to do beside a pair's loop. */
struct NothingBeside
{
    QM7_ALWAYS_INLINE void step() noexcept {}
};

/** Two voices' settled chunks of the same length and loop in one loop: each voice
    takes exactly the steps renderSettledChunk gives it, in the same order, and the
    two voices' steps alternate. The voices share no state, so their chains are
    independent and overlap; beside.step() runs once per sample beside them. */
template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false, typename Beside = NothingBeside>
QM7_ALWAYS_INLINE void renderSettledPairBody (const SettledVoice& a, const SettledVoice& b, int length,
                                              Beside&& beside = {}) noexcept
{
    qm7::Lfo lfoA = a.lfo, lfoB = b.lfo;

    if (noisy)
    {
        lfoA.random.catchUpSkipped();
        lfoB.random.catchUpSkipped();
    }

    SettledOperators<farReads> operatorsA = operatorsOf<farReads> (a);
    SettledOperators<farReads> operatorsB = operatorsOf<farReads> (b);

    double carrier1sA[chunkSize], signal2sA[chunkSize], carrier1sB[chunkSize], signal2sB[chunkSize];
    beside.step();

    if (! lfoApart)
        lfoA.step<introHeld, noisy, everySample> (a.chunk.lfoWave);

    signal2sA[0] = operatorsA.oscillator2();

    if (! lfoApart)
        lfoB.step<introHeld, noisy, everySample> (b.chunk.lfoWave);

    signal2sB[0] = operatorsB.oscillator2();

    for (int k = 1; k < length; ++k)
    {
        beside.step();

        if (! lfoApart)
            lfoA.step<introHeld, noisy, everySample> (a.chunk.lfoWave);

        signal2sA[k] = operatorsA.oscillator2();
        carrier1sA[k - 1] = operatorsA.oscillator1 (signal2sA[k - 1]);

        if (! lfoApart)
            lfoB.step<introHeld, noisy, everySample> (b.chunk.lfoWave);

        signal2sB[k] = operatorsB.oscillator2();
        carrier1sB[k - 1] = operatorsB.oscillator1 (signal2sB[k - 1]);
    }

    carrier1sA[length - 1] = operatorsA.oscillator1 (signal2sA[length - 1]);
    carrier1sB[length - 1] = operatorsB.oscillator1 (signal2sB[length - 1]);
    operatorsA.writeOutputs (carrier1sA, signal2sA, length);
    operatorsB.writeOutputs (carrier1sB, signal2sB, length);

    if (! lfoApart)
    {
        a.lfo = lfoA;
        b.lfo = lfoB;
    }

    operatorsA.operators1.storeTo (a.o1);
    operatorsA.operators2.storeTo (a.o2);
    operatorsB.operators1.storeTo (b.o1);
    operatorsB.operators2.storeTo (b.o2);
}

template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
void renderSettledPair (const SettledVoice& a, const SettledVoice& b, int length) noexcept
{
    renderSettledPairBody<farReads, introHeld, noisy, everySample, lfoApart> (a, b, length);
}

/** The operators of each of a group's voices. */
template <bool farReads, size_t... voice>
QM7_ALWAYS_INLINE std::array<SettledOperators<farReads>, sizeof... (voice)>
operatorsOf (const SettledVoice* v, std::index_sequence<voice...>) noexcept
{
    return { { operatorsOf<farReads> (v[voice])... } };
}

/** Four voices' settled chunks of the same length and loop in one loop, as the pair's:
    each voice takes exactly renderSettledChunk's steps in the same order, and the
    voices' steps take turns. Below AVX-512 a pair's chains leave the processor
    waiting on their table reads; four fill those waits. */
template <bool farReads, bool introHeld, bool noisy, bool everySample>
void renderSettledFour (const SettledVoice* v, int length) noexcept
{
    constexpr int voices = 4;
    qm7::Lfo lfos[voices] = { v[0].lfo, v[1].lfo, v[2].lfo, v[3].lfo };

    if (noisy)
        for (auto& lfo : lfos)
            lfo.random.catchUpSkipped();

    auto operators = operatorsOf<farReads> (v, std::make_index_sequence<voices>());
    double carrier1s[voices][chunkSize], signal2s[voices][chunkSize];

    for (int i = 0; i < voices; ++i)
    {
        lfos[i].template step<introHeld, noisy, everySample> (v[i].chunk.lfoWave);
        signal2s[i][0] = operators[(size_t) i].oscillator2();
    }

    for (int k = 1; k < length; ++k)
    {
        for (int i = 0; i < voices; ++i)
        {
            lfos[i].template step<introHeld, noisy, everySample> (v[i].chunk.lfoWave);
            signal2s[i][k] = operators[(size_t) i].oscillator2();
            carrier1s[i][k - 1] = operators[(size_t) i].oscillator1 (signal2s[i][k - 1]);
        }
    }

    for (int i = 0; i < voices; ++i)
    {
        auto& o = operators[(size_t) i];
        carrier1s[i][length - 1] = o.oscillator1 (signal2s[i][length - 1]);
        o.writeOutputs (carrier1s[i], signal2s[i], length);
        v[i].lfo = lfos[i];
        o.operators1.storeTo (v[i].o1);
        o.operators2.storeTo (v[i].o2);
    }
}

#if LUMETRA_WIDE_PATHS
// The same loops with AVX-512's 32 registers, where the processor has them: two
// voices' chains and frames then fit without spilling a chain's state to memory,
// and one voice's spill less.
template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
LUMETRA_WIDE_TARGET void renderSettledChunkWide (const SettledVoice& v, int length) noexcept
{
    renderSettledChunkBody<farReads, introHeld, noisy, everySample, lfoApart> (v, length);
}

template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
LUMETRA_WIDE_TARGET void renderSettledPairWide (const SettledVoice& a, const SettledVoice& b, int length) noexcept
{
    renderSettledPairBody<farReads, introHeld, noisy, everySample, lfoApart> (a, b, length);
}
#endif

#if LUMETRA_WIDE_PATHS
/** What one voice's operators take in a lane: its oscillators and its chunk. */
struct LaneVoice
{
    qm7::Oscillator* o1;
    qm7::Oscillator* o2;
    const FixedChunk* chunk;
};

/** Where a batch's quiet LFOs (no noise, fade-in held) of one chunk length are,
    and their voices' operators. */
struct QuietLfos
{
    qm7::Lfo* lfos[8];
    const float* waves[8];
    LaneVoice voices[8];
    const double* sine = nullptr; // the table every voice of the group reads
    int count = 0, length = 0;
    bool stepped = false;
};

/** Voices to one group of quiet lanes. */
constexpr int quietLanes = 8;

/** A batch's quiet LFOs on their own. */
void stepQuietLfosWide (QuietLfos& lfos) noexcept;

/** A pair of voices whose LFOs the batch steps apart, with the batch's quiet LFOs
    of that length stepped beside their operators. */
void renderQuietPairBesideLfosWide (const SettledVoice& a, const SettledVoice& b, int length, QuietLfos& lfos) noexcept;

/** A group of quiet voices whole: their operators eight to a register, their
    LFOs beside them. */
void renderQuietLanesWide (QuietLfos& group) noexcept;
#endif

using SettledChunk = decltype (&renderSettledChunk<true, false, false, false>);
using SettledPair = decltype (&renderSettledPair<true, false, false, false>);
using SettledFour = decltype (&renderSettledFour<true, false, false, false>);

/** The settled loop of that kind (not Loop::busy), for the level in force when called. */
SettledChunk settledChunk (Loop loop) noexcept;
SettledPair settledPair (Loop loop) noexcept;
/** Four voices' loop of that kind (not Loop::busy or Loop::quietApart), or nullptr
    where the level in force takes pairs (AVX-512, or the reference level). */
SettledFour settledFour (Loop loop) noexcept;

/** Whether the batch's quiet voices run in AVX-512 lanes at the level in force. */
bool wideRegisters() noexcept;
} // namespace qm7settled
