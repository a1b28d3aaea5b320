#pragma once

#include "engine/SimpleObject.h"
#include "engine/VectorPaths.h"
#include "engine/ZeroedFloats.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

/** One modulated, damped feedback comb of the reverb's early reflections.

    The read position trails the write index by the delay and is moved by a
    slow sine; the delay is read with cubic interpolation. The modulation is
    kept so that the read position always stays behind the write index (and
    within the buffer), whatever the delay, depth and rate. */
class rvb_comb final
{
public:
    /** A comb with a line of its own. */
    rvb_comb();
    /** A comb whose line is storage: bufferSize floats, which must hold zeros and
        outlive the comb (a bank's lines, at bankStride). */
    explicit rvb_comb (float* storage) noexcept;
    rvb_comb (const rvb_comb&) = delete; // the line may be the comb's own
    rvb_comb& operator= (const rvb_comb&) = delete;

    /** Zeroes the delay line. Message thread, before rendering. */
    void clear() noexcept;

    /** Sets the delay in samples (0..65535) and restarts the read position behind the write index. */
    void setDelay (float samples) noexcept;

    /** Sets the modulation rate in Hz, converted with the fixed rate 44100. */
    void setRate (float hz) noexcept;

    /** Renders n samples (n <= 4096); in and out must not overlap. Audio thread. */
    void process (const float* in, float* out, int n) noexcept;

    /** Renders two combs at once, each exactly as its own process would (same
        operations in the same order, so the same bits), two lanes wide where the
        target has SSE2. The combs must be distinct; no buffer may overlap another. */
    static void processPair (rvb_comb& a, rvb_comb& b, const float* inA, const float* inB, float* outA,
                             float* outB, int n) noexcept;

    /** Up to groupSize distinct combs at once, each exactly as its own process (or
        skipSilence) would, their steps side by side in SSE2 lanes where the target
        has them; in[c] and out[c] are comb c's blocks, and no buffer may overlap
        another. */
    static constexpr int groupSize = 4;
    static void processGroup (rvb_comb* const* group, const float* const* in, float* const* out, int count,
                              int n) noexcept;
    static void skipSilenceGroup (rvb_comb* const* group, int count, int n) noexcept;

    /** The bank of ten combs of the reverb: 0..4 render the left block, 5..9 the
        right one. */
    static constexpr int bankSize = 10;
    static constexpr int bankSide = 5;

    /** True when the level in force (engine/VectorPaths.h, read at each call) has the
        lanes renderBankWide runs on; false in a build without the wide loops. */
    static bool wideBankSupported() noexcept;

    /** Where a bank keeps its lines: comb c's is c * bankStride floats after
        comb 0's (the padding keeps the combs' same positions apart in the cache). */
    static constexpr int bankStride = 65536 + 80;

    /** The serial end of the reverb's input conditioning (its DC blocker),
        which renderBankWide runs alongside the combs' read positions so that
        its latency hides behind them. For each sample i and side s (0 left,
        1 right), in sample order:
            state[s] = (float) (drive[2 i + s] + (double) (state[s] * keep))
            dry[s][i] = quantised[s][i] - state[s]
        and the dry blocks are the combs' inputs. */
    struct InputRecurrence
    {
        const double* drive;
        const float* quantised[2];
        float* dry[2];
        float keep;
        float state[2];
    };

    /** Runs input's recurrence and renders the whole bank on its dry blocks,
        each comb exactly as its own process would (the same operations in the
        same order, one comb per lane), and writes the sums of each side's
        outputs (in comb order) into earlyL and earlyR and earlyR + earlyL into
        late. Needs wideBankSupported(); every comb must be distinct and share
        the shared sine table, the lines must lie at bankStride (rvb_comb (float*))
        and every comb must have rendered as many samples. Audio thread. */
#if LUMETRA_WIDE_PATHS
    static void renderBankWide (rvb_comb* bank, InputRecurrence& input, float* earlyL, float* earlyR, float* late,
                                int n) noexcept;
#endif

    /** True when the damping state and the last n samples written into the line
        (n <= 4096) are positive zeros (floor 0) or at most floor in size. Audio thread. */
    bool wroteQuiet (int n, float floor) const noexcept;

