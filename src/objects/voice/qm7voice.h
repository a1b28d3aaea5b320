#pragma once

#include "engine/SimpleLifeToken.h"
#include "engine/SimpleObject.h"
#include "objects/voice/qm7voiceLanes.h"
#include "objects/voice/qm7voiceState.h"

#include <array>
#include <atomic>
#include <string>

class qm7voice;

namespace qm7settled
{
/** The loop a waiting block takes. The settled loops (a chunk in which only the LFO
    moves, on fixed frames) index their tables (qm7voiceSettled.cpp) in this order;
    busy is a whole busy block, which the batch's lanes take. */
enum class Loop : int32_t
{
    farReads,         // a read may land far from the table
    introMoving,      // the LFO's fade-in still moves
    quiet,            // no noise
    noisyEverySample, // noise, renewed every sample
    noisyHeld,        // noise with sample-and-hold
    quietApart,       // no noise, the LFO stepped apart beforehand (a batch only)
    busy
};

/** How many loops the settled tables hold: every loop before busy. */
constexpr int settledLoopCount = (int) Loop::busy;

/** The settled loop of a chunk: near, every read stays near and every phase runs
    forward; introHeld, Lfo::introHolds; noisy, the LFO has noise; everySample, its
    value is renewed every sample. */
constexpr Loop settledLoopFor (bool near, bool introHeld, bool noisy, bool everySample) noexcept
{
    return ! near ? Loop::farReads
         : ! introHeld ? Loop::introMoving
         : ! noisy ? Loop::quiet
         : everySample ? Loop::noisyEverySample
                       : Loop::noisyHeld;
}

/** A chunk's fixed frames and gains (a settled chunk's), its LFO table, and where its
    outputs go. */
struct FixedChunk
{
    qm7::OperatorFrame frame1, frame2;
    double gain1, gain2, mix2, crossAmount;
    const float* lfoWave;
    float* left;
    float* right;
    float* osc1Out;
    float* osc2Out;
};
} // namespace qm7settled

/** Voices that left the settled chunk that ends their block to be rendered later,
    two voices per loop where they run the same loop (four at the plain level): the
    chains of one voice wait on their table reads, and another voice's chains fill
    that wait. Each voice's samples are those it would have rendered alone. Audio thread. */
class Qm7SettledBatch
{
public:
    static constexpr int capacity = 16;

    /** Renders every chunk still waiting. */
    void render() noexcept;

    /** True when the voice left its chunk here since the last clear, whether or
        not a message has made it render that chunk already. */
    bool holds (const qm7voice* voice) const noexcept;

    /** Forgets the voices; render first, or their chunks are lost. */
    void clear() noexcept { count = 0; }

    int size() const noexcept { return count; }

private:
    friend class qm7voice;

    /** The busy blocks first: eight voices to a register with AVX-512, or their
        chunks together (qm7voice::renderBusyTogether). */
    void renderBusy() noexcept;
#if LUMETRA_WIDE_PATHS
    /** A group of busy blocks (1..8) in the AVX-512 lanes. */
    static void renderBusyInLanes (qm7voice* const* busy, int group) noexcept;
#endif

    std::array<qm7voice*, capacity> voices {};
    int count = 0;
};

/** "qm7voice~": one complete two-oscillator FM voice. Each oscillator is a
    modulator operator phase-modulating a carrier operator, both with feedback,
    shaped by an amplitude and a modulation envelope; a pitch envelope, four
    glides and one LFO are shared. Outlets: left, right, oscillator 1 alone,
    oscillator 2 alone (signals) and "reset trig", banged from render when both
    amplitude envelopes have died away.

    Threads: every setter and render run on the audio thread (setSampleRate
    wherever the engine calls it, before the first block). A number that
    arrives on the message thread is queued through the controller's real-time
    event queue and applied before the next block; only the crossmod amount, the
    oscillator mix target and a tempo told on the message thread are atomics. */
class qm7voice final : public SimpleObject
{
public:
    static constexpr int numberOfInlets = 75;

