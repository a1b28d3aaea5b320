/*
 * Renders each listed object through a fixed script and compares a 64-bit hash of its output with
 * a stored value. A case creates the object, attaches a repeatable test signal, sends numbers,
 * renders two blocks, sends more numbers and renders two further blocks. The hash runs through all
 * four blocks, so it depends on block sizes, message order and outlet order as well as on the
 * samples. Altering the script or the test signal therefore invalidates the stored values.
 */
#include "PatchHarness.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

/*  Exact output of filters, delays and oscillators over ordinary and edge inputs
    (negative, huge and non-finite numbers, frequencies that wrap the phase from
    either side), reduced to a checksum of every output bit. These objects share
    their clamps, truncations, phase wraps, filter steps and delay reads; a change
    in any of them that moves one bit of one sample shows here. The checksums
    were taken from the objects' own output, not computed by hand. */

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// One scripted run. The constructor arguments in object are applied first, then the numbers in
// before, so a row can set the same parameter twice.
struct Case
{
    const char* object;
    std::vector<std::pair<int, float>> before; // numbers sent before the first block
    std::vector<std::pair<int, float>> between; // numbers sent after two blocks
    std::vector<int> signalInlets; // fed with the test signal
    // Runs parallel to signalInlets and must have at least as many entries, because both are read
    // with the same index.
    std::vector<float> scale; // per signal inlet: the test signal times this
    // How many outlets go into the hash, counted from outlet 0. The two phasor~ rows differ here:
    // one covers two outlets, the other only the first.
    int outlets;
    uint64_t checksum;
};

// The generator relies on unsigned arithmetic wrapping at 32 bits, so it gives the same sequence
// in every run. The multiplication by scale lets one signal serve as audio, as a frequency or as a
// modulation input.
std::vector<float> testSignal (float scale)
{
    // A fixed pseudo-random sequence in [-1, 1) with a few exact edge values.
    std::vector<float> s (256);
    uint32_t x = 12345u;

    for (auto& v : s)
    {
        x = x * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just below 2, and
        // subtracting 1 centres that. The first x is 87628868, which shifts to 342300 and gives
        // about -0.9592 before scaling.
        v = ((float) (x >> 8) / 8388608.0f - 1.0f) * scale;
    }

    // Overwrites four samples with both signed zeros and both ends of the range. Positive scale
    // has to be written in, since the generator stops just short of it.
    s[10] = 0.0f;
    s[11] = -0.0f;
    s[12] = scale;
    s[13] = -scale;
    return s;
}

// Folds in one 32-bit word, lowest byte first. Taking the bytes by shifting keeps the result
// independent of the machine's byte order. The xor comes before the multiplication, so swapping
// two different bytes generally changes the hash.
void mix (uint64_t& h, uint32_t bits)
{
    for (int k = 0; k < 4; ++k)
    {
        h ^= (bits >> (8 * k)) & 0xffu;
        h *= 1099511628211ull;
    }
}

uint64_t checksumOf (const Case& c)
{
    auto p = test::patchWithObject (c.object);

    // No stored checksum is 0, so an object that cannot be created fails its case.
    if (! p.ok())
        return 0;

    for (size_t k = 0; k < c.signalInlets.size(); ++k)
        p->setSignal (c.signalInlets[k], testSignal (c.scale[k]));

    uint64_t h = 14695981039346656037ull;
    // Renders n samples and adds them to the running hash, all of outlet 0 before outlet 1. It
    // captures h by reference, so each block continues from the one before.
    const auto block = [&] (int n)
    {
        p->render (n);

        for (int o = 0; o < c.outlets; ++o)
        {
            for (float v : p->output (o))
            {
                uint32_t bits;
                // Copies the bit pattern instead of comparing values, so 0.0 and -0.0 hash
                // differently and so do NaNs with different bits.
                std::memcpy (&bits, &v, sizeof bits);
                mix (h, bits);
            }
        }
    };

    for (const auto& [inlet, v] : c.before)
        p->sendFloat (inlet, v);

    // Unequal block sizes, so state has to carry correctly across a boundary at sample 64 and
    // another at 264.
    block (64);
    block (200);

    // The numbers arrive with no rendering in between. When one inlet gets several, as onepole~
    // does with -0.5 and then 0.3, the earlier ones matter only through what they leave behind in
    // the object.
    for (const auto& [inlet, v] : c.between)
        p->sendFloat (inlet, v);

    block (64);
    block (256);
    return h;
}

