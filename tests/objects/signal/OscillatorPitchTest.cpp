// Pitch of every band-limited, FM and LFO oscillator measured from its output, and
// the phase wrapping that keeps them bounded whatever frequency they are given.

#include "AllocationGuard.h"
#include "OscillatorMeasure.h"
#include "PatchHarness.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// One oscillator set-up and the pitch it must produce. The expected hz is what is measured, which
// need not equal the number sent: the lfo row sends 10 and expects 10.001.
struct PitchCase
{
    const char* spec;
    std::vector<std::pair<int, float>> numbers; // inlet, value
    std::vector<std::pair<int, float>> signals; // inlet, constant signal
    double hz;
    // Length of the measured stretch. Slow oscillators need more of it to collect enough
    // crossings: 3 seconds at 10 Hz gives about 30 cycles, 1 second only about 10.
    double seconds;
};

// GoogleTest uses this to print the parameter in failure messages, where it would otherwise dump
// the bytes of the struct.
std::ostream& operator<< (std::ostream& os, const PitchCase& c)
{
    return os << '"' << c.spec << "\" at " << c.hz << " Hz";
}

// Applies the inputs of a case, signals before numbers. The tests call it once per patch, so
// whatever follows has to work from these settings alone.
void drive (test::Patch& p, const PitchCase& c)
{
    for (const auto& [inlet, value] : c.signals)
        p->setSignal (inlet, { value });

    for (const auto& [inlet, value] : c.numbers)
        p->sendFloat (inlet, value);
}

class OscillatorPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P (OscillatorPitch, MatchesFrequencyAtBothRates)
{
    const auto& c = GetParam();

    for (const float rate : { 44100.0f, 48000.0f })
    {
        SCOPED_TRACE (rate);
        auto p = test::patchWithObject (c.spec, {}, rate);
        ASSERT_TRUE (p.ok()) << p.error();
        drive (p, c);
        // The result is dropped, so start-up transients cannot shift the mean or the peak that the
        // crossing detector takes its threshold from.
        test::renderSamples (p, 2048); // settle filters and the lfo's fade-in

        const auto x = test::renderSamples (p, (int) (c.seconds * rate));
        // The tolerance is 0.1 percent, or 0.44 Hz at 440 Hz. A silent output also fails here,
        // because the measurement returns 0 when it finds fewer than two crossings.
        EXPECT_NEAR (test::zeroCrossingFrequency (x, rate), c.hz, c.hz * 1.0e-3);
    }
}

// A rate change after creation keeps the pitch (the oversampled oscillators used
// to keep the increment of the old rate until the next frequency number).
TEST_P (OscillatorPitch, FollowsSampleRateChange)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.spec, {}, 44100.0f);
    ASSERT_TRUE (p.ok()) << p.error();
    drive (p, c);
    // Renders at the old rate first, so that anything the object derives from the rate while
    // running is already in place when the rate changes.
    test::renderSamples (p, 512);

    // The inputs are not sent again after this, so the object itself has to adapt its increment.
    p->target()->setSampleRate (48000.0f);
    test::renderSamples (p, 2048);
    const auto x = test::renderSamples (p, (int) (c.seconds * 48000.0));
    // An increment kept from 44100 Hz would turn 440 Hz into 440 * 48000 / 44100, about 478.9 Hz,
    // far outside the tolerance of 0.44 Hz.
    EXPECT_NEAR (test::zeroCrossingFrequency (x, 48000.0), c.hz, c.hz * 1.0e-3);
}

TEST_P (OscillatorPitch, RendersWithoutAllocating)
{
    auto p = test::patchWithObject (GetParam().spec);
    ASSERT_TRUE (p.ok()) << p.error();
    drive (p, GetParam());
    // The first block may allocate. Only the second one, of the same size, is held to the
    // no-allocation rule.
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
}

