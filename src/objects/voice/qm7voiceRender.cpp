// The voice's block: controls worked out chunk by chunk, the operators a sample
// behind them, settled chunks on fixed frames.
#include "objects/voice/qm7voiceSettledLoops.h"

#include "engine/VectorPaths.h"
#include "objects/voice/qm7voiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** Restarts the LFO, the pitch envelope and all four envelopes at the note's sample. */
void startNote (qm7voice::VoiceState& s) noexcept
{
    s.lfo.phase = 0.0f;
    s.lfo.introLevel = 0.0f;
    s.lfo.counter = 0.0f;

    auto& p = s.pitch;
    p.stage = qm7::pitchAttack;
    p.position = p.attackRate == 1.0f ? 1.0f : 0.0f;
    p.releasePosition = 0.0f;
    p.holdValue = 1.0f;

    for (int osc = 0; osc < 2; ++osc)
    {
        for (auto* e : { &s.osc[osc].amp, &s.osc[osc].mod })
        {
            // oscillator 2's modulation envelope resumes its attack from where it is
            const float attackFrom = (osc == 1 && e == &s.osc[1].mod) ? e->output : 0.0f;
            e->stage = qm7::attackStage;
            e->attackPosition = e->attackRate == 1.0f ? 1.0f : attackFrom;
            e->decayPosition = e->decayRate == 1.0f ? 1.0f : 0.0f;
            e->releasePosition = 1.0f;
            e->repeatCountdown = e->repeatSetting > 0.0f ? 1.0f : 0.0f;
            e->heldLevel = e->sustainLevel;
            e->cycleHeight = 1.0f;
            e->attackStart = 0.0f;
        }

        s.osc[osc].amp.finished = false;
        s.osc[osc].amp.fastRelease = false;
    }

    s.startPending = false;
}
} // namespace

using namespace qm7settled;

static_assert (chunkSize <= qm7lanes::Alone::longest, "a chunk fits a lone voice's render");

void qm7voice::renderWaitingChunkNow() noexcept
{
    auto& w = waiting;
    w.pending = false;

    if (w.loop == Loop::busy)
    {
        const FixedChunk& c = w.chunk;
        renderActive (w.length, c.left, c.right, c.osc1Out, c.osc2Out, c.crossAmount, w.mixGoal, c.lfoWave);
        return;
    }

    settledChunk (w.loop) (SettledVoice { state.lfo, state.osc[0], state.osc[1], w.chunk, tables.sineHalf }, w.length);
}

void qm7voice::render (int n)
{
    renderWaitingChunk(); // a second render in one pass: the first one's chunk comes first

    // A plain load first: the exchange is a locked instruction, which every block
    // would pay for although a tempo rarely waits.
    if (pendingTempo.load (std::memory_order_relaxed) != 0)
        if (const int32_t bpm = pendingTempo.exchange (0); bpm > 0)
            applyTempo (bpm);

    const float wave = state.lfo.wave;
    lfoTable = wave == 1.0f ? tables.triangle
             : wave == 2.0f ? tables.rampUp
             : wave == 3.0f ? tables.rampDown
             : wave == 4.0f ? tables.square
                            : tables.sine;

    float* left = outlets[0]->buffer;
    float* right = outlets[1]->buffer;
    float* osc1Out = outlets[2]->buffer;
    float* osc2Out = outlets[3]->buffer;

    if (left == nullptr || right == nullptr || osc1Out == nullptr || osc2Out == nullptr)
        return;

    if (state.idle)
    {
        const auto bytes = sizeof (float) * (size_t) std::max (0, n);
        std::memset (left, 0, bytes);
        std::memset (right, 0, bytes);
        std::memset (osc1Out, 0, bytes);
        std::memset (osc2Out, 0, bytes);
        return;
    }

    const double crossAmount = crossmod.load (std::memory_order_relaxed);
    const double mixGoal = mixTarget.load (std::memory_order_relaxed);

    // A busy block (controls still moving from its first sample on) waits for the
    // batch, which renders busy voices eight to an AVX-512 register, or their chunks
    // together below. Nothing in this pass moves the voice after this, and a message
    // that would first renders it.
    if (deferTo != nullptr && n > 0 && deferTo->count < Qm7SettledBatch::capacity
        && lumetra::vectorPaths::aboveReference() && rendersInLanes (mixGoal))
    {
        waiting = WaitingChunk { { {}, {}, 0.0, 0.0, 0.0, crossAmount, lfoTable, left, right, osc1Out, osc2Out },
                                 n, Loop::busy, true, mixGoal };
        deferTo->voices[(size_t) deferTo->count++] = this;
        return;
    }

    renderActive (n, left, right, osc1Out, osc2Out, crossAmount, mixGoal, lfoTable);
}

