/*
 * Makes, shares, adds and measures blocks of audio samples for a graph whose objects are linked by
 * inlet and outlet pointers. Control values arrive through floatvalue and stringvalue and are kept
 * in members, which render reads when it works through a block. The splitter computes no samples
 * but rewires buffer pointers, while the joiner and the meter write into their own outlets. The
 * joiner's sum can be built in two stages: addInletsAhead accumulates leading inlets in partial,
 * and the next render continues from there and resets the count. The meter carries its ring,
 * running sum and write position from one block to the next.
 */
#include "objects/signal/SimpleSignalRouting.h"

#include "engine/VectorPaths.h"

#include "engine/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#if LUMETRA_WIDE_PATHS
#include <immintrin.h>
#endif

namespace
{
/** 2, or 2 + trunc (a - 2) for an "arg1" above 2. */
int portCount (float a)
{
    // Negated so that NaN, which fails every comparison, also gives 2.
    if (! (a > 2.0f))
        return 2;

    // Far more ports than any patch could wire would only exhaust memory.
    constexpr float most = 4096.0f;
    // The limit is tested on the float, before the cast, because converting an out-of-range float
    // to int is undefined. The fraction is dropped: 5.7 gives 2 + 3 = 5, and 10000 gives 2 + 4094
    // = 4096.
    return 2 + (int) (a < most ? a - 2.0f : most - 2.0f);
}
} // namespace

//==============================================================================
SimpleSigTilde::SimpleSigTilde (int argc, const std::string* argv)
    : SimpleObject ("sig~", 1, 1, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "float input");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
    setDescription ("convert numbers to audio signals");
    setCategories ("Audio, Math");
    value = getFloatAttribute ("arg1");
}

void SimpleSigTilde::floatvalue (int, const float* v)
{
    value = *v;
}

void SimpleSigTilde::stringvalue (int, const char* text)
{
    // atof gives 0 when the text does not start with a number, so such text silences the signal.
    value = text != nullptr ? (float) std::atof (text) : 0.0f;
}

void SimpleSigTilde::render (int n) noexcept
{
    // Read once, so the whole block holds a single value.
    const float v = value;
    float* out = outlets[0]->buffer;

    for (int i = 0; i < n; ++i)
        out[i] = v;
}

//==============================================================================
SimpleSplitTilde::SimpleSplitTilde (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("split~");
    setDescription ("split an audio signal (arg1 - number of outlets)");

    const int count = portCount (getFloatAttribute ("arg1"));

    addInlet ("", CONTYPE_SIGNAL);

    for (int k = 0; k < count; ++k)
    {
        addOutlet ("", CONTYPE_SIGNAL);
        outlets.back()->externalBuffer = true;
    }
}

void SimpleSplitTilde::render (int) noexcept
{
    float* block = inlets[0]->buffer;

    // Outlet 0 stands for all of them, since the loop below gives every outlet the same block. In
    // the steady state a render costs this one comparison.
    if (outlets[0]->buffer == block)
        return;

    // Re-point exactly as the renderer does when an outlet's block changes.
    for (auto* outlet : outlets)
    {
        outlet->buffer = block;

        if (auto* t = outlet->targetInlet)
        {
            // A target that has a source is bound to this outlet. One without a source is taken
            // back only if it still names this outlet, and any other target is left alone.
            if (t->source != nullptr)
            {
                t->sourceOutlet = outlet;
                t->connectedType = CONTYPE_SIGNAL;
                t->buffer = block;
            }
            else if (t->sourceOutlet == outlet)
            {
                t->source = this;
                t->buffer = block;
            }
        }
    }

    // Reached only after pointers have changed, so unchanged blocks do not report a new graph.
    SimpleObject::graphChanged();
}

//==============================================================================
SimpleJoinTilde::SimpleJoinTilde (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("join~");

    const int count = portCount (getFloatAttribute ("arg1"));

    for (int k = 0; k < count; ++k)
        addInlet ("", CONTYPE_SIGNAL);

    addOutlet ("", CONTYPE_SIGNAL);
    // Sized here so that render can fill it without allocating.
    sources.assign (inlets.size(), nullptr);
    partial.reset (new float[(size_t) kMaxBlockSize]);
}

