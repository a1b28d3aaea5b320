#pragma once

#include "engine/VectorPaths.h"
#include "objects/voice/qm7voiceState.h"

/** Busy voices eight to a register: a block of up to eight voices whose controls
    still move (envelopes, LFO, vibrato, smoothers, pitch envelope) rendered
    together, one voice per lane. Each lane takes exactly the steps the voice's own
    per-sample loop takes, in the same order and precision, so its samples are the
    same bits. AVX-512 only: the same loop built for AVX2 (eight doubles in two
    registers) ran slower than the voices' own loops. A busy voice's chunk alone
    has a plain form too (SSE2), and busy voices' alone chunks together. Audio thread. */
namespace qm7lanes
{
constexpr int lanes = 8;

/** What one voice's block needs: its state, moved in place, and where its outputs go. */
struct Block
{
    qm7::Oscillator* osc1;
    qm7::Oscillator* osc2;
    qm7::Lfo* lfo;
    qm7::PitchEnvelope* pitch;
    float* mixS;
    float* oneMinusMixS;
    float glide1Carrier, glide1Modulator, glide2Carrier, glide2Modulator;
    float fastReleaseRate;
    const float* lfoWave;
    const double* sine; // the halved sine the operators read: the same for every block of a render
    double perHertz, crossAmount, mixGoal;
    float* left;
    float* right;
    float* osc1Out;
    float* osc2Out;
};

/** Whether a voice's controls hold at the start of its block: its pitch envelope
    holds, its LFO is finite and both oscillators' controls hold (qm7::controlsHold),
    so that every step but the LFO's and the mix's changes nothing. */
inline bool holds (const Block& b) noexcept
{
    return qm7::voiceHolds (*b.pitch, *b.lfo) && qm7::controlsHold (*b.osc1) && qm7::controlsHold (*b.osc2);
}

/** A chunk of one busy voice on its own: its block, and what the voice's loop
    found at the chunk's start. */
struct Alone
{
    static constexpr int longest = 64;

    Block block;
    int length;           // 1 to longest samples
    bool mixHolds;        // the mix sits on its fixed point (1 - mix is up to date)
    bool hold1, hold2;    // an oscillator's controls hold: its frame is the one given
    qm7::OperatorFrame frame1, frame2;
};

/** Whether a chunk of a busy voice fits renderAlonePlain (or its AVX-512 form): no note start or glide
    waits, and the smoothers and limit factors of every oscillator that moves sit
    still, so each sample's frame is a function of that sample's steps alone. */
inline bool fitsAlone (const qm7::Oscillator& o1, const qm7::Oscillator& o2, bool hold1, bool hold2) noexcept
{
    return (hold1 || (o1.smoothersSettled && ! o1.limitStale)) && (hold2 || (o2.smoothersSettled && ! o2.limitStale));
}

/** Renders the chunk as the voice's own loop does, with each sample's frame and
    gains worked out sixteen samples to the compiler's vectors: the plain level's
    form of renderAloneAvx512, the same bits. */
void renderAlonePlain (const Alone& chunk) noexcept;

/** Renders count alone chunks of one length (each as renderAlonePlain would, of
    distinct voices), the operators of up to four voices in one loop: the chain of
    one voice's reads fills the waits of another's. */
void renderTogetherPlain (const Alone* chunks, int count) noexcept;

/** exp2ToFloatAvx512's plain form: the same floats, the library's. */
void exp2ToFloatPlain (const double* x, float* out) noexcept;

#if LUMETRA_WIDE_PATHS
// Built only with the wide loops: a build without them has no lanes, and nothing
// dispatches to them.

/** Renders the chunk as the voice's own loop does, with each sample's frame and
    gains worked out sixteen samples to a register. AVX-512 only. */
void renderAloneAvx512 (const Alone& chunk) noexcept;

/** Renders n samples of count (1..8) blocks. The voices' glides sit on their
    targets, no note start waits, and their limit factors are current. */
void renderAvx512 (const Block* blocks, int count, int n) noexcept;

/** (float) std::exp2 (x) for eight values as the lanes work it out: a polynomial,
    and the library's exp2 where the rounding to float could go either way. */
void exp2ToFloatAvx512 (const double* x, float* out) noexcept;
#endif
} // namespace qm7lanes