bool qm7voice::rendersInLanes (double mixGoal) const noexcept
{
    const VoiceState& s = state;

    // a note start or a glide waits: the voice's own loop takes the block
    if (s.startPending || ! s.glidesArrived)
        return false;

    // Where everything holds, the gains too (no tremolo, the mix on its fixed point),
    // the settled loops take the block, cheaper than any lane.
    return ! (qm7::voiceHolds (s.pitch, s.lfo) && qm7::mixHolds (mixGoal, s.mixS) && s.osc[0].tremoloS == 0.0f
              && s.osc[1].tremoloS == 0.0f && qm7::controlsHold (s.osc[0]) && qm7::controlsHold (s.osc[1]));
}

qm7lanes::Block qm7voice::laneBlock() noexcept
{
    auto& s = state;

    // the limit factors as the first sample's controls would bring them up to date
    for (int osc = 0; osc < 2; ++osc)
        if (s.osc[osc].limitStale)
            qm7::updateLimit (s.osc[osc], s.glides[2 * osc].current, s.glides[2 * osc + 1].current);

    const auto& w = waiting;
    return qm7lanes::Block { &s.osc[0], &s.osc[1], &s.lfo, &s.pitch, &s.mixS, &s.oneMinusMixS,
                             s.glides[0].current, s.glides[1].current, s.glides[2].current, s.glides[3].current,
                             s.fastReleaseRate, w.chunk.lfoWave, tables.sineHalf, phaseIncrementPerHertz,
                             w.chunk.crossAmount, w.mixGoal, w.chunk.left, w.chunk.right, w.chunk.osc1Out,
                             w.chunk.osc2Out };
}

void qm7voice::endBlock() noexcept
{
    auto& s = state;
    const bool fellSilent = ! s.idle && s.osc[0].amp.finished && s.osc[1].amp.finished;

    if (fellSilent)
    {
        s.idle = true;
        sendBang (4); // its receiver may send this voice a new note
    }
}

void qm7voice::renderActive (int n, float* left, float* right, float* osc1Out, float* osc2Out, double crossAmount,
                             double mixGoal, const float* lfoWave) noexcept
{
    // The block runs on the state in place, chunk by chunk: a copy in and out costs
    // more than it saves, as every loop works on locals of its own (operators, LFO,
    // frames). Each chunk's path is chosen from what holds at its start.
    for (int chunkStart = 0; chunkStart < n; chunkStart += chunkSize)
    {
        const int chunkLength = std::min (chunkSize, n - chunkStart);
        const Outputs out { left + chunkStart, right + chunkStart, osc1Out + chunkStart, osc2Out + chunkStart };
        const ChunkStart start = startChunk (mixGoal);

        if (start.gainsHold)
            renderSettledChunk (start, out, chunkLength, chunkStart + chunkLength == n, crossAmount, lfoWave);
        else if (rendersAlone (start))
            renderAloneChunk (start, out, chunkLength, crossAmount, mixGoal, lfoWave);
        else
            renderReferenceChunk (start, out, chunkLength, crossAmount, mixGoal, lfoWave);
    }

    endBlock();
}

