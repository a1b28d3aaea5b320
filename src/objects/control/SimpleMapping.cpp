/*
 * Implements five small number objects that turn incoming messages into outgoing ones: limiting,
 * range mapping, curve bending, random drawing and counting. A constructor declares the ports and
 * reads the creation arguments into plain fields; activate later refreshes settings whose argument
 * names a patch variable. From then on messages drive the work: floatvalue either stores a number
 * in a field or computes and sends a result from the fields stored so far. Clip and curve
 * recompute on any inlet, while the other three keep their settings inlets silent. Random and
 * count do their work in bang, to which their floatvalue passes triggers.
 */
#include "objects/control/SimpleMapping.h"

#include "objects/control/SimpleArithmetic.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

//==============================================================================
SimpleClip::SimpleClip (int argc, const std::string* argv) : SimpleObject ("clip", 3, 1, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "");
    setupInlet (CONTYPE_FLOAT, 1, "lower");
    setupInlet (CONTYPE_FLOAT, 2, "upper");
    setupOutlet (CONTYPE_FLOAT, 0, "");
    setDescription ("define lower and upper limits of a variable");
    setCategories ("Math");
    readArguments();
}

void SimpleClip::readArguments()
{
    lower = getFloatAttribute ("arg1");
    upper = getFloatAttribute ("arg2");
}

void SimpleClip::activate()
{
    // Only arguments naming a patch variable read differently now; re-reading the
    // others would undo bounds that arrived earlier in the load pass.
    if (argumentNamesVariable (*this, "arg1"))
        lower = getFloatAttribute ("arg1");

    if (argumentNamesVariable (*this, "arg2"))
        upper = getFloatAttribute ("arg2");
}

void SimpleClip::floatvalue (int inlet, const float* v)
{
    // A null pointer stores nothing but still sends, so the last value is limited again with the
    // current bounds. Value 7 with bounds 0 and 10 sends 7; a later 5 on inlet 2 then sends 5
    // without a new value.
    if (v != nullptr)
    {
        if (inlet == 0)
            value = *v;
        else if (inlet == 1)
            lower = *v;
        else if (inlet == 2)
            upper = *v;
    }

    // Comparisons with NaN are false: a NaN value passes, a NaN bound is ignored.
    if (lower > value)
        sendFloat (0, lower);
    else if (upper < value)
        sendFloat (0, upper);
    else
        sendFloat (0, value);
}

//==============================================================================
SimpleRange::SimpleRange (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("range");
    addInlet ("input value", CONTYPE_FLOAT);
    addInlet ("output min", CONTYPE_FLOAT);
    addInlet ("output max", CONTYPE_FLOAT);
    addInlet ("input min (0 by default)", CONTYPE_FLOAT);
    addInlet ("input max (1 by default)", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);
    setDescription ("translate a known input range of numbers to a desired output range eg(0:1 to -2:+2) ");
    setCategories ("Math");
    readArguments();
}

void SimpleRange::readArguments()
{
    outMin = getFloatAttribute ("arg1");
    outMax = getFloatAttribute ("arg2");
    inMin = getFloatAttribute ("arg3");
    inMax = getFloatAttribute ("arg4");

    // Without an input range the input is taken as 0 to 1.
    if (inMin == 0.0f && inMax == 0.0f)
        inMax = 1.0f;
}

void SimpleRange::activate()
{
    // As "clip": only what names a patch variable is read again.
    if (argumentNamesVariable (*this, "arg1"))
        outMin = getFloatAttribute ("arg1");

    if (argumentNamesVariable (*this, "arg2"))
        outMax = getFloatAttribute ("arg2");

    // The two input limits are read as a pair even if just one names a variable, because the
    // 0-to-1 fallback below has to test both. If arg3 names a variable holding 0 and arg4 is 0,
    // inMax becomes 1 again rather than leaving a zero divisor for floatvalue.
    const bool inputRangeNamesVariable = argumentNamesVariable (*this, "arg3") || argumentNamesVariable (*this, "arg4");

    if (inputRangeNamesVariable)
    {
        inMin = getFloatAttribute ("arg3");
        inMax = getFloatAttribute ("arg4");

        if (inMin == 0.0f && inMax == 0.0f)
            inMax = 1.0f;
    }
}