    /** Moves count distinct combs (at most bankSize) on by n samples as process
        would on a silent input with lines that hold only zeros: the read positions,
        the modulation and the mix smoothing move exactly as there; the lines are
        left as they are, all zeros, and the states are zero. Audio thread. */
    static void skipSilence (rvb_comb* bank, int count, int n) noexcept;
    /** One comb's skipSilence, the loop the wide one must match. */
    void skipSilence (int n) noexcept;

    float getDelay() const noexcept { return delay; }
    float getModIncrement() const noexcept { return modIncrement; }
    /** How far the read position trails the write index, in samples (0..65536). */
    double lagBehindWrite() const noexcept;

    static constexpr int bufferSize = 65536;

    float damping = 0.5f;
    float dampingComplement = 0.5f;
    float feedback = 0.2f;
    float mixTarget = 0.0f;
    float depth = 0.0f;

private:
    /** What a block's samples share: the smoothed mixes and the modulation's bounds. */
    struct BlockSetup
    {
        float mix, dry;
        double depth, ahead, behind;
    };

    /** skipSilence for up to 16 combs sharing one sine table, one comb per lane. */
#if LUMETRA_WIDE_PATHS
    static void skipSilenceWide (rvb_comb* bank, int count, int n) noexcept;
#endif

    /** Moves the mix smoothing one block on and works out the modulation's bounds. */
    BlockSetup startBlock() noexcept;
    /** process after its startBlock. */
    void processWith (const BlockSetup& setup, const float* in, float* out, int n) noexcept;

    /** processGroup's steps, a chunk of at most chunkLength samples at a time: the
        read positions (recorded as each sample's tap index and fraction, comb c's
        sample j at c * n + j), then the reads and the lines. */
    static constexpr int chunkLength = 64;
    template <bool record>
    static void movePositions (rvb_comb* const* group, const BlockSetup* setups, int count, int n, int* taps,
                               double* fractions) noexcept;
    static void processChunk (rvb_comb* const* group, const BlockSetup* setups, const float* const* in,
                              float* const* out, int count, int done, int n) noexcept;

    ZeroedFloats buffer; // the line, unless placed elsewhere
    float* line = nullptr;
    const float* sine = nullptr;
    float state = 0.0f;
    double readPosition = 0.0;
    int64_t writeIndex = 0;
    float smoothedMix = 0.0f;
    float smoothedComplement = 0.0f;
    float modIncrement = 0.0f;
    double swingScale = 0.0; // |sin (pi * modIncrement)|: the modulation's swing is depth / swingScale
    float modPhase = 0.0f;
    float delay = 0.0f;
    double displacement = 0.0;
    static constexpr double conversionRate = 44100.0;
};

/** One damped allpass of the reverb's late chain (the "fuse"). */
class ReverbAllpass final
{
public:
    ReverbAllpass();

    void clear() noexcept;
    /** Sets the length (1..65535); the read index moves only when the length changes. */
    void setLength (int samples) noexcept;
    /** Processes n samples in place. Audio thread. */
    void process (float* io, int n) noexcept;

    int getLength() const noexcept { return length; }

    /** True when the damping state and the last n samples written into the buffer
        (n <= 4096) are positive zeros (floor 0) or at most floor in size. Audio thread. */
    bool wroteQuiet (int n, float floor) const noexcept;

    /** Moves both indices on by n samples as process would, for a silent input and
        a buffer of zeros, which stays as it is; the state is zero. Audio thread. */
    void skipSilence (int n) noexcept;

    /** Processes n samples in place through units [0, count), exactly as each
        unit's process in turn would, when every unit's read index trails its
        write index by at least n (checked; returns false and does nothing
        otherwise). Then no unit reads within the block what it writes there, so
        the chain's outputs are computed for the block first and the units'
        damping recurrences run side by side afterwards. scratch holds count * n
        floats. Audio thread. */
    template <int count>
    static bool processChain (ReverbAllpass* units, float* io, int n, float* scratch) noexcept;

    static constexpr int bufferSize = 65536;