    qm7voice (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int inlet) override;
    /** On the message thread the value is queued for the audio thread; elsewhere,
        or for a voice without a controller's queue, the setter runs at once. */
    void floatvalue (int inlet, const float* value) override;
    /** Recomputes every rate that depends on the sample rate (not the pitch envelope's). */
    void setSampleRate (float rate) override;
    /** "tempo": the payload points to a float holding beats per minute. On the
        message thread of a voice with a queue the tempo is kept in an atomic and
        taken over at the start of the next render; elsewhere it applies at once. */
    void notify (const std::string& name, void* payload) override;

    /** The setters, one per inlet in inlet order. Audio thread. */
    void setPortamentos (const float* v) noexcept;
    void setOSC1CarrierFrequency (const float* v) noexcept { setCarrierFrequency (0, *v); }
    void setOSC1ModFrequency (const float* v) noexcept { setModFrequency (0, *v); }
    void setOSC1ModFreqFixTrig (const float* v) noexcept { setModFreqFixTrig (0, *v); }
    void setOSC1ModFreqFixVal (const float* v) noexcept { setModFreqFixVal (0, *v); }
    void setOSC1AmpEnvAttack (const float* v) noexcept { setAmpEnvAttack (0, *v); }
    void setOSC1AmpEnvDecay (const float* v) noexcept { setAmpEnvDecay (0, *v); }
    void setOSC1AmpEnvSustain (const float* v) noexcept { setAmpEnvSustain (0, *v); }
    void setOSC1AmpEnvRelease (const float* v) noexcept { setAmpEnvRelease (0, *v); }
    void setOSC1AmpEnvRepeat (const float* v) noexcept { setAmpEnvRepeat (0, *v); }
    void setOSC1AmpEnvScale (const float* v) noexcept { setAmpEnvScale (0, *v); }
    void setOSC1CarrierFeedback (const float* v) noexcept { setCarrierFeedback (0, *v); }
    void setOSC1CarrierFeedbackEnvAmt (const float* v) noexcept { setCarrierFeedbackEnvAmt (0, *v); }
    void setOSC1ModEnvAttack (const float* v) noexcept { setModEnvAttack (0, *v); }
    void setOSC1ModEnvDecay (const float* v) noexcept { setModEnvDecay (0, *v); }
    void setOSC1ModEnvSustain (const float* v) noexcept { setModEnvSustain (0, *v); }
    void setOSC1ModEnvRelease (const float* v) noexcept { setModEnvRelease (0, *v); }
    void setOSC1ModEnvRepeat (const float* v) noexcept { setModEnvRepeat (0, *v); }
    void setOSC1ModEnvScale (const float* v) noexcept { setModEnvScale (0, *v); }
    void setOSC1ModIndex (const float* v) noexcept { setModIndex (0, *v); }
    void setOSC1ModIndexEnvAmt (const float* v) noexcept { setModIndexEnvAmt (0, *v); }
    void setOSC1ModIndexWahAmt (const float* v) noexcept { setModIndexWahAmt (0, *v); }
    void setOSC1ModFeedback (const float* v) noexcept { setModFeedback (0, *v); }
    void setOSC1ModFeedbackEnvAmt (const float* v) noexcept { setModFeedbackEnvAmt (0, *v); }
    void setOSC1Volume (const float* v) noexcept { setVolume (0, *v); }
    void setOSC1VibratoAmt (const float* v) noexcept { setVibratoAmt (0, *v); }
    void setOSC1TremoloAmt (const float* v) noexcept { setTremoloAmt (0, *v); }
    void setOSC1Limit (const float* v) noexcept { setLimit (0, *v); }
    void setOSC1Pan (const float* v) noexcept { setPan (0, *v); }
    void setOSC1PanLFO (const float* v) noexcept { setPanLfo (0, *v); }
    void setOSC2CarrierFrequency (const float* v) noexcept { setCarrierFrequency (1, *v); }
    void setOSC2ModFrequency (const float* v) noexcept { setModFrequency (1, *v); }
    void setOSC2ModFreqFixTrig (const float* v) noexcept { setModFreqFixTrig (1, *v); }
    void setOSC2ModFreqFixVal (const float* v) noexcept { setModFreqFixVal (1, *v); }
    void setOSC2AmpEnvAttack (const float* v) noexcept { setAmpEnvAttack (1, *v); }
    void setOSC2AmpEnvDecay (const float* v) noexcept { setAmpEnvDecay (1, *v); }
    void setOSC2AmpEnvSustain (const float* v) noexcept { setAmpEnvSustain (1, *v); }
    void setOSC2AmpEnvRelease (const float* v) noexcept { setAmpEnvRelease (1, *v); }
    void setOSC2AmpEnvRepeat (const float* v) noexcept { setAmpEnvRepeat (1, *v); }
    void setOSC2AmpEnvScale (const float* v) noexcept { setAmpEnvScale (1, *v); }
    void setOSC2CarrierFeedback (const float* v) noexcept { setCarrierFeedback (1, *v); }
    void setOSC2CarrierFeedbackEnvAmt (const float* v) noexcept { setCarrierFeedbackEnvAmt (1, *v); }
    void setOSC2ModEnvAttack (const float* v) noexcept { setModEnvAttack (1, *v); }
    void setOSC2ModEnvDecay (const float* v) noexcept { setModEnvDecay (1, *v); }
    void setOSC2ModEnvSustain (const float* v) noexcept { setModEnvSustain (1, *v); }
    void setOSC2ModEnvRelease (const float* v) noexcept { setModEnvRelease (1, *v); }
    void setOSC2ModEnvRepeat (const float* v) noexcept { setModEnvRepeat (1, *v); }
    void setOSC2ModEnvScale (const float* v) noexcept { setModEnvScale (1, *v); }
    void setOSC2ModIndex (const float* v) noexcept { setModIndex (1, *v); }
    void setOSC2ModIndexEnvAmt (const float* v) noexcept { setModIndexEnvAmt (1, *v); }
    void setOSC2ModIndexWahAmt (const float* v) noexcept { setModIndexWahAmt (1, *v); }
    void setOSC2ModFeedback (const float* v) noexcept { setModFeedback (1, *v); }
    void setOSC2ModFeedbackEnvAmt (const float* v) noexcept { setModFeedbackEnvAmt (1, *v); }
    void setOSC2Volume (const float* v) noexcept { setVolume (1, *v); }
    void setOSC2VibratoAmt (const float* v) noexcept { setVibratoAmt (1, *v); }
    void setOSC2TremoloAmt (const float* v) noexcept { setTremoloAmt (1, *v); }
    void setOSC2Limit (const float* v) noexcept { setLimit (1, *v); }
    void setOSC2Pan (const float* v) noexcept { setPan (1, *v); }
    void setOSC2PanLFO (const float* v) noexcept { setPanLfo (1, *v); }
    void setPitchEnvStart (const float* v) noexcept;
    void setPitchEnvEnd (const float* v) noexcept;
    void setPitchEnvTime (const float* v) noexcept;
    void setEnvTrigger (const float* v) noexcept;
    void setOffsetSamples (const float* v) noexcept;
    void setOscMix (const float* v) noexcept;
    void setCrossmod (const float* v) noexcept;
    void setLfoWave (const float* v) noexcept;
    void setLfoRate (const float* v) noexcept;
    void setLfoIntro (const float* v) noexcept;
    void setLfoSmooth (const float* v) noexcept;
    void setLfoSampleHold (const float* v) noexcept;
    void setLfoNoise (const float* v) noexcept;
    void sustain (const float* v) noexcept;
    void setLfoSync (const float* v) noexcept;
    void setLfoSyncRate (const float* v) noexcept;