void SimpleRange::floatvalue (int inlet, const float* v)
{
    if (v == nullptr)
        return;

    switch (inlet)
    {
        case 0:
        {
            // h is the position inside the input range, 0 at inMin and 1 at inMax. Mapping 0..1 to
            // -2..2 turns 0.75 into 4 * 0.75 - 2 = 1; an input of 1.5 gives y = 4, which the tests
            // below cut to 2.
            const float h = (*v - inMin) / (inMax - inMin);
            float y = (outMax - outMin) * h + outMin;

            if (outMin > y)
                y = outMin;

            if (outMax < y)
                y = outMax;

            sendFloat (0, y);
            break;
        }

        // The last input is not kept, so a new setting cannot recompute anything here; it takes
        // effect with the next number on inlet 0.
        case 1: outMin = *v; break;
        case 2: outMax = *v; break;
        case 3: inMin = *v; break;
        case 4: inMax = *v; break;
        default: break;
    }
}

//==============================================================================
SimpleCurve::SimpleCurve (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("curve");
    addInlet ("input value", CONTYPE_FLOAT);
    addInlet ("curve coefficient (-1.0 to 1.0)", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);
    setDescription ("apply scaling in 1.0-((x-1.0)/((t*x)-1.0)) for velocity and keyscale");
    setCategories ("Math");
    coefficient = getFloatAttribute ("arg1");
}

void SimpleCurve::activate()
{
    // The argument is the coefficient itself, without the scaling inlet 1 applies.
    if (argumentNamesVariable (*this, "arg1"))
        coefficient = getFloatAttribute ("arg1");
}

void SimpleCurve::floatvalue (int inlet, const float* v)
{
    if (v != nullptr)
    {
        if (inlet == 0)
        {
            x = *v;
        }
        else if (inlet == 1)
        {
            // For example 0.5 becomes 0.45 and -0.5 becomes -5. NaN is kept as it is, since the
            // second test is false for it.
            const float c = *v;
            float t = (c < 0.0f || std::isnan (c)) ? c : (float) (0.9 * (double) c);

            // 0..1 becomes 0..0.9 and -1..0 becomes -10..0, keeping t*x away from 1.
            if (t < 0.0f)
                t = 10.0f * t;

            coefficient = t;
        }
    }

    // At x = 0 the result is 0, and at x = 1 it is 1 unless the coefficient is 1, so the ends stay
    // put and the values between them bend. Coefficient 0 gives x back; at x = 0.5 a coefficient
    // of 0.9 gives about 0.09 and one of -10 about 0.92.
    const float tx = coefficient * x;
    sendFloat (0, (float) (1.0 - ((double) x - 1.0) / ((double) tx - 1.0)));
}

//==============================================================================
SimpleRandom::SimpleRandom (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("random");
    addInlet ("trigger output", CONTYPE_FLOAT);
    addInlet ("set range (int)", CONTYPE_FLOAT);
    addOutlet ("out", CONTYPE_FLOAT);
    setDescription ("stdlib pseudo-random number generator with uniform distribution");
    setCategories ("Math");
    range = getFloatAttribute ("arg1");

    // The counter is shared by all instances and raised atomically, so objects made on different
    // threads get different counts. Relaxed order is enough because no other data is published
    // with the number.
    static std::atomic<uint64_t> created { 0 };
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds> (
        std::chrono::system_clock::now().time_since_epoch()).count();
    seed (mixSeed ((uint64_t) micros, created.fetch_add (1, std::memory_order_relaxed)));
}

uint32_t SimpleRandom::mixSeed (uint64_t clockMicros, uint64_t count) noexcept
{
    // splitmix64 over the clock and a golden-ratio step per generator made.
    uint64_t z = clockMicros + (count + 1u) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The remainder lies in 0 .. 2147483645, so adding 1 keeps the result off 0, a state the
    // generator could not leave.
    return (uint32_t) (z % (uint64_t) (modulus - 1u)) + 1u;
}

void SimpleRandom::activate()
{
    if (argumentNamesVariable (*this, "arg1"))
        range = getFloatAttribute ("arg1");
}

void SimpleRandom::seed (uint32_t s) noexcept
{
    // 0 must not become the state, because 48271 * 0 stays 0 for good. The modulus itself reduces
    // to 0 and is stored as 1; 2147483648 reduces to 1 directly.
    s %= modulus;
    state.store (s == 0 ? 1u : s, std::memory_order_relaxed);
}

uint32_t SimpleRandom::nextState (uint32_t s) noexcept
{
    // A 32-bit product would overflow from state 88977 on, hence the 64-bit multiplication. The
    // modulus is prime, so a state in 1 .. 2147483646 never leads to 0.
    return (uint32_t) (((uint64_t) 48271u * s) % modulus);
}

void SimpleRandom::drawPair (uint32_t& x1, uint32_t& x2) noexcept
{
    // Two threads never draw from one state: a lost race retries from the new state.
    uint32_t old = state.load (std::memory_order_relaxed);
    // A failed exchange loads the current state into old, so both steps have to be computed again
    // inside the loop. Storing x2 uses up both numbers, and the next caller starts after this
    // pair.
    do
    {
        x1 = nextState (old);
        x2 = nextState (x1);
    } while (! state.compare_exchange_weak (old, x2, std::memory_order_relaxed));
}