qm7voice::ChunkStart qm7voice::startChunk (double mixGoal) noexcept
{
    VoiceState& s = state;
    qm7::Oscillator& o1 = s.osc[0];
    qm7::Oscillator& o2 = s.osc[1];
    ChunkStart start {};

    // A held note soon settles: then an oscillator's envelopes and controls move no
    // more within the chunk (qm7::controlsHold), and its frame is worked out once.
    const bool voiceHolds = ! s.startPending && s.glidesArrived && qm7::voiceHolds (s.pitch, s.lfo);
    start.hold2 = voiceHolds && qm7::controlsHold (o2);
    start.hold1 = voiceHolds && qm7::controlsHold (o1);
    start.lfoValue = s.lfo.smoothedValue * s.lfo.smoothedIntro;
    const float pitchNow = s.pitch.outputRatio;

    if (start.hold2)
        qm7::stepOscillatorControls (o2, start.frame2, s.glides[2].current, s.glides[3].current, false, pitchNow,
                                     start.lfoValue, phaseIncrementPerHertz, qm7::smoothing::modFeedback2, -1.0f);

    if (start.hold1)
        qm7::stepOscillatorControls (o1, start.frame1, s.glides[0].current, s.glides[1].current, false, pitchNow,
                                     start.lfoValue, phaseIncrementPerHertz, qm7::smoothing::modFeedback1, 1.0f);

    // The oscillator mix on its fixed point, both oscillators held and no tremolo
    // (1 plus a zero times the LFO is 1): the gains are the same every sample.
    start.mixHolds = qm7::mixHolds (mixGoal, s.mixS);
    start.gainsHold = start.mixHolds && start.hold1 && start.hold2 && o1.tremoloS == 0.0f && o2.tremoloS == 0.0f;

    if (start.mixHolds)
        s.oneMinusMixS = 1.0f - s.mixS;

    return start;
}

void qm7voice::renderSettledChunk (const ChunkStart& start, const Outputs& out, int length, bool lastOfBlock,
                                   double crossAmount, const float* lfoWave) noexcept
{
    VoiceState& s = state;
    const qm7::Oscillator& o1 = s.osc[0];
    const qm7::Oscillator& o2 = s.osc[1];
    const double gain2 = (1.0 + (double) o2.tremoloS * start.lfoValue) * o2.ampS;
    const double mix2 = (double) s.mixS * o2.volumeS;
    const double gain1 = (double) s.oneMinusMixS * (1.0 + (double) o1.tremoloS * start.lfoValue) * o1.volumeS * o1.ampS;
    const bool near = qm7::nearReads (start.frame1, crossAmount * gain2) && qm7::nearReads (start.frame2, 0.0)
                   && qm7::forwardPhases (start.frame1) && qm7::forwardPhases (start.frame2);
    const bool introHeld = s.lfo.introHolds(); // usual in a held note
    const bool noisy = s.lfo.noise != 0.0f;
    const bool everySample = s.lfo.renewsEverySample(); // no sample-and-hold
    const Loop loop = settledLoopFor (near, introHeld, noisy, everySample);

    const FixedChunk chunk { start.frame1, start.frame2, gain1, gain2, mix2, crossAmount, lfoWave, out.left, out.right,
                             out.osc1, out.osc2 };

    // The block's last chunk may wait for a batch: nothing in this block moves the
    // voice after it, and a message that would first renders it.
    if (lastOfBlock && deferTo != nullptr && deferTo->count < Qm7SettledBatch::capacity)
    {
        waiting = WaitingChunk { chunk, length, loop, true, 0.0 };
        deferTo->voices[(size_t) deferTo->count++] = this;
        return;
    }

    settledChunk (loop) (SettledVoice { s.lfo, s.osc[0], s.osc[1], chunk, tables.sineHalf }, length);
}

bool qm7voice::rendersAlone (const ChunkStart& start) const noexcept
{
    // A busy chunk whose frames follow from each sample's steps alone.
    return ! state.startPending && state.glidesArrived
        && qm7lanes::fitsAlone (state.osc[0], state.osc[1], start.hold1, start.hold2)
        && lumetra::vectorPaths::aboveReference();
}