// The fbfm~ row sets inlet 4, the modulation index, to 0 so that the carrier alone determines the
// crossings. The lfo tolerance is about 0.01 Hz, which accepts 9.991 to 10.011.
INSTANTIATE_TEST_SUITE_P (Table, OscillatorPitch, ::testing::Values (
    PitchCase { "pblep~ 440", {}, {}, 440.0, 1.0 },
    PitchCase { "mblep~ 440", {}, {}, 440.0, 1.0 },
    PitchCase { "blpulse~", {}, { { 0, 440.0f }, { 1, 0.5f } }, 440.0, 1.0 },
    PitchCase { "analogue~ 440", {}, {}, 440.0, 1.0 },
    PitchCase { "fbfm~", { { 4, 0.0f } }, {}, 440.0, 1.0 },
    PitchCase { "operator~", {}, { { 0, 441.0f } }, 441.0, 1.0 },
    PitchCase { "operator~", { { 4, 7.0f } }, { { 0, 441.0f } }, 441.0, 1.0 },
    PitchCase { "lfo", { { 1, 10.0f } }, {}, 10.001, 3.0 }),
    [] (const auto& row) { return test::caseName (row.param.spec, row.param.numbers); });

//==============================================================================
struct HostileCase
{
    const char* spec;
    int inlet;
    // True feeds the value as a constant signal, false sends it once as a number. The two take
    // different routes into the object, so a limit on one does not cover the other.
    bool signal;
    float value;
};

std::ostream& operator<< (std::ostream& os, const HostileCase& c)
{
    return os << '"' << c.spec << "\" inlet " << c.inlet << (c.signal ? " signal " : " number ") << c.value;
}

class HostileFrequency : public ::testing::TestWithParam<HostileCase> {};

// Negative, huge and non-finite frequencies must neither hang render nor push
// the phase, and with it the output, out of range.
TEST_P (HostileFrequency, OutputStaysBounded)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.spec);
    ASSERT_TRUE (p.ok()) << p.error();

    if (c.signal)
        p->setSignal (c.inlet, { c.value });
    else
        p->sendFloat (c.inlet, c.value);

    // The whole stretch is rendered before the first sample is checked, so a wrap loop that never
    // ends shows as a hang here and not as a failed assertion.
    for (float v : test::renderSamples (p, 20000))
    {
        ASSERT_TRUE (std::isfinite (v));
        // A loose limit on purpose: it catches a runaway phase or filter without fixing the exact
        // amplitude of each waveform.
        ASSERT_LE (std::abs (v), 3.0f);
    }
}

// NaN compares false with every number, so a clamp or wrap written with < or > can let it through
// unchanged.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// 3.0e38 is finite but close to the largest float, so doubling it overflows to infinity.
// Subtracting 1 from it changes nothing, so a wrap that steps down one cycle at a time would never
// finish. The negative values test the wrap from below.
INSTANTIATE_TEST_SUITE_P (Table, HostileFrequency, ::testing::Values (
    HostileCase { "pblep~", 0, true, -440.0f },
    HostileCase { "pblep~", 0, true, 3.0e38f },
    HostileCase { "pblep~", 0, true, kNaN },
    HostileCase { "pblep~", 0, true, -kInf },
    HostileCase { "pblep~ 440", 1, true, -7.3f },
    HostileCase { "mblep~", 0, false, kNaN },
    HostileCase { "blpulse~", 0, true, -440.0f },
    HostileCase { "blpulse~", 0, true, 3.0e38f },
    HostileCase { "blpulse~", 0, true, kInf },
    HostileCase { "analogue~ -440", 1, false, 0.1f },
    HostileCase { "analogue~ 440", 1, false, kNaN },
    HostileCase { "analogue~ 440", 0, false, kNaN },
    HostileCase { "fbfm~", 3, false, kInf },
    HostileCase { "fbfm~", 4, false, -1.0e30f },
    HostileCase { "fbfm~", 5, false, 1.0e30f },
    HostileCase { "operator~", 0, true, -441.0f },
    HostileCase { "operator~", 0, true, kNaN },
    HostileCase { "operator~", 1, true, kInf },
    HostileCase { "operator~", 2, true, -3.0e38f },
    HostileCase { "operator~", 3, false, kNaN },
    HostileCase { "lfo", 1, false, kNaN },
    HostileCase { "lfo", 2, false, kNaN }),
    test::PrintedName());