// GoogleTest finds this by argument-dependent lookup and prints the object's name in place of the
// raw struct.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.object;
}

class OutputChecksum : public ::testing::TestWithParam<Case> {};

TEST_P (OutputChecksum, EveryOutputBitAsBefore)
{
    const auto& c = GetParam();
    // A mismatch says that some bit moved, not which one. For an intended change in sound, the
    // actual value printed in the failure becomes the new entry.
    EXPECT_EQ (checksumOf (c), c.checksum) << c.object;
}

// Rows with signals on inlets 1 and 2 drive the parameters at audio rate, the others set them by
// number. The second onepolehp~ row has no signal at all and steps its input from 0.5 to -0.5 by
// number.
INSTANTIATE_TEST_SUITE_P (
    Filters, OutputChecksum,
    ::testing::Values (
        Case { "moog~ 0.5 0.3", { { 1, 0.7f }, { 2, 0.4f } }, { { 1, -2.0f }, { 2, nan } }, { 0 }, { 1.0f }, 1, 7252337811315341668ull },
        Case { "moog~", {}, {}, { 0, 1, 2 }, { 1.0f, 1.5f, 0.5f }, 1, 4332717299785874072ull },
        Case { "moog2~ 0.4 0.8", { { 1, 0.9f } }, { { 1, nan }, { 2, -1.0f } }, { 0 }, { 1.0f }, 1, 5853787487257337914ull },
        Case { "moog2~", { { 2, 0.95f } }, {}, { 0, 1 }, { 2.0f, 1.2f }, 1, 6467574642654642637ull },
        Case { "moog3~", { { 1, 0.8f }, { 2, 0.9f }, { 3, 0.5f } }, { { 3, 2.0f }, { 1, -0.5f } }, { 0 }, { 1.0f }, 1, 2258301080347164095ull },
        Case { "moog4~", { { 1, 0.6f }, { 2, 0.9f } }, { { 1, inf } }, { 0 }, { 1.0f }, 1, 12376018741541253524ull },
        Case { "moog4~", { { 2, 0.5f } }, {}, { 0, 1 }, { 1.0f, 1.3f }, 1, 13579065573661395464ull },
        Case { "onepole~ 0.9", {}, { { 1, -0.5f }, { 1, 0.3f } }, { 0 }, { 1.0f }, 1, 15926780331032372659ull },
        Case { "onepole~", { { 1, 0.99f } }, { { 1, nan } }, { 0 }, { 1.0f }, 1, 1208342206003961369ull },
        Case { "onepolehp~", { { 1, 0.7f } }, { { 1, -3.0f } }, { 0 }, { 1.0f }, 1, 5707400884796683639ull },
        Case { "onepolehp~", { { 0, 0.5f }, { 1, 0.2f } }, { { 0, -0.5f } }, {}, {}, 1, 5808725624581983261ull },
        Case { "onepolehpos~", { { 1, 0.3f } }, { { 1, 2.0f } }, { 0 }, { 1.0f }, 1, 15768291663639033701ull },
        Case { "onepole4s~", { { 1, 0.95f } }, { { 1, 1.5f } }, { 0 }, { 1.0f }, 1, 1542530576072356709ull },
        Case { "bandpass~", { { 1, 0.1f }, { 2, 0.05f } }, { { 1, 0.0f }, { 2, 0.0f }, { 1, 0.3f } }, { 0 }, { 1.0f }, 1, 4645935235867963312ull },
        Case { "biquad~ 0 0.7 0.2", { { 3, 0.3f } }, { { 2, nan }, { 3, 0.6f } }, { 0 }, { 1.0f }, 1, 7833028857842278481ull },
        Case { "fbcomb~", { { 1, 5.0f }, { 2, 0.8f }, { 3, 0.3f } }, { { 2, 2.0f } }, { 0 }, { 1.0f }, 1, 14548776866887426708ull }),
    [] (const auto& row) { return test::caseName (row.param.object, row.param.before, row.param.scale); });