    /** Everything render advances, kept together so a block runs on a local copy. */
    struct VoiceState
    {
        qm7::Oscillator osc[2];
        qm7::Lfo lfo;
        qm7::PitchEnvelope pitch;
        qm7::Glide glides[4]; // osc1 carrier, osc1 modulator, osc2 carrier, osc2 modulator
        int32_t glideLength = 0;
        bool glidesArrived = false; // every glide sits on its target: skip them until a restart
        float mixS = 0.0f, oneMinusMixS = 0.0f;
        bool idle = true;
        bool startPending = false;
        int32_t startCountdown = -1;
        int32_t gate = 0;
        bool sustainPedal = false;
        float fastReleaseRate = 1.0f / (0.01f * 44100.0f);
    };

    /** Read-only views for tests and tools. */
    const VoiceState& getState() const noexcept { return state; }
    double getPhaseIncrementPerHertz() const noexcept { return phaseIncrementPerHertz; }
    /** Restarts the LFO's noise generator at a fixed seed (tests, benchmarks). */
    void seedNoise (uint32_t value) noexcept
    {
        renderWaitingChunk();
        state.lfo.random.seed (value);
    }

    /** While a batch is set, a block whose last chunk is settled leaves that chunk's
        operators and outputs to the batch instead of rendering them: the caller must
        render the batch before anything reads this voice's signal outlets. A message,
        tempo or sample rate reaching the voice first renders a waiting chunk, so the
        chunk runs on the state it was taken with. Null renders every chunk at once.
        Audio thread. */
    void deferSettledChunksTo (Qm7SettledBatch* batch) noexcept { deferTo = batch; }

