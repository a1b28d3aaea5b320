/*
 * Element-wise arithmetic on signal blocks. A typical operator takes its left operand from inlet
 * 0's block and its right one from inlet 1's block, or from a number that floatvalue stored when
 * inlet 1 has none. Addition and multiplication also run in batches: their static entry points
 * hand a list of port sets to combineEach, which picks a vector path and leaves the odd samples to
 * the plain loop in combine. Subtraction and power can also work from a block on inlet 1 alone.
 */
#include "objects/signal/SimpleSignalArithmetic.h"

#include "engine/VectorPaths.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#if LUMETRA_WIDE_PATHS
#include <immintrin.h>
#endif

namespace
{
/** Two signal inlets and one signal outlet, all unnamed. */
void setupBinaryPorts (SimpleObject& o)
{
    o.setupInlet (CONTYPE_SIGNAL, 0, "");
    o.setupInlet (CONTYPE_SIGNAL, 1, "");
    o.setupOutlet (CONTYPE_SIGNAL, 0, "");
    o.setCategories ("Signal, Math");
}

/** out[i] = op (x[i], y[i]) when y is a block, else op (x[i], r). Every formula
    is element-wise, so out may alias x or y. */
template <typename Op>
inline void combine (const float* x, const float* y, float r, float* out, int n, Op op) noexcept
{
    // Tested once outside the loops, so neither loop has to choose its operand for each sample.
    if (y != nullptr)
    {
        for (int i = 0; i < n; ++i)
            out[i] = op (x[i], y[i]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            out[i] = op (x[i], r);
    }
}

// One operation at several widths: the argument type picks the overload, so the same op object
// serves the vector groups and the single samples left after them.
struct Add
{
    float operator() (float a, float b) const noexcept { return a + b; }
#if defined(__SSE2__)
    __m128 operator() (__m128 a, __m128 b) const noexcept { return _mm_add_ps (a, b); }
#endif
#if LUMETRA_WIDE_PATHS
    LUMETRA_WIDE_TARGET __attribute__ ((always_inline)) __m512 operator() (__m512 a, __m512 b) const noexcept { return _mm512_add_ps (a, b); }
#endif
};

// Offers the same overloads as Add, which is what lets combineWide and combineEachWide take either
// one.
struct Multiply
{
    float operator() (float a, float b) const noexcept { return a * b; }
#if defined(__SSE2__)
    __m128 operator() (__m128 a, __m128 b) const noexcept { return _mm_mul_ps (a, b); }
#endif
#if LUMETRA_WIDE_PATHS
    LUMETRA_WIDE_TARGET __attribute__ ((always_inline)) __m512 operator() (__m512 a, __m512 b) const noexcept { return _mm512_mul_ps (a, b); }
#endif
};

/** combine for an op that also works on four lanes (Add, Multiply): sixteen samples per
    step, each lane the same single operation as the loop's, so every sample is the same.
    Each step reads its sixteen samples before writing them, so out may alias x or y. */
template <typename Op>
inline void combineWide (const float* x, const float* y, float r, float* out, int n, Op op) noexcept
{
    // Shared by the vector loops and the tail. Without SSE2 it stays 0 and the tail handles the
    // whole block.
    int i = 0;

#if defined(__SSE2__)
    if (y != nullptr)
    {
        // Stops before a group that would run past the block. With n = 70 the groups start at 0,
        // 16, 32 and 48, and i ends at 64, leaving 6 samples.
        for (; i + 16 <= n; i += 16)
        {
            // The four results are held in registers until all are computed. Unaligned loads and
            // stores are used, so the blocks need no particular alignment, and neither does x + i.
            const __m128 a = op (_mm_loadu_ps (x + i), _mm_loadu_ps (y + i));
            const __m128 b = op (_mm_loadu_ps (x + i + 4), _mm_loadu_ps (y + i + 4));
            const __m128 c = op (_mm_loadu_ps (x + i + 8), _mm_loadu_ps (y + i + 8));
            const __m128 d = op (_mm_loadu_ps (x + i + 12), _mm_loadu_ps (y + i + 12));
            _mm_storeu_ps (out + i, a);
            _mm_storeu_ps (out + i + 4, b);
            _mm_storeu_ps (out + i + 8, c);
            _mm_storeu_ps (out + i + 12, d);
        }
    }
    else
    {
        const __m128 right = _mm_set1_ps (r);

        for (; i + 16 <= n; i += 16)
        {
            const __m128 a = op (_mm_loadu_ps (x + i), right);
            const __m128 b = op (_mm_loadu_ps (x + i + 4), right);
            const __m128 c = op (_mm_loadu_ps (x + i + 8), right);
            const __m128 d = op (_mm_loadu_ps (x + i + 12), right);
            _mm_storeu_ps (out + i, a);
            _mm_storeu_ps (out + i + 4, b);
            _mm_storeu_ps (out + i + 8, c);
            _mm_storeu_ps (out + i + 12, d);
        }
    }
#endif

    // A null y must stay null and not be offset, because combine takes null as the sign to use r.
    if (i < n)
        combine (x + i, y != nullptr ? y + i : nullptr, r, out + i, n - i, op);
}

#if LUMETRA_WIDE_PATHS
/** combineEach below, sixteen samples to an AVX-512 register: each lane the same single
    operation, each step reading its samples before writing them. Audio thread. */
template <typename Op>
LUMETRA_WIDE_TARGET void combineEachWide (const SimpleObject::SignalPorts* entries, void* const* states,
                                                           int count, int n, Op op) noexcept
{
    // Each entry finishes its whole block before the next begins, so an entry that reads an
    // earlier entry's output block finds completed samples.
    for (int k = 0; k < count; ++k)
    {
        const auto& e = entries[k];
        const float* x = e.in0;
        const float* y = e.in1;
        float* out = e.out0;
        // The slot is read as a bare float, so states[k] must point at the right operand itself.
        // It is read once, and the value holds for the entire block.
        const float r = *static_cast<const float*> (states[k]);

        // Leaves this entry's output block as it was; it is not cleared.
        if (x == nullptr)
            continue;

        int i = 0;

        if (y != nullptr)
        {
            #pragma GCC unroll 4
            for (; i + 16 <= n; i += 16)
                _mm512_storeu_ps (out + i, op (_mm512_loadu_ps (x + i), _mm512_loadu_ps (y + i)));
        }
        else
        {
            // The stored operand is copied to all sixteen lanes once, ahead of the loop.
            const __m512 right = _mm512_set1_ps (r);

            #pragma GCC unroll 4
            for (; i + 16 <= n; i += 16)
                _mm512_storeu_ps (out + i, op (_mm512_loadu_ps (x + i), right));
        }

        // At most 15 samples remain here, done with the float overload of op.
        if (i < n)
            combine (x + i, y != nullptr ? y + i : nullptr, r, out + i, n - i, op);
    }
}

#endif

/** Each entry as its render does: nothing while inlet 0 has no block, else op of
    its blocks or its stored right operand, which states[k] points to. */
template <typename Op>
inline void combineEach (const SimpleObject::SignalPorts* entries, void* const* states, int count, int n, Op op) noexcept
{
    // Covers both paths below, so neither has to deal with an empty block.
    if (n <= 0)
        return;

#if LUMETRA_WIDE_PATHS
    // Asked at run time: the macro only tells that the wide code was compiled in, not that this
    // processor can execute it.
    if (lumetra::vectorPaths::avx512())
    {
        combineEachWide (entries, states, count, n, op);
        return;
    }
#endif

    for (int k = 0; k < count; ++k)
    {
        const auto& e = entries[k];

        if (e.in0 != nullptr)
            combineWide (e.in0, e.in1, *static_cast<const float*> (states[k]), e.out0, n, op);
    }
}

/** combineEach, with the right operands fetched from the objects. */
template <typename Operator, typename Op>
inline void combineEach (const SimpleObject::SignalPorts* entries, int count, int n, Op op) noexcept
{
    // A fixed array on the stack keeps the audio thread from allocating, whatever the count.
    constexpr int most = 16;
    void* states[most];

    // Passes the list on in runs of up to 16 entries: 40 entries go as 16, 16 and 8.
    for (int first = 0; first < count; first += most)
    {
        const int size = count - first < most ? count - first : most;

        // The cast is unchecked, so every entry's object must be an Operator, and its batchSlot
        // must give the address of its right operand.
        for (int k = 0; k < size; ++k)
            states[k] = static_cast<const Operator*> (entries[first + k].object)->batchSlot();

        // The extra states argument selects the overload above, so this is not a recursive call.
        combineEach (entries + first, states, size, n, op);
    }
}
} // namespace

//==============================================================================
SimplePlusTilde::SimplePlusTilde (int argc, const std::string* argv)
    : SimpleSignalOperator ("+~", 2, argc, argv)
{
    setupBinaryPorts (*this);
    right = getFloatAttribute ("arg1");
}

void SimplePlusTilde::floatvalue (int inlet, const float* value)
{
    // Numbers on inlet 0 are ignored: the left operand can only be a block.
    if (inlet == 1)
        right = *value;
}

void SimplePlusTilde::render (int n) noexcept
{
    const float* x = inlets[0]->buffer;

    // With no left block the output block is left untouched, the same rule combineEach applies to
    // batched entries.
    if (x == nullptr || n <= 0)
        return;

    combineWide (x, inlets[1]->buffer, right, outlets[0]->buffer, n, Add());
}

void SimplePlusTilde::renderTogether (const SignalPorts* entries, int count, int n) noexcept
{
    // The class is named explicitly because combineEach needs it to reach each object's slot; the
    // operation alone does not tell it.
    combineEach<SimplePlusTilde> (entries, count, n, Add());
}

void SimplePlusTilde::renderOnSlots (const SignalPorts* entries, void* const* states, int count, int n) noexcept
{
    combineEach (entries, states, count, n, Add());
}

//==============================================================================
SimpleSubtractTilde::SimpleSubtractTilde (int argc, const std::string* argv)
    : SimpleSignalOperator ("-~", 2, argc, argv)
{
    setupBinaryPorts (*this);
    // Either operand may end up as the stored one, so both start from the same argument. With an
    // argument of 5 and only inlet 1 driven, a sample of 2 gives 5 - 2 = 3.
    left = right = getFloatAttribute ("arg1");
}

void SimpleSubtractTilde::floatvalue (int inlet, const float* value)
{
    // Both inlets accept numbers here, since render can use a stored value on either side, though
    // only while the other side has a block.
    if (inlet == 0)
        left = *value;
    else if (inlet == 1)
        right = *value;
}

void SimpleSubtractTilde::render (int n) noexcept
{
    const float* x = inlets[0]->buffer;
    const float* y = inlets[1]->buffer;
    float* out = outlets[0]->buffer;

    if (n <= 0)
        return;

    // A left block decides the case: the right side is then inlet 1's block or the stored number.
    // With only a right block the stored left number is used, and with neither the output stays
    // untouched.
    if (x != nullptr)
    {
        combine (x, y, right, out, n, [] (float a, float b) noexcept { return a - b; });
    }
    else if (y != nullptr)
    {
        const float l = left;

        for (int i = 0; i < n; ++i)
            out[i] = l - y[i];
    }
}

//==============================================================================
SimpleMultiplyTilde::SimpleMultiplyTilde (int argc, const std::string* argv)
    : SimpleSignalOperator ("*~", 2, argc, argv)
{
    setupBinaryPorts (*this);
    right = getFloatAttribute ("arg1");
}

// Besides storing the factor, this switches the branch feeding inlet 0 on and off. Going from 0 to
// 0.5 reactivates it, 0.5 to 0.25 changes nothing upstream, and 0.25 to 0 deactivates it.
void SimpleMultiplyTilde::floatvalue (int inlet, const float* value)
{
    if (inlet != 1)
        return;

    const float v = *value;

    // A zero gain switches the whole upstream branch off; any other value
    // (NaN included) switches it back on.
    if (right == 0.0f && v != 0.0f)
        inlets[0]->setInactive (false);

    // Stored only after the test above, which needs the previous factor to recognise a change away
    // from 0.
    right = v;

    // Also true for -0, and repeated zeros ask for the same inactive state again.
    if (v == 0.0f)
        inlets[0]->setInactive (true);
}

// Tells whether floatvalue could ever deactivate the given inlet. With a factor of 0.5, the answer
// for inlet 0 is false if inlet 1 is unconnected or fed by a signal, and true if a message outlet
// feeds it. Inlet 1 itself is never switched off.
bool SimpleMultiplyTilde::maySwitchOffInlet (int inlet) const noexcept
{
    // Only a factor of 0 switches inlet 0 off, and a factor reaches inlet 1 only through
    // a connection from a message outlet (connections are made at load).
    const auto* factor = inlets[1];
    return inlet == 0 && (right == 0.0f || (factor->sourceOutlet != nullptr && factor->connectedType != CONTYPE_SIGNAL));
}

void SimpleMultiplyTilde::render (int n) noexcept
{
    const float* x = inlets[0]->buffer;

    if (x == nullptr || n <= 0)
        return;

    // The stored factor is only used while inlet 1 has no block, so a connected signal takes
    // precedence over it.
    combineWide (x, inlets[1]->buffer, right, outlets[0]->buffer, n, Multiply());
}

void SimpleMultiplyTilde::renderTogether (const SignalPorts* entries, int count, int n) noexcept
{
    combineEach<SimpleMultiplyTilde> (entries, count, n, Multiply());
}

void SimpleMultiplyTilde::renderOnSlots (const SignalPorts* entries, void* const* states, int count, int n) noexcept
{
    combineEach (entries, states, count, n, Multiply());
}

//==============================================================================
SimpleDivideTilde::SimpleDivideTilde (int argc, const std::string* argv)
    : SimpleSignalOperator ("/~", 2, argc, argv)
{
    setupBinaryPorts (*this);
    right = getFloatAttribute ("arg1");
}

void SimpleDivideTilde::floatvalue (int inlet, const float* value)
{
    if (inlet == 1)
        right = *value;
}

// Division by 0 or -0 yields 0 instead of infinity or NaN, for a block divisor sample by sample as
// well as for the stored number: 6 / 1.5 gives 4, 6 / 0 gives 0.
void SimpleDivideTilde::render (int n) noexcept
{
    const float* x = inlets[0]->buffer;

    if (x == nullptr || n <= 0)
        return;

    // A NaN divisor compares unequal to 0 and so passes NaN through.
    combine (x, inlets[1]->buffer, right, outlets[0]->buffer, n,
             [] (float a, float d) noexcept { return d != 0.0f ? a / d : 0.0f; });
}

//==============================================================================
SimpleMaxTilde::SimpleMaxTilde (int argc, const std::string* argv)
    : SimpleSignalOperator ("max~", 2, argc, argv)
{
    setupBinaryPorts (*this);
    right = getFloatAttribute ("arg1");
}

void SimpleMaxTilde::floatvalue (int inlet, const float* value)
{
    if (inlet == 1)
        right = *value;
}

// The two sides treat NaN differently, because a comparison with NaN is false and then picks the
// right operand: a NaN on the left yields the right value, a NaN on the right comes through.
void SimpleMaxTilde::render (int n) noexcept
{
    const float* x = inlets[0]->buffer;

    if (x == nullptr || n <= 0)
        return;

    combine (x, inlets[1]->buffer, right, outlets[0]->buffer, n, [] (float a, float b) noexcept { return a > b ? a : b; });
}

//==============================================================================
SimpleMinTilde::SimpleMinTilde (int argc, const std::string* argv)
    : SimpleSignalOperator ("min~", 2, argc, argv)
{
    setupBinaryPorts (*this);
    right = getFloatAttribute ("arg1");
}

void SimpleMinTilde::floatvalue (int inlet, const float* value)
{
    if (inlet == 1)
        right = *value;
}

// Follows the same NaN rule as the maximum: a failed comparison picks the right operand.
void SimpleMinTilde::render (int n) noexcept
{
    const float* x = inlets[0]->buffer;

    if (x == nullptr || n <= 0)
        return;

    combine (x, inlets[1]->buffer, right, outlets[0]->buffer, n, [] (float a, float b) noexcept { return a < b ? a : b; });
}

//==============================================================================
SimpleClipTilde::SimpleClipTilde (int argc, const std::string* argv)
    : SimpleSignalOperator ("clip~", 3, argc, argv)
{
    // Only inlet 0 takes a signal, so this object does its own port setup. The limits arrive as
    // numbers and hold for whole blocks.
    setupInlet (CONTYPE_SIGNAL, 0, "signal in");
    setupInlet (CONTYPE_FLOAT, 1, "lower limit");
    setupInlet (CONTYPE_FLOAT, 2, "upper limit");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
    setDescription ("constrict signal to lie between two bounds");
    setCategories ("Signal, Math, Limiter");
    lower = getFloatAttribute ("arg1");
    upper = getFloatAttribute ("arg2");
}

void SimpleClipTilde::floatvalue (int inlet, const float* value)
{
    if (inlet == 1)
        lower = *value;
    else if (inlet == 2)
        upper = *value;
}

void SimpleClipTilde::render (int n) noexcept
{
    const float* x = inlets[0]->buffer;

    if (x == nullptr || n <= 0)
        return;

    // Copied to locals so that every sample of the block is held to the same limits.
    const float lo = lower;
    const float hi = upper;
    float* out = outlets[0]->buffer;

    // Upper bound applied last, so it wins when the bounds cross; NaN passes.
    for (int i = 0; i < n; ++i)
    {
        // With limits -1 and 1, a sample of 3 passes the lower test as 3 and then becomes 1. With
        // crossed limits 2 and 1, t is at least 2, so the output is 1 for any number.
        const float t = lo > x[i] ? lo : x[i];
        out[i] = hi < t ? hi : t;
    }
}

//==============================================================================
SimplePowTilde::SimplePowTilde (int argc, const std::string* argv)
    : SimpleSignalOperator ("pow~", 2, argc, argv)
{
    setupBinaryPorts (*this);
    // The first argument is the base and the second the exponent, matching the order of the
    // inlets.
    base = getFloatAttribute ("arg1");
    exponent = getFloatAttribute ("arg2");
}

void SimplePowTilde::floatvalue (int inlet, const float* value)
{
    if (inlet == 0)
        base = *value;
    else if (inlet == 1)
        exponent = *value;
}

// Unlike the other operators here, this writes the output block in all four combinations of
// present and absent inputs, with zeros where there is nothing to compute.
void SimplePowTilde::render (int n) noexcept
{
    const float* x = inlets[0]->buffer;
    const float* y = inlets[1]->buffer;
    float* out = outlets[0]->buffer;

    if (n <= 0)
        return;

    // With two blocks the rule about stored zeros does not apply: an exponent sample of 0 gives 1,
    // as std::pow defines it.
    if (x != nullptr && y != nullptr)
    {
        for (int i = 0; i < n; ++i)
            out[i] = std::pow (x[i], y[i]);
    }
    else if (x != nullptr)
    {
        const float e = exponent;

        // A stored exponent of exactly 0 means "not set": silence, not 1.
        if (e != 0.0f)
            for (int i = 0; i < n; ++i)
                out[i] = std::pow (x[i], e);
        else
            for (int i = 0; i < n; ++i)
                out[i] = 0.0f;
    }
    else if (y != nullptr)
    {
        const float b = base;

        // A stored base of 0 gives silence too. Calling std::pow instead would give 1 for an
        // exponent sample of 0 and infinity for a negative one.
        if (b != 0.0f)
            for (int i = 0; i < n; ++i)
                out[i] = std::pow (b, y[i]);
        else
            for (int i = 0; i < n; ++i)
                out[i] = 0.0f;
    }
    else
    {
        // Clears the block, so no samples from earlier use remain in it.
        for (int i = 0; i < n; ++i)
            out[i] = 0.0f;
    }
}