    float damping = 0.0f;
    float dampingComplement = 0.0f;
    float gain = 0.0f;

private:
    ZeroedFloats buffer;
    float readIndex = 0.0f;
    float writeIndex = 1.0f;
    int length = 1;
    float state = 0.0f;
};

/** "reverb": stereo reverb. Each block conditions both inputs (4096-step
    quantisation and a DC blocker), runs each side through five modulated combs,
    feeds the sum of all ten through six damped allpasses, and mixes the dry
    signal with an early/late blend of the wet signal, with a smoothed wet amount
    and a 500-sample fade of the wet path.

    Delay memory is allocated at construction and cleared by activate; render
    allocates nothing and never writes into its input blocks. Parameters are
    plain floats written on the sender's thread. */
class freereverb final : public SimpleObject
{
public:
    freereverb (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;
    void activate() override;
    void setSampleRate (float rate) override;

    static constexpr int numCombs = 10;
    static constexpr int numAllpasses = 6;
    static constexpr int fadeLength = 500;
    static constexpr int32_t quantisationSteps = 4096;

private:
    ZeroedFloats combLines; // the combs' lines, at the bank's stride: made first, the combs live on them

public:
    rvb_comb combs[numCombs];
    ReverbAllpass allpasses[numAllpasses];

    /** Tests only: when true, render runs the reference loops (combs in pairs, one
        allpass after another, the output stage sample by sample) that every
        faster path must match bit for bit. */
    bool reference = false;
    /** True when render runs the ten combs side by side: not the reference, and the
        level in force has the lanes (read when render runs, as every wide loop does). */
    bool rendersWideBank() const noexcept { return ! reference && rvb_comb::wideBankSupported(); }

    /** True while the reverb sleeps: both inputs silent (positive zeros) and every
        sample written into the lines, every filter state and the input memory at
        most sleepFloor in size for a whole line's length, so that every line holds
        no more. A sleeping render then only moves the positions, the modulation and
        the smoothing on, sets the filter states to zero and writes silence; the
        first block with a sample that is not zero wakes it. With a floor of 0 the
        lines hold positive zeros only and every sample, asleep or after waking, has
        the bits of the full render; above 0 what the lines still held stays there,
        frozen, at most the floor in size. Audio thread. */
    bool isAsleep() const noexcept { return asleep; }

    /** The size below which the tail counts as gone: -120 dBFS. A test may set 0,
        for exact zeros only. Set before rendering. */
    float sleepFloor = 1.0e-6f;

    float fuseSize = 0.0f;
    float earlyTime = 0.0f;
    float lateWeight = 0.5f;
    float wetTarget = 0.0f;
    float smoothedWet = 0.0f;
    int fadeCounter = 0;
    float fadeGain = 0.0f;
    bool fadingOut = false;
    float dcCoefficient = 0.0f;
    float dcComplement = 0.0f;

private:
    static_assert (numCombs == rvb_comb::bankSize && numCombs == 2 * rvb_comb::bankSide);

    void updateCombDelays() noexcept;
    void updateAllpassLengths() noexcept;
    void renderAwake (const float* inL, const float* inR, int n) noexcept;
    /** A sleeping block: what the full render of silence moves, and silent outputs. */
    void renderAsleep (const float* inL, const float* inR, int n) noexcept;
    /** After a full block: counts the samples for which everything held zeros. */
    void noteQuiet (bool silentInput, int n) noexcept;
    float* combLine (int k) const noexcept { return combLines.get() + (size_t) k * (size_t) rvb_comb::bankStride; }

    float dcState[2] = { 0.0f, 0.0f };
    float previousInput[2] = { 0.0f, 0.0f };
    ZeroedFloats blocks; // dry L/R, ten comb outputs, early L/R, late, the late chain's scratch
    ZeroedDoubles inputDrive; // the DC blocker's input terms, left and right interleaved, for the wide bank
    std::atomic<bool> linesWritten { false }; // set by the first render
    // Audio thread: consecutive samples in which every written sample and state was
    // zero; once it covers a whole line, every line holds only zeros.
    int64_t quietSamples = 0;
    bool asleep = false;
};