// A negative frequency runs the cycle backwards at the same pitch.
TEST (HostileFrequency, NegativeFrequencyKeepsPitch)
{
    for (const char* spec : { "pblep~", "blpulse~", "operator~" })
    {
        SCOPED_TRACE (spec);
        auto p = test::patchWithObject (spec);
        ASSERT_TRUE (p.ok()) << p.error();
        p->setSignal (0, { -441.0f });

        // blpulse~ gets the same 0.5 on inlet 1 as in the pitch table, so both directions are
        // measured with the same setting.
        if (std::string (spec) == "blpulse~")
            p->setSignal (1, { 0.5f });

        const auto x = test::renderSamples (p, 44100);
        // A reversed cycle still has one upward crossing per period, so the measured value is
        // positive 441 and the sign of the input does not show.
        EXPECT_NEAR (test::zeroCrossingFrequency (x, 44100.0), 441.0, 0.441);
    }
}
//==============================================================================
struct PortCase
{
    const char* name;
    const char* category;
    std::vector<std::string> inlets;
    const char* outlet;
};

// Pins the public face of each source object: its name, categories, port count and port texts.
class SignalSourcePorts : public ::testing::TestWithParam<PortCase> {};

TEST_P (SignalSourcePorts, NameCreatesTheObjectWithItsPorts)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.name);
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();

    EXPECT_EQ (o->getTypeName(), c.name);
    EXPECT_EQ (o->getCategories(), c.category);
    EXPECT_FALSE (o->getDescription().empty());
    // Stops the test on a wrong count, because the loop below indexes the object's inlets by the
    // size of the expected list.
    ASSERT_EQ (o->getNumInlets(), (int) c.inlets.size());

    for (size_t i = 0; i < c.inlets.size(); ++i)
        EXPECT_EQ (o->getInlets()[i]->description, c.inlets[i]) << "inlet " << i;

    // Must hold before outlet 0 is read below.
    ASSERT_EQ (o->getNumOutlets(), 1);
    EXPECT_EQ (o->getOutlets()[0]->type, CONTYPE_SIGNAL);
    EXPECT_EQ (o->getOutlets()[0]->description, c.outlet);
}

// The texts are compared in full, so rewording a port description in an object means changing its
// row here. The noise rows without inlets assert that there are none, since an empty list requires
// a count of 0.
INSTANTIATE_TEST_SUITE_P (Table, SignalSourcePorts, ::testing::Values (
    PortCase { "pblep~", "Oscillator", { "frequency (hz)", "phase", "reset" }, "signal" },
    PortCase { "mblep~", "Oscillator", { "frequency (hz)", "phase" }, "signal" },
    PortCase { "blpulse~", "Oscillator", { "frequency (hz)", "phase" }, "signal" },
    PortCase { "analogue~", "Oscillator", { "frequency", "phase" }, "signal" },
    PortCase { "fbfm~", "Oscillator", { "carrier frequency", "modulator frequency", "carrier feedback",
                                        "modulator feedback", "modulation index", "modulation phase" }, "signal" },
    PortCase { "operator~", "Oscillator, FM", { "frequency", "feedback", "phase", "reset phase (0-1)",
                                                "downsample (0-7)", "bitrate (1-32)" }, "output" },
    PortCase { "white~", "Signal, Noise", {}, "signal" },
    PortCase { "uwhite~", "Signal, Noise", {}, "signal" },
    PortCase { "pink~", "Signal, Noise", {}, "signal" },
    PortCase { "prob~", "Signal, Noise", { "probability of output (0-1)", "type (0=uniform, 1=normal" }, "signal" },
    PortCase { "lfo", "Oscillator, DSP", { "waveform (0=sin, 1=tri, 2=upsaw, 3=dwnsaw, 4=square, 5=major, 6=minor)",
                                           "rate (0-40hz)", "phase (float=0-1, bang=reset)",
                                           "intro/delay (float=time(ms) bang=reset)", "smoothing (0-1)",
                                           "sample-hold (0-1)", "noise mix (0-1 0=lfo-wave 1=full noise)" }, "output" }),
    (test::NamedBy<&PortCase::name>()));
} // namespace