qm7lanes::Alone qm7voice::aloneChunk (const ChunkStart& start, const Outputs& out, int length, double crossAmount,
                                      double mixGoal, const float* lfoWave) noexcept
{
    VoiceState& s = state;
    return { qm7lanes::Block { &s.osc[0], &s.osc[1], &s.lfo, &s.pitch, &s.mixS, &s.oneMinusMixS, s.glides[0].current,
                               s.glides[1].current, s.glides[2].current, s.glides[3].current, s.fastReleaseRate,
                               lfoWave, tables.sineHalf, phaseIncrementPerHertz, crossAmount, mixGoal, out.left,
                               out.right, out.osc1, out.osc2 },
             length, start.mixHolds, start.hold1, start.hold2, start.frame1, start.frame2 };
}

void qm7voice::renderAloneChunk (const ChunkStart& start, const Outputs& out, int length, double crossAmount,
                                 double mixGoal, const float* lfoWave) noexcept
{
    // Its frames and gains are worked out sixteen samples at a time.
    const qm7lanes::Alone chunk = aloneChunk (start, out, length, crossAmount, mixGoal, lfoWave);
#if LUMETRA_WIDE_PATHS
    if (lumetra::vectorPaths::avx512())
    {
        qm7lanes::renderAloneAvx512 (chunk);
        return;
    }
#endif
    qm7lanes::renderAlonePlain (chunk);
}

void qm7voice::renderBusyTogether (qm7voice* const* busy, int group) noexcept
{
    // Every voice's block from its own waiting entry, taken first: the block's last
    // chunk may leave a settled chunk to the batch, which writes a new entry.
    qm7voice* members[qm7lanes::lanes];
    WaitingChunk blocks[qm7lanes::lanes];
    int count = 0;
    const int n = busy[0]->waiting.length;

    for (int i = 0; i < group; ++i)
    {
        if (busy[i]->waiting.length != n) // a block of another length renders alone
        {
            busy[i]->renderWaitingChunkNow();
            continue;
        }

        members[count] = busy[i];
        blocks[count++] = busy[i]->waiting;
        busy[i]->waiting.pending = false;
    }

    // Chunk by chunk, each voice's path as renderActive picks it; the alone chunks together.
    for (int chunkStart = 0; chunkStart < n; chunkStart += chunkSize)
    {
        const int chunkLength = std::min (chunkSize, n - chunkStart);
        qm7lanes::Alone alone[qm7lanes::lanes];
        int aloneCount = 0;

        for (int i = 0; i < count; ++i)
        {
            qm7voice& v = *members[i];
            const FixedChunk& c = blocks[i].chunk;
            const Outputs out { c.left + chunkStart, c.right + chunkStart, c.osc1Out + chunkStart, c.osc2Out + chunkStart };
            const ChunkStart start = v.startChunk (blocks[i].mixGoal);

            if (start.gainsHold)
                v.renderSettledChunk (start, out, chunkLength, chunkStart + chunkLength == n, c.crossAmount, c.lfoWave);
            else if (v.rendersAlone (start))
                alone[aloneCount++] = v.aloneChunk (start, out, chunkLength, c.crossAmount, blocks[i].mixGoal, c.lfoWave);
            else
                v.renderReferenceChunk (start, out, chunkLength, c.crossAmount, blocks[i].mixGoal, c.lfoWave);
        }

        qm7lanes::renderTogetherPlain (alone, aloneCount);
    }

    for (int i = 0; i < count; ++i)
        members[i]->endBlock();
}

bool qm7voice::stepVoiceControls (bool mixHolds, double mixGoal, const float* lfoWave) noexcept
{
    VoiceState& s = state;

    if (! mixHolds)
    {
        s.mixS = (float) qm7::followMix<double> (mixGoal, s.mixS);
        s.oneMinusMixS = 1.0f - s.mixS;
    }

    if (s.startPending)
    {
        if (s.startCountdown == 0)
        {
            s.startCountdown = -1;
            startNote (s);
        }
        else if (s.startCountdown > 0)
        {
            --s.startCountdown;
        }
    }

    s.pitch.step();
    s.lfo.step (lfoWave);

    const bool glidesMoving = ! s.glidesArrived;

    if (glidesMoving)
    {
        bool arrived = true;

        for (auto& g : s.glides)
        {
            g.advance (s.glideLength);
            arrived = arrived && g.count >= s.glideLength && g.current == g.target;
        }

        s.glidesArrived = arrived;
    }

    return glidesMoving;
}