namespace
{
#if LUMETRA_WIDE_PATHS
/** sumBlocks below, sixteen samples to an AVX-512 register, four registers at a time:
    each lane adds the same blocks in the same order. Audio thread. */
LUMETRA_WIDE_TARGET int sumBlocksWide (float* out, const float* start, const float* const* blocks,
                                                        size_t count, int n) noexcept
{
    // Counts the samples finished. The return value is a multiple of 16, and the caller goes on
    // from there: for n = 100 this covers 64 + 16 + 16 = 96 samples and leaves 4.
    int i = 0;

    for (; i + 64 <= n; i += 64)
    {
        __m512 a = _mm512_setzero_ps(), b = a, c = a, d = a;

        if (start != nullptr)
        {
            // All reads of a group come before its stores, which is what lets out and start be the
            // same memory.
            a = _mm512_loadu_ps (start + i);
            b = _mm512_loadu_ps (start + i + 16);
            c = _mm512_loadu_ps (start + i + 32);
            d = _mm512_loadu_ps (start + i + 48);
        }

        for (size_t k = 0; k < count; ++k)
        {
            if (const float* in = blocks[k]; in != nullptr)
            {
                a = _mm512_add_ps (a, _mm512_loadu_ps (in + i));
                b = _mm512_add_ps (b, _mm512_loadu_ps (in + i + 16));
                c = _mm512_add_ps (c, _mm512_loadu_ps (in + i + 32));
                d = _mm512_add_ps (d, _mm512_loadu_ps (in + i + 48));
            }
        }

        _mm512_storeu_ps (out + i, a);
        _mm512_storeu_ps (out + i + 16, b);
        _mm512_storeu_ps (out + i + 32, c);
        _mm512_storeu_ps (out + i + 48, d);
    }

    for (; i + 16 <= n; i += 16)
    {
        __m512 a = start != nullptr ? _mm512_loadu_ps (start + i) : _mm512_setzero_ps();

        for (size_t k = 0; k < count; ++k)
            if (const float* in = blocks[k]; in != nullptr)
                a = _mm512_add_ps (a, _mm512_loadu_ps (in + i));

        _mm512_storeu_ps (out + i, a);
    }

    return i;
}

#endif

/** out = start (zeros when null) + blocks[0] + blocks[1] + ..., added in that order
    sample by sample, which fixes the rounding; null blocks are skipped. out may be start. */
void sumBlocks (float* out, const float* start, const float* const* blocks, size_t count, int n) noexcept
{
    int i = 0;

#if LUMETRA_WIDE_PATHS
    if (lumetra::vectorPaths::avx512())
        i = sumBlocksWide (out, start, blocks, count, n);
#endif

#if defined(__SSE2__)
    // Sixteen samples at a time stay in registers through all blocks.
    for (; i + 16 <= n; i += 16)
    {
        __m128 a = _mm_setzero_ps(), b = a, c = a, d = a;

        if (start != nullptr)
        {
            a = _mm_loadu_ps (start + i);
            b = _mm_loadu_ps (start + i + 4);
            c = _mm_loadu_ps (start + i + 8);
            d = _mm_loadu_ps (start + i + 12);
        }

        for (size_t k = 0; k < count; ++k)
        {
            if (const float* in = blocks[k]; in != nullptr)
            {
                a = _mm_add_ps (a, _mm_loadu_ps (in + i));
                b = _mm_add_ps (b, _mm_loadu_ps (in + i + 4));
                c = _mm_add_ps (c, _mm_loadu_ps (in + i + 8));
                d = _mm_add_ps (d, _mm_loadu_ps (in + i + 12));
            }
        }

        _mm_storeu_ps (out + i, a);
        _mm_storeu_ps (out + i + 4, b);
        _mm_storeu_ps (out + i + 8, c);
        _mm_storeu_ps (out + i + 12, d);
    }
#endif

    // Takes the samples left over from the vector loops, or all of them where neither is compiled
    // in. The order of additions matches, so a sample's position in the block does not affect its
    // rounding.
    for (; i < n; ++i)
    {
        float sum = start != nullptr ? start[i] : 0.0f;

        for (size_t k = 0; k < count; ++k)
            if (const float* in = blocks[k]; in != nullptr)
                sum += in[i];

        out[i] = sum;
    }
}
} // namespace

void SimpleJoinTilde::addInletsAhead (const float* const* blocks, size_t first, size_t last, int n) noexcept
{
    // A run must start at inlet 0, which begins a new sum, or exactly where the last one ended.
    // After 0 to 4, a run from 4 is added, but one from 6 is ignored, as it would leave out two
    // inlets.
    if ((first != 0 && first != summedAhead) || last <= first || last > inlets.size() || n <= 0)
        return;

    float* sum = partial.get();
    // blocks[0] belongs to inlet first, not to inlet 0. The length is capped because partial holds
    // only kMaxBlockSize floats.
    sumBlocks (sum, first > 0 ? sum : nullptr, blocks, last - first, std::min (n, kMaxBlockSize));
    summedAhead = last;
}