INSTANTIATE_TEST_SUITE_P (
    Delays, OutputChecksum,
    ::testing::Values (
        Case { "delay~ 0.001", { { 2, 1.0f } }, { { 1, 0.0025f }, { 1, 0.0004f } }, { 0 }, { 1.0f }, 1, 6272031530158069186ull },
        Case { "delay~ 0.002", { { 2, 0.0f } }, { { 1, 0.003f } }, { 0 }, { 1.0f }, 1, 2521373134432589832ull },
        Case { "delay~ 0.001", { { 2, 1.0f }, { 1, nan } }, { { 1, -5.0f }, { 1, 1e30f } }, { 0 }, { 1.0f }, 1, 5880115462313832342ull },
        Case { "stereodelay~", { { 1, 0.002f }, { 2, 0.003f }, { 3, 0.5f }, { 5, 0.7f }, { 7, 3.0f }, { 8, 0.8f } },
               { { 1, 0.0015f }, { 7, -40.0f }, { 8, 1.0f } }, { 0, 12 }, { 1.0f, 0.5f }, 2, 11799961741185899334ull },
        Case { "stereodelay~", { { 1, 0.001f }, { 7, 1e9f }, { 8, 1.0f }, { 11, 0.5f } }, { { 7, nan } }, { 0, 12 }, { 1.0f, 1.0f }, 2, 5827738732503562185ull },
        Case { "mxreverb", { { 3, 0.5f }, { 4, 0.7f }, { 5, 30000.0f }, { 6, 5.0f }, { 9, 0.6f } },
               { { 5, -70000.0f }, { 8, 1.0f } }, { 0, 1 }, { 1.0f, 0.5f }, 2, 15028626004581649793ull },
        Case { "vexchorus", { { 2, 50.0f }, { 3, 0.8f }, { 4, 2.0f } }, { { 5, 1.0f }, { 3, 1e20f } }, { 0, 1 }, { 1.0f, 0.7f }, 2, 12738262090127717348ull }),
    [] (const auto& row) { return test::caseName (row.param.object, row.param.before, row.param.scale); });

// The scales turn the test signal into frequencies of both signs that change on every sample. For
// analogue~, 20000 at 44100 Hz moves the phase by up to about 0.45 of a cycle per sample, forwards
// or backwards.
INSTANTIATE_TEST_SUITE_P (
    Oscillators, OutputChecksum,
    ::testing::Values (
        Case { "osc~ 440", { { 1, 0.25f } }, { { 0, -300.0f } }, {}, {}, 1, 15441097279971619941ull },
        Case { "osc~", {}, {}, { 0 }, { 30000.0f }, 1, 2204043611004049023ull },
        Case { "osc~", {}, {}, { 0 }, { 2.0e9f }, 1, 15825836678509453ull },
        Case { "phasor~ 100", { { 1, -0.0f } }, { { 0, 5000.0f } }, {}, {}, 2, 2207339331625303868ull },
        Case { "phasor~ 20000", { { 1, 1.0f } }, { { 0, -5.0f }, { 0, 19999.0f } }, {}, {}, 1, 13889062137496352213ull },
        Case { "triangle~ 300", {}, { { 0, 20000.0f } }, {}, {}, 1, 5788556214459454623ull },
        Case { "saw~ 200", { { 1, 0.5f } }, { { 0, 0.0f }, { 1, 1.0f } }, {}, {}, 1, 16358763617347640829ull },
        Case { "operator~", { { 3, 2.0f }, { 4, 4.0f } }, {}, { 0, 1, 2 }, { 3000.0f, 1.0f, 2.0f }, 1, 17127589347563938016ull },
        Case { "analogue~ 220", { { 1, 0.5f } }, {}, { 0 }, { 20000.0f }, 1, 13422230740091936517ull },
        Case { "fbfm~", { { 0, 300.0f }, { 1, 450.0f }, { 2, 0.7f }, { 3, 0.5f } }, { { 5, -3.0f } }, {}, {}, 1, 6931086498740489029ull },
        Case { "pblep~ 300", {}, {}, { 0, 1 }, { 3000.0f, 3.0f }, 1, 17512647299296435398ull },
        Case { "blpulse~ 150", {}, {}, { 1 }, { 2.0f }, 1, 3351758560101693934ull },
        Case { "lfo", { { 1, 3.0f } }, { { 1, 40000.0f }, { 2, -0.5f } }, {}, {}, 1, 12594392474866726617ull },
        Case { "qm7fmosc~", { { 3, 440.0f }, { 4, 660.0f }, { 8, 0.5f }, { 11, 2.0f }, { 14, 0.3f }, { 16, 1.0f } },
               { { 3, -100.0f }, { 4, 1e9f }, { 21, 3.0f } }, { 7, 10, 17 }, { 1.0f, 1.0f, 2.0f }, 1, 16127763546793033999ull }),
    [] (const auto& row) { return test::caseName (row.param.object, row.param.before, row.param.scale); });
} // namespace