void SimpleRandom::bang (int)
{
    uint32_t x1 = 0, x2 = 0;
    drawPair (x1, x2);

    // Two draws make one double in [0, 1): 2147483646 values per draw.
    constexpr double span = (double) (modulus - 1u);
    // x2 - 1 is the high digit and x1 - 1 the low digit of a two-digit number in base 2147483646;
    // subtracting 1 maps the lowest state to 0.
    const double u = ((double) (x2 - 1u) * span + (double) (x1 - 1u)) / (span * span);
    const float v = (float) (u * (upperBound - lowerBound) + lowerBound);

    // Without a range the fraction itself is sent. Text that is not a number on inlet 1 also leads
    // here, as atof returns 0 for it.
    if (range == 0.0f)
    {
        sendFloat (0, v);
        return;
    }

    // Truncation goes towards zero: with v = 0.7, range 5 gives 3 and range -5 gives -3. The test
    // below compares magnitudes so that it holds for both signs. With range 6 and v = 1.0f, r is
    // 6, nextafter steps just below 6 and truncating gives 5.
    float r = std::trunc (range * v);

    // v may round up to 1.0f; the range itself is never a result.
    if (std::fabs (r) >= std::fabs (range))
        r = std::trunc (std::nextafter (range, 0.0f));

    sendFloat (0, r);
}

void SimpleRandom::floatvalue (int inlet, const float* v)
{
    // The number on inlet 0 is not looked at, and a null pointer triggers as well.
    if (inlet == 0)
        bang (0);
    else if (inlet == 1 && v != nullptr)
        range = *v;
}

void SimpleRandom::stringvalue (int inlet, const char* text)
{
    // Any text on inlet 0 triggers, "hide", "show" and "@" texts included.
    if (inlet == 0)
        bang (0);
    else if (inlet == 1 && text != nullptr)
        range = (float) std::atof (text);
}

//==============================================================================
SimpleCount::SimpleCount (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("count");
    addInlet ("count trigger (bang, float:-1=reset)", CONTYPE_FLOAT);
    addInlet ("start value (float)", CONTYPE_FLOAT);
    addInlet ("limit value (float)", CONTYPE_FLOAT);
    addOutlet ("output counter (float)", CONTYPE_FLOAT);
    addOutlet ("reset (bang)", CONTYPE_FLOAT);
    setDescription ("count from arg1 to arg2");
    setCategories ("Math");
    readArguments();
}

void SimpleCount::readArguments()
{
    start = getFloatAttribute ("arg1");
    limit = getFloatAttribute ("arg2");
    count = limit; // so the first bang wraps to the start
}

void SimpleCount::activate()
{
    // A new start leaves count alone; the next bang uses it to choose the direction, and a wrap or
    // reset copies it.
    if (argumentNamesVariable (*this, "arg1"))
        start = getFloatAttribute ("arg1");

    if (argumentNamesVariable (*this, "arg2"))
    {
        limit = getFloatAttribute ("arg2");

        // Still as made: the first bang wraps to the start.
        if (! counted)
            count = limit;
    }
}

void SimpleCount::bang (int inlet)
{
    if (inlet != 0)
        return;

    // From here on activate no longer overwrites count when it refreshes the limit.
    counted = true;

    bool wrapped = false;

    // The direction is chosen afresh on each bang, so bounds changed through inlets 1 and 2 apply
    // at once. The limit itself is still sent: from 0 to 3 the outputs are 0, 1, 2, 3, then 0
    // again. When both bounds are equal the downward branch wraps every time: 5 steps to 4, wraps
    // and sends 5.
    if (limit > start)
    {
        count += 1.0f;
        wrapped = count > limit;
    }
    else
    {
        count -= 1.0f;
        wrapped = count < limit;
    }

    if (wrapped)
    {
        count = start;
        sendBang (1);
    }

    sendFloat (0, count);
}

void SimpleCount::floatvalue (int inlet, const float* v)
{
    if (v == nullptr)
        return;

    if (inlet == 0)
    {
        // Exactly -1 resets and sends nothing, so counting from 0 to 3 the next bang sends 1. Any
        // other number acts as a bang, whatever its value.
        if (*v == -1.0f)
        {
            count = start;
            counted = true;
        }
        else
            bang (0);
    }
    else if (inlet == 1)
    {
        start = *v;
    }
    else if (inlet == 2)
    {
        limit = *v;
    }
}