    /** True while a render would only write silence and change nothing: the voice
        is idle, no chunk waits and no tempo waits to be applied. Audio thread. */
    bool rendersOnlySilence() const noexcept
    {
        return state.idle && ! waiting.pending && pendingTempo.load (std::memory_order_relaxed) == 0;
    }

    /** Renders the chunk left to a batch, if it still waits. Audio thread. */
    void renderWaitingChunk() noexcept
    {
        if (waiting.pending)
            renderWaitingChunkNow();
    }

    using Setter = void (qm7voice::*) (const float*) noexcept;

private:

    // shared bodies of the oscillator 1 and oscillator 2 setters
    void setCarrierFrequency (int osc, float x) noexcept;
    void setModFrequency (int osc, float x) noexcept;
    void setModFreqFixTrig (int osc, float x) noexcept { state.osc[osc].modFreqFixTrig = x; }
    void setModFreqFixVal (int osc, float x) noexcept { state.osc[osc].modFreqFixVal = x; }
    void setAmpEnvAttack (int osc, float x) noexcept;
    void setAmpEnvDecay (int osc, float x) noexcept;
    void setAmpEnvSustain (int osc, float x) noexcept;
    void setAmpEnvRelease (int osc, float x) noexcept;
    void setAmpEnvRepeat (int osc, float x) noexcept;
    void setAmpEnvScale (int osc, float x) noexcept;
    void setCarrierFeedback (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].carrierFeedback, x); }
    void setCarrierFeedbackEnvAmt (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].carrierFeedbackEnvAmt, x); }
    void setModEnvAttack (int osc, float x) noexcept;
    void setModEnvDecay (int osc, float x) noexcept;
    void setModEnvSustain (int osc, float x) noexcept;
    void setModEnvRelease (int osc, float x) noexcept;
    void setModEnvRepeat (int osc, float x) noexcept;
    void setModEnvScale (int osc, float x) noexcept;
    void setModIndex (int osc, float x) noexcept
    {
        setSmoothed (osc, state.osc[osc].modIndex, x);
        state.osc[osc].limitStale = true;
    }

    void setModIndexEnvAmt (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].modIndexEnvAmt, x); }
    void setModIndexWahAmt (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].modIndexWahAmt, x); }
    void setModFeedback (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].modFeedback, x); }
    void setModFeedbackEnvAmt (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].modFeedbackEnvAmt, x); }
    void setVolume (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].volume, x); }
    void setVibratoAmt (int osc, float x) noexcept { state.osc[osc].vibratoAmt = x; }
    void setTremoloAmt (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].tremoloAmt, x); }
    void setLimit (int osc, float x) noexcept
    {
        state.osc[osc].limit = x;
        state.osc[osc].limitStale = true;
    }

    void setPan (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].pan, x); }
    void setPanLfo (int osc, float x) noexcept { setSmoothed (osc, state.osc[osc].panLfo, x); }

    void setSmoothed (int osc, float& setting, float x) noexcept
    {
        setting = x;
        state.osc[osc].smoothersSettled = false;
    }

    // rate formulas, shared by the setters and the sample-rate change
    void updateAmpEnvRates (int osc) noexcept;
    void updateAmpEnvRelease (int osc) noexcept;
    void updateAmpEnvRepeat (int osc) noexcept;
    void updateModEnvRates (int osc) noexcept;
    void updateModEnvRelease (int osc) noexcept;
    void updateModEnvRepeat (int osc) noexcept;
    void restartGlides() noexcept;
    void updateLfoIncrement() noexcept;
    void updateLfoIntro() noexcept;
    void updateLfoPeriod() noexcept;

    void release() noexcept;
    void applyTempo (int32_t bpm) noexcept;

    friend class Qm7SettledBatch;

    /** A block or settled chunk left to a batch: which loop renders it, a settled
        chunk's fixed frames and gains, and where its outputs go. */
    struct WaitingChunk
    {
        qm7settled::FixedChunk chunk; // a busy block's has no fixed frames or gains
        int32_t length;
        qm7settled::Loop loop;
        bool pending = false;
        double mixGoal; // a busy block's oscillator mix target
    };

    void renderWaitingChunkNow() noexcept;
    /** The block's samples, chunk by chunk on the path each chunk's start picks, then
        the silence test. */
    void renderActive (int n, float* left, float* right, float* osc1Out, float* osc2Out, double crossAmount,
                       double mixGoal, const float* lfoWave) noexcept;

    /** Where a chunk's samples go. */
    struct Outputs
    {
        float* left;
        float* right;
        float* osc1;
        float* osc2;
    };

    /** What holds at a chunk's start: an oscillator whose controls hold has its frame
        worked out once; the mix on its fixed point; the gains the same every sample
        (both oscillators and the mix hold, no tremolo). lfoValue is the LFO's value there. */
    struct ChunkStart
    {
        bool hold1, hold2, mixHolds, gainsHold;
        float lfoValue;
        qm7::OperatorFrame frame1, frame2;
    };

    /** Works out what holds at the chunk's start (and 1 - mix where the mix holds). */
    ChunkStart startChunk (double mixGoal) noexcept;
    /** A chunk whose gains hold: a settled loop on its fixed frames, or, the block's
        last chunk, left to the batch. */
    void renderSettledChunk (const ChunkStart& start, const Outputs& out, int length, bool lastOfBlock,
                             double crossAmount, const float* lfoWave) noexcept;
    /** Whether a busy chunk's frames follow from each sample's steps alone, and the
        level is above the reference. */
    bool rendersAlone (const ChunkStart& start) const noexcept;
    /** Such a chunk with its frames and gains worked out sixteen samples at a time. */
    void renderAloneChunk (const ChunkStart& start, const Outputs& out, int length, double crossAmount,
                           double mixGoal, const float* lfoWave) noexcept;
    /** What the alone chunk's render takes of such a chunk. */
    qm7lanes::Alone aloneChunk (const ChunkStart& start, const Outputs& out, int length, double crossAmount,
                                double mixGoal, const float* lfoWave) noexcept;
    /** Waiting busy blocks (1..8) of one length rendered chunk by chunk as each
        voice's renderActive would, the alone chunks of every voice together
        (qm7lanes::renderTogetherPlain): one voice's operators fill the waits of
        another's. Below AVX-512. */
    static void renderBusyTogether (qm7voice* const* busy, int group) noexcept;
    /** One sample's voice-level steps: mix, note start, pitch envelope, LFO, glides.
        Returns whether the glides moved. */
    bool stepVoiceControls (bool mixHolds, double mixGoal, const float* lfoWave) noexcept;
    /** The voice's own loop, the reference every other path matches bit for bit. */
    void renderReferenceChunk (const ChunkStart& start, const Outputs& out, int length, double crossAmount,
                               double mixGoal, const float* lfoWave) noexcept;
    /** Whether this block goes to the batch's lanes: no note start or glide waits, and
        something moves (else the settled loops take it). */
    bool rendersInLanes (double mixGoal) const noexcept;
    /** What the lanes take of a waiting busy block. */
    qm7lanes::Block laneBlock() noexcept;
    /** The silence test that ends every block: idle, and "reset trig", once both
        amplitude envelopes have finished. */
    void endBlock() noexcept;

    VoiceState state;
    const Qm7VoiceTables& tables;
    const float* lfoTable = nullptr;

    double phaseIncrementPerHertz = (float) qm7::tableLength / 44100.0f;
    float glideTimeMs = 0.0f, glideSeconds = 0.0f;
    std::atomic<float> crossmod { 0.0f };
    std::atomic<float> mixTarget { 0.0f };
    std::atomic<int32_t> pendingTempo { 0 }; // 0: none waiting
    Qm7SettledBatch* deferTo = nullptr;
    WaitingChunk waiting {};

    // Last member, so destroyed first: queued setters stop before the state goes.
    SimpleLife life;
};