void qm7voice::renderReferenceChunk (const ChunkStart& start, const Outputs& out, int length, double crossAmount,
                                     double mixGoal, const float* lfoWave) noexcept
{
    VoiceState& s = state;
    const double* sine = tables.sineHalf;
    const double perHertz = phaseIncrementPerHertz;
    qm7::Oscillator& o1 = s.osc[0];
    qm7::Oscillator& o2 = s.osc[1];
    const bool hold1 = start.hold1, hold2 = start.hold2;

    // The controls (envelopes, LFO, glides, smoothers) never depend on what the
    // operators produce: the chunk works them out into frames and gains, with the
    // operators a sample behind them in the same loop, and the outputs after it. An
    // oscillator that holds keeps its first frame.
    qm7::OperatorFrame frames1[chunkSize], frames2[chunkSize];
    double gain1[chunkSize], gain2[chunkSize], mix2[chunkSize];
    double signal2[chunkSize], carrier1[chunkSize];
    const int step1 = hold1 ? 0 : 1, step2 = hold2 ? 0 : 1;

    if (hold1)
        frames1[0] = start.frame1;

    if (hold2)
        frames2[0] = start.frame2;

    // Oscillator 2's signal before volume and mix also modulates oscillator 1, so
    // oscillator 1 runs one sample behind it: the two oscillators' feedback chains
    // in one pass of this loop are independent, and they overlap with the
    // controls, which never depend on what the operators make.
    qm7::OperatorState operators1 (o1), operators2 (o2);

    for (int k = 0; k < length; ++k)
    {
        const bool glidesMoving = stepVoiceControls (start.mixHolds, mixGoal, lfoWave);
        const float pitchRatio = s.pitch.outputRatio;
        const float lfo = s.lfo.smoothedValue * s.lfo.smoothedIntro;

        if (! hold2)
        {
            qm7::stepEnvelopes (o2, s.fastReleaseRate, true);
            qm7::stepOscillatorControls (o2, frames2[k], s.glides[2].current, s.glides[3].current, glidesMoving,
                                         pitchRatio, lfo, perHertz, qm7::smoothing::modFeedback2, -1.0f);
        }

        gain2[k] = (1.0 + (double) o2.tremoloS * lfo) * o2.ampS;
        mix2[k] = (double) s.mixS * o2.volumeS;

        if (! hold1)
        {
            qm7::stepEnvelopes (o1, s.fastReleaseRate, false);
            qm7::stepOscillatorControls (o1, frames1[k], s.glides[0].current, s.glides[1].current, glidesMoving,
                                         pitchRatio, lfo, perHertz, qm7::smoothing::modFeedback1, 1.0f);
        }

        gain1[k] = (double) s.oneMinusMixS * (1.0 + (double) o1.tremoloS * lfo) * o1.volumeS * o1.ampS;
        signal2[k] = gain2[k] * operators2.step<true, false> (frames2[k * step2], 0.0, sine);

        if (k > 0)
        {
            const int j = k - 1;
            carrier1[j] = operators1.step (frames1[j * step1], crossAmount * signal2[j] * qm7::tableLength, sine);
        }
    }

    {
        const int j = length - 1;
        carrier1[j] = operators1.step (frames1[j * step1], crossAmount * signal2[j] * qm7::tableLength, sine);
    }

    // The outputs, after the chain.
    for (int k = 0; k < length; ++k)
    {
        const auto& frame1 = frames1[k * step1];
        const auto& frame2 = frames2[k * step2];
        const double out1 = gain1[k] * carrier1[k];
        const double out2 = mix2[k] * signal2[k];
        const double p1 = frame1.pan, p2 = frame2.pan;

        out.left[k] = (float) ((1.0 - p1) * out1 + (1.0 - p2) * out2);
        out.right[k] = (float) (p1 * out1 + p2 * out2);
        out.osc1[k] = (float) out1;
        out.osc2[k] = (float) out2;
    }

    operators1.storeTo (o1);
    operators2.storeTo (o2);
}