void SimpleJoinTilde::render (int n) noexcept
{
    // The inlets before `from` were added ahead this pass; their blocks may serve others by now.
    const size_t from = summedAhead;
    // Cleared before the early return, so that a sum from this pass can never leak into a later
    // one.
    summedAhead = 0;

    if (inlets[0]->buffer == nullptr || n <= 0)
        return;

    float* out = outlets[0]->buffer;
    const size_t count = inlets.size();
    const float** blocks = sources.data();
    const float* start = from > 0 ? partial.get() : nullptr;
    bool readsItself = false;

    for (size_t k = from; k < count; ++k)
    {
        blocks[k] = inlets[k]->buffer;
        readsItself = readsItself || blocks[k] == out;
    }

    // sumBlocks would read the block's old contents here. In place, an inlet holding 1 followed by
    // our own block gives 1, then 1 + 1 = 2.
    if (readsItself)
    {
        // Our own block among the inputs (through "split~", say) is read as the sum so
        // far, as it always was: the sum so far first, then each inlet added in place.
        for (int i = 0; i < n; ++i)
            out[i] = start != nullptr ? start[i] : 0.0f;

        for (size_t k = from; k < count; ++k)
            if (const float* in = blocks[k]; in != nullptr)
                for (int i = 0; i < n; ++i)
                    out[i] += in[i];

        return;
    }

    // If every inlet was added ahead, the count is 0 and this just copies the partial sum to the
    // outlet.
    sumBlocks (out, start, blocks + from, count - from, n);
}

//==============================================================================
SimpleRMSTilde::SimpleRMSTilde (int argc, const std::string* argv)
    : SimpleObject (argc, argv), ring ((size_t) maxWindow, 0.0f)
{
    setTypeName ("rms~");
    setDescription ("root mean square");
    setCategories ("Signal, Math");

    addInlet ("input", CONTYPE_SIGNAL);
    addInlet ("window size (ms)", CONTYPE_FLOAT);
    addOutlet ("output bypass", CONTYPE_SIGNAL);
    addOutlet ("output rms", CONTYPE_SIGNAL);

    updateWindow();
}

void SimpleRMSTilde::updateWindow() noexcept
{
    // Kept in seconds and converted again on each change of rate or length. The default 0.5 s at
    // 48000 Hz would be 24000 samples, so it is held to 16384.
    const float samples = windowSeconds * sampleRate;

    windowSamples = numeric::truncateClamped<int> (samples, 1.0f, (float) maxWindow, 1);

    reciprocal = (float) (1.0 / (double) windowSamples);
}

void SimpleRMSTilde::floatvalue (int inlet, const float* value)
{
    if (inlet != 1)
        return;

    windowSeconds = (float) ((double) *value * 0.001);
    updateWindow();
}

void SimpleRMSTilde::setSampleRate (float rate)
{
    // Comes first because updateWindow computes from sampleRate.
    SimpleObject::setSampleRate (rate);
    updateWindow();
}

void SimpleRMSTilde::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;

    // Without input the ring and the sum stand still, and metering later resumes from them.
    if (in == nullptr || n <= 0)
        return;

    float* bypass = outlets[0]->buffer;
    float* rms = outlets[1]->buffer;
    float* squares = ring.data();
    const int length = windowSamples;
    const float k = reciprocal;
    float sum = runningSum;
    float current = currentRms;
    int w = writeIndex;

    for (int i = 0; i < n; ++i)
    {
        // Read before either outlet is written, so the result also holds if an outlet shares the
        // input's block.
        const float x = in[i];
        const float square = x * x;
        // The slot about to be overwritten holds the oldest square. With a window of 4 full of
        // ones, an input of 3 turns the sum from 4 into 4 - 1 + 9 = 12, and the output is sqrt (12
        // / 4), about 1.73.
        const float old = squares[w];
        squares[w] = square;

        // Rounding can leave the sum slightly below zero; never take its root.
        sum = (sum - old) + square;

        if (sum < 0.0f)
            sum = 0.0f;

        // Divides by the full window even while it is filling. The ring starts as zeros, so a
        // first input of 1 with a window of 4 gives 0.5.
        current = std::sqrt (sum * k);
        bypass[i] = x;
        rms[i] = current;
        // An index left beyond a newly shortened window is still inside the ring, and goes back to
        // 0 here.
        w = (w + 1 < length) ? w + 1 : 0;
    }

    runningSum = sum;
    currentRms = current;
    writeIndex = w;
}
