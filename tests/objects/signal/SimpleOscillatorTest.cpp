/*
 * Compares "osc~", "phasor~", "triangle~" and "saw~" with values worked out from their tables, and
 * checks that rendering in batches gives the same bits as rendering singly. The first tests drive
 * one object in a patch. OscTogether then sets up equal oscillators twice, renders one set alone
 * and the other as a batch, and compares blocks and state. The last groups write whole graphs as
 * text lines, load them into a controller and compare 64-sample passes of two controllers.
 * Comparing bits needs equal starting phases, so both sides are set up alike or reset first.
 */
#include "AllocationGuard.h"
#include "NumberSource.h"
#include "PatchHarness.h"

#include "objects/signal/SharedTables.h"
#include "engine/SimpleObjectController.h"
#include "objects/signal/SimpleOscillator.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

TEST (OscTilde, StoredFrequencyGivesOneCyclePerHundredSamples)
{
    // At 44100 Hz, 441 Hz takes 100 samples per cycle. One table entry spans 2 pi / 65536, about
    // 0.0001 radians, so a read cut down to the entry below stays within the 2e-4 allowed.
    auto p = test::patchWithObject ("osc~ 441");
    ASSERT_TRUE (p.ok()) << p.error();
    test::wireNumberSource (p, 0); // as in the instrument: the stored number drives it
    p->render (300);
    const auto& out = p->output (0);

    for (int k = 0; k < 300; ++k)
        ASSERT_NEAR (out[(size_t) k], std::sin (twoPi * k / 100.0), 2e-4) << "sample " << k;

    for (int k = 0; k < 200; ++k)
        ASSERT_NEAR (out[(size_t) k + 100], out[(size_t) k], 2e-4) << "sample " << k;
}

TEST (OscTilde, UnwiredFrequencyInletRunsAtZeroHertz)
{
    auto p = test::patchWithObject ("osc~ 441");
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (16);
    EXPECT_EQ (p->output (0), std::vector<float> (16, 0.0f));

    p->sendFloat (1, 0.25f); // a constant at the new phase
    p->render (4);
    // 0.25 * 65535 = 16383.75 is cut to entry 16383, and at 0 Hz the phase stays there.
    EXPECT_EQ (p->output (0), std::vector<float> (4, shared_tables::sine()[16383]));
}

TEST (OscTilde, PhaseNumberJumpsToATablePosition)
{
    // The number is limited to the range 0 to 1, scaled by 65535 and cut: 0.5 gives 32767.5 and so
    // entry 32767, 2 counts as 1 and -1 as 0. The factor 65535 puts 1 on the last entry instead of
    // past the table.
    const struct { float in; int entry; } cases[] = { { 0.5f, 32767 }, { 2.0f, 65535 }, { -1.0f, 0 }, { 1.0f, 65535 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        auto p = test::patchWithObject ("osc~");
        p->sendFloat (1, c.in);
        p->render (1);
        EXPECT_EQ (p->output (0)[0], shared_tables::sine()[c.entry]);
    }
}

TEST (OscTilde, SignalFrequencyIsNotLimitedButNumbersAre)
{
    auto p = test::patchWithObject ("osc~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->setSignal (0, { 30000.0f });
    p->render (64);
    const auto& out = p->output (0);

    for (int k = 0; k < 64; ++k)
    {
        // Each sample advances by 30000 / 44100, about 0.68 of a cycle, so only the fraction left
        // by floor decides the table position.
        const double cycles = 30000.0 * k / 44100.0;
        ASSERT_NEAR (out[(size_t) k], std::sin (twoPi * (cycles - std::floor (cycles))), 1e-3) << k;
    }

    auto q = test::patchWithObject ("osc~");
    q->sendFloat (0, 30000.0f);
    EXPECT_EQ (dynamic_cast<KestroOscillatorBaseType*> (q->target())->frequency, 20000.0f);
}

TEST (OscTilde, AnyFrequencySignalStaysInsideTheTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = { -441.0f, -1e30f, 1e30f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e-30f };

    for (float hz : cases)
    {
        SCOPED_TRACE (hz);
        auto p = test::patchWithObject ("osc~");
        p->setSignal (0, { hz });

        // The phase carries over from block to block, so one spoiled by an extreme frequency would
        // show in a later block. The range check below is false for NaN, so a NaN sample fails
        // too.
        for (int block = 0; block < 4; ++block)
        {
            p->render (256);

            for (float v : p->output (0))
                ASSERT_TRUE (v >= -1.0f && v <= 1.0f) << v;
        }

        if (hz == -441.0f) // a falling phase still reads the sine, backwards
        {
            // The outlet still holds the fourth block, which starts at sample 3 * 256 = 768.
            for (int k = 0; k < 100; ++k)
                ASSERT_NEAR (p->output (0)[(size_t) k], std::sin (-twoPi * (768 + k) / 100.0), 2e-3) << k;
        }
    }
}

//==============================================================================
// Oscillators rendered together, four to a vector, against each rendered alone: the
// blocks, phases, frequencies and increments must agree to the bit.
struct TogetherCase
{
    const char* what;
    int lanes, n;
    float (*hz) (int lane, int i, int block); // a lane's frequency block, or its stored number at i = -1
    bool (*driven) (int lane);                // whether a lane reads a block
    bool feedsItself = false;                 // every driven lane reads its own output
};

void PrintTo (const TogetherCase& c, std::ostream* os)
{
    *os << c.what;
}

class OscTogether : public ::testing::TestWithParam<TogetherCase>
{
};

uint32_t bitsOf (float v)
{
    // Comparing bits tells -0 from +0 and lets a NaN equal the same NaN, neither of which == does.
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

TEST_P (OscTogether, MatchesEachAlone)
{
    // Both sets get the same rate, stored number, phase and frequency block, so any difference
    // comes from renderTogether. The state is compared after each block as well, because a wrong
    // phase or increment might not be heard until a later one.
    const auto& c = GetParam();
    std::vector<std::unique_ptr<SimpleOscillator>> alone, together;
    // The blocks have their full length from here on and are only overwritten, so the pointers
    // given to the inlets stay valid.
    std::vector<std::vector<float>> hz ((size_t) c.lanes, std::vector<float> ((size_t) c.n));
    std::vector<SimpleObject::SignalPorts> batch;

    for (int j = 0; j < c.lanes; ++j)
    {
        for (auto* set : { &alone, &together })
        {
            set->push_back (std::make_unique<SimpleOscillator> (0, nullptr));
            auto& osc = *set->back();
            osc.setSampleRate (j % 3 == 2 ? 44100.0f : 48000.0f);
            const float stored = c.hz (j, -1, 0);
            osc.floatvalue (0, &stored);
            // Start phases are spread in sevenths; from lane 8 on the number is above 1 and the
            // inlet limits it to 1.
            const float start = (float) j / 7.0f;
            osc.floatvalue (1, &start);
            osc.relinkSignalOutlets (c.n);
            const bool driven = c.driven (j);
            // A null buffer makes the oscillator use its stored number. Where inlet and outlet are
            // one block, sample i has to be read before it is overwritten, so each block runs on
            // the output of the one before. That is why the outlets are linked first.
            osc.getInlets()[0]->buffer = ! driven ? nullptr : c.feedsItself ? osc.getOutlets()[0]->buffer : hz[(size_t) j].data();
        }

        batch.push_back (SimpleObject::portsOf (*together.back()));
    }

    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));

        for (int j = 0; j < c.lanes; ++j)
            for (int i = 0; i < c.n; ++i)
                hz[(size_t) j][(size_t) i] = c.hz (j, i, block);

        for (auto& osc : alone)
            osc->render (c.n);

        SimpleOscillator::renderTogether (batch.data(), c.lanes, c.n);

        for (int j = 0; j < c.lanes; ++j)
        {
            SCOPED_TRACE ("lane " + std::to_string (j));
            const auto& a = *alone[(size_t) j];
            const auto& t = *together[(size_t) j];
            ASSERT_EQ (std::memcmp (a.getOutlets()[0]->buffer, t.getOutlets()[0]->buffer, sizeof (float) * (size_t) c.n), 0);
            EXPECT_EQ (bitsOf (a.phase), bitsOf (t.phase));
            EXPECT_EQ (bitsOf (a.frequency), bitsOf (t.frequency));
            EXPECT_EQ (bitsOf (a.increment), bitsOf (t.increment));
        }
    }
}

bool allDriven (int)
{
    return true;
}

bool noneDriven (int)
{
    return false;
}

bool everyOtherDriven (int lane)
{
    return lane % 2 == 0;
}

// Falling, rising and modulated frequencies around each lane's own.
float sweeping (int lane, int i, int block)
{
    if (i < 0)
        return 110.0f + 37.0f * (float) lane;

    // The centre is -220 Hz in lane 0 and 0 Hz in lane 2, with a swing of 300 Hz either way, so
    // lane 0 moves between -520 and 80 Hz and its phase changes direction.
    return 110.0f * (float) (lane - 2) + 300.0f * std::sin (0.05f * (float) (i + 64 * block + lane));
}

// Every lane rising fast enough to pass the end of the table every few samples, so that
// runs of samples inside the table and samples that wrap alternate in all lanes at once.
float rising (int lane, int i, int block)
{
    // From lane 11 on this is above the inlet's limit, 2500 + 1700 * 11 = 21200, and is stored as
    // 20000.
    if (i < 0)
        return 2500.0f + 1700.0f * (float) lane;

    // Lane 7 moves between 6000 and 7800 Hz, which at 48000 Hz is a wrap about every six to eight
    // samples.
    return 2000.0f + 700.0f * (float) lane + 900.0f * std::sin (0.3f * (float) (i + 64 * block + lane));
}

// Steps from a quarter of the table to a whole one and on to almost two, at each lane's rate
// (lanes 2, 5, ... run at 44100 Hz), so that phases reach almost twice the table size
// before their wrap, and a step of a whole table or more comes now and then.
float nearTheRate (int lane, int i, int block)
{
    const float rate = lane % 3 == 2 ? 44100.0f : 48000.0f;
    // These are fractions of the table per sample. 0.99999994 and 1.0000001 stand for the floats
    // right below and above 1, where a wrong comparison in the wrap shows most easily.
    const float parts[] = { 0.26f, 0.9999f, 0.99999994f, 0.5f, 1.99f, 0.99999f, 1.0f, 0.75f, 0.9f, 1.0000001f, 1.5f, 0.999f };
    constexpr int count = (int) (sizeof (parts) / sizeof (parts[0]));

    if (i < 0)
        return 20000.0f;

    // Each part lasts three samples, and a lane is one part ahead of the lane before it: lane 1
    // starts at k = 3 and so with parts[1], 0.9999. Neighbouring lanes therefore take different
    // steps at the same sample.
    const int k = i + 3 * lane + 7 * block;
    return rate * parts[(k / 3) % count];
}

// What the wrap must absorb: zero, a whole table per sample, denormals, huge and not finite.
float extremes (int lane, int i, int block)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = { 0.0f, 48000.0f, 44100.0f, 1e-40f, -1e-40f, 1e30f, -1e30f, inf, -inf,
                             std::numeric_limits<float>::quiet_NaN(), 24000.5f, -20000.0f, 0.25f };
    constexpr int count = (int) (sizeof (values) / sizeof (values[0]));

    if (i < 0)
        return 20000.0f / (float) (lane + 1);

    // Mostly a steady frequency, with an extreme now and then, so phases get back in range.
    const int k = i + 5 * lane + 3 * block;
    // An extreme comes at every eleventh k: in block 0, lane 0 meets 0 Hz at sample 0 and 48000
    // Hz, a whole table at its rate, at sample 11.
    return k % 11 == 0 ? values[(k / 11) % count] : 440.0f + (float) lane;
}

// Stored numbers the inlet lets through that are no step to take: NaN, and the limits.
float storedExtremes (int lane, int i, int)
{
    // Seven values repeat over the lanes, so of sixteen lanes 1, 8 and 15 hold NaN.
    const float values[] = { 440.0f, std::numeric_limits<float>::quiet_NaN(), 20000.0f, 0.0f, 1e30f, -3.0f, 1000.0f };
    constexpr int count = (int) (sizeof (values) / sizeof (values[0]));
    return i < 0 ? values[lane % count] : 0.0f;
}

// Lane counts and lengths that are no multiple of 4 or 16 leave a remainder to render beside the
// full groups: 9 lanes are two fours and one, 31 are 16 and 15, and 70 are four sixteens and 6.
INSTANTIATE_TEST_SUITE_P (
    Lanes, OscTogether,
    ::testing::Values (TogetherCase { "four driven lanes, 64 samples", 4, 64, sweeping, allDriven },
                       TogetherCase { "nine driven lanes, one sample", 9, 1, sweeping, allDriven },
                       TogetherCase { "five driven lanes, 3 samples", 5, 3, sweeping, allDriven },
                       TogetherCase { "eight driven lanes, 5 samples", 8, 5, sweeping, allDriven },
                       TogetherCase { "seven driven lanes, 4096 samples", 7, 4096, sweeping, allDriven },
                       TogetherCase { "stored numbers, 65 samples", 6, 65, sweeping, noneDriven },
                       TogetherCase { "driven and stored mixed, 64 samples", 11, 64, sweeping, everyOtherDriven },
                       TogetherCase { "rising frequencies, 64 samples", 8, 64, rising, allDriven },
                       TogetherCase { "rising stored numbers, 67 samples", 8, 67, rising, noneDriven },
                       TogetherCase { "steps up to a whole table, 64 samples", 8, 64, nearTheRate, allDriven },
                       TogetherCase { "steps up to a whole table beside stored numbers", 8, 64, nearTheRate, everyOtherDriven },
                       TogetherCase { "extreme frequencies, 64 samples", 8, 64, extremes, allDriven },
                       TogetherCase { "extreme frequencies, 7 samples", 9, 7, extremes, everyOtherDriven },
                       TogetherCase { "extreme stored numbers", 4, 64, extremes, noneDriven },
                       TogetherCase { "each reading its own block", 8, 64, sweeping, allDriven, true },
                       TogetherCase { "each reading its own block, 6 samples", 4, 6, extremes, allDriven, true },
                       // Where a register holds sixteen lanes: full registers, the lanes left
                       // over beside them, and blocks that end inside a group of samples.
                       TogetherCase { "sixteen driven lanes, 64 samples", 16, 64, sweeping, allDriven },
                       TogetherCase { "sixteen stored numbers, 100 samples", 16, 100, sweeping, noneDriven },
                       TogetherCase { "sixteen driven lanes, 15 samples", 16, 15, rising, allDriven },
                       TogetherCase { "31 driven lanes, 100 samples", 31, 100, rising, allDriven },
                       TogetherCase { "33 rising stored numbers, 67 samples", 33, 67, rising, noneDriven },
                       TogetherCase { "40 driven and stored mixed, 100 samples", 40, 100, sweeping, everyOtherDriven },
                       TogetherCase { "32 lanes, steps up to a whole table", 32, 64, nearTheRate, allDriven },
                       TogetherCase { "48 lanes, steps up to a whole table beside stored numbers", 48, 100, nearTheRate, everyOtherDriven },
                       TogetherCase { "32 lanes, extreme frequencies, 100 samples", 32, 100, extremes, allDriven },
                       TogetherCase { "sixteen extreme stored numbers, 33 samples", 16, 33, extremes, noneDriven },
                       TogetherCase { "sixteen stored numbers with NaN, 64 samples", 16, 64, storedExtremes, noneDriven },
                       TogetherCase { "sixteen each reading its own block", 16, 64, sweeping, allDriven, true },
                       TogetherCase { "70 driven lanes, 64 samples", 70, 64, rising, allDriven }),
    (test::NamedBy<&TogetherCase::what>()));

// One table position per sample (1 Hz at 65536 Hz) reads the whole table in order,
// alone and four to a vector, block by block: every entry, the sign of zero and the odd
// entry at sin (pi) included, then from the start again.
TEST (OscTilde, ReadsEveryTableEntryAloneAndFourAtATime)
{
    // At this rate 1 Hz moves the phase by exactly one entry per sample, and blocks of 4096 cover
    // the 65536 entries in 16 renders.
    constexpr int rate = shared_tables::size, n = 4096;
    const float* full = shared_tables::sine();
    std::vector<std::unique_ptr<SimpleOscillator>> oscs;
    std::vector<SimpleObject::SignalPorts> batch;
    const float hz = 1.0f;

    for (int j = 0; j < 5; ++j)
    {
        oscs.push_back (std::make_unique<SimpleOscillator> (0, nullptr));
        oscs.back()->setSampleRate ((float) rate);
        oscs.back()->floatvalue (0, &hz);
        oscs.back()->relinkSignalOutlets (n);
        oscs.back()->getInlets()[0]->buffer = nullptr;
        batch.push_back (SimpleObject::portsOf (*oscs.back()));
    }

    // One block more than the table: the phase reaches exactly its end and starts again.
    for (int start = 0; start < rate + n; start += n)
    {
        // The batch also holds the fifth oscillator's ports. The count of 4 leaves it out,
        // otherwise it would advance twice per block.
        SimpleOscillator::renderTogether (batch.data(), 4, n); // one vector of four
        oscs[4]->render (n);                                   // and one alone

        for (int j = 0; j < 5; ++j)
        {
            SCOPED_TRACE ("oscillator " + std::to_string (j));
            const float* out = oscs[(size_t) j]->getOutlets()[0]->buffer;

            // In the 17th block, start is 65536 and the modulo takes the expected entry back to 0,
            // so a wrap that lost or added a step would show at once.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (out[i]), bitsOf (full[(start + i) % rate])) << "entry " << start + i;
        }
    }
}

TEST (OscTogether, DoesNotAllocate)
{
    std::vector<std::unique_ptr<SimpleOscillator>> oscs;
    std::vector<SimpleObject::SignalPorts> batch;

    // Five lanes make one group of four and one left over, so the guarded call covers both.
    for (int j = 0; j < 5; ++j)
    {
        oscs.push_back (std::make_unique<SimpleOscillator> (0, nullptr));
        oscs.back()->relinkSignalOutlets (64);
        batch.push_back (SimpleObject::portsOf (*oscs.back()));
    }

    SimpleOscillator::renderTogether (batch.data(), 5, 64);
    EXPECT_NO_ALLOCATION (SimpleOscillator::renderTogether (batch.data(), 5, 64));
}

TEST (PhasorTilde, RampsAndBangsOnEveryWrap)
{
    // Unlike "osc~", this object runs on its creation argument without a wire.
    auto p = test::patchWithObject ("phasor~ 11025");
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (12);
    EXPECT_EQ (p->output (0), (std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f }));
    // The step is 11025 / 44100 = 0.25, so the wraps at samples 4 and 8 give two bangs. After
    // sample 11 the phase has reached 1, but its wrap and bang come with sample 12 in the next
    // render, where the count goes on from the earlier total.
    EXPECT_EQ (p->count (1), 2);

    for (const auto& m : p->sent (1))
        EXPECT_EQ (m.kind, test::Message::Bang);

    p->render (4);
    EXPECT_EQ (p->count (1), 3);
}

TEST (PhasorTilde, PhaseOfOneWrapsAtTheNextSample)
{
    auto p = test::patchWithObject ("phasor~");
    p->sendFloat (1, 1.0f);
    // At 0 Hz only the wrap moves the phase: 1 becomes 0 before the first sample is written, with
    // a single bang.
    p->render (2);
    EXPECT_EQ (p->count (1), 1);
    EXPECT_EQ (p->output (0), (std::vector<float> { 0.0f, 0.0f }));
}

TEST (TriangleTilde, ZeroFrequencyAndAPhaseJump)
{
    auto p = test::patchWithObject ("triangle~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (8);
    EXPECT_EQ (p->output (0), std::vector<float> (8, 0.0f));

    p->sendFloat (1, 0.25f);
    p->render (16);
    // The phase lands on entry 16383, one step of 1 / 16384 below the peak at entry 16384.
    const float target = 16383.0f / 16384.0f;
    float y = 0.0f;

    for (int k = 0; k < 16; ++k)
    {
        y = (target + y) * 0.5f; // the distance halves with each sample
        // The expected values are made with the same single precision steps, so they can be
        // compared exactly; the first is about 0.49997.
        EXPECT_EQ (p->output (0)[(size_t) k], y) << k;
    }
}

TEST (TriangleTilde, TableCorners)
{
    // Each straight quarter has 16384 entries, so the last entry is one step short of 0 and the
    // wrap to entry 0 goes on with the same slope.
    const float* t = shared_tables::triangle();
    EXPECT_EQ (t[0], 0.0f);
    EXPECT_EQ (t[16384], 1.0f);
    EXPECT_EQ (t[32768], 0.0f);
    EXPECT_EQ (t[49152], -1.0f);
    EXPECT_EQ (t[65535], -1.0f / 16384.0f);
}

TEST (SawTilde, LevelsAndEdgeTable)
{
    // Entry 21845 is a third of 65535. The edge is already at -0.5 there and has come back up to
    // -1/3 in the middle, so it is not a plain fall from one level to the other.
    const float* e = oscillator_tables::sawEdge();
    EXPECT_EQ (e[0], 1.0f);
    EXPECT_NEAR (e[32768], -1.0f / 3.0f, 1e-6);
    EXPECT_NEAR (e[21845], -0.5f, 1e-6);

    auto p = test::patchWithObject ("saw~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (4);
    // At phase 0 and 0 Hz the saw rests on its low level, the middle entry of the edge table;
    // phase 0.75 lies in the high half.
    EXPECT_EQ (p->output (0), std::vector<float> (4, e[32768]));

    p->sendFloat (1, 0.75f);
    p->render (4);
    EXPECT_EQ (p->output (0), std::vector<float> (4, 1.0f));

    p->sendFloat (1, 1.0f); // 1 for one sample, then the wrap starts the low half
    p->render (2);
    EXPECT_EQ (p->output (0), (std::vector<float> { 1.0f, e[32768] }));
}

TEST (SawTilde, EdgesSpanTwoSamples)
{
    auto p = test::patchWithObject ("saw~ 441"); // 100 samples per cycle
    p->render (200);
    const auto& out = p->output (0);
    const float* e = oscillator_tables::sawEdge();

    // Falling edge over samples 0 and 1, rising edge over samples 50 and 51.
    EXPECT_EQ (out[0], e[0]);
    // The first half of the table is the falling edge and the second half the rising one. One
    // sample into a two-sample edge is the middle of its half: entry 16384 when falling, 32768 +
    // 16384 = 49152 when rising.
    EXPECT_NEAR (out[1], e[16384], 1e-3);
    EXPECT_NEAR (out[25], e[32768], 0.0f);
    EXPECT_NEAR (out[51], e[49152], 1e-3);
    EXPECT_EQ (out[75], 1.0f);
    EXPECT_NEAR (out[101], out[1], 1e-3);
}

TEST (Oscillators, FrequencyNumbersAreLimited)
{
    // The frequency field belongs to several types, so each is tried in turn. No case here expects
    // -1, so an object of another type fails the comparison instead of slipping through.
    const auto frequencyOf = [] (SimpleObject* o) -> float
    {
        if (auto* a = dynamic_cast<KestroOscillatorBaseType*> (o)) return a->frequency;
        if (auto* b = dynamic_cast<SimpleSaw*> (o)) return b->frequency;
        if (auto* c = dynamic_cast<SimpleTriangle*> (o)) return c->frequency;
        if (auto* d = dynamic_cast<BandlimitedSaw*> (o)) return d->frequency;
        return -1.0f;
    };

    for (const char* name : { "osc~", "phasor~", "triangle~", "saw~" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();

        for (const auto& [in, out] : { std::pair { -5.0f, 0.0f }, std::pair { 25000.0f, 20000.0f }, std::pair { 440.0f, 440.0f } })
        {
            p->sendFloat (0, in);
            EXPECT_EQ (frequencyOf (p->target()), out) << in;
        }

        // The creation argument reaches the field without a number being sent, so its limit needs
        // a patch of its own.
        auto q = test::patchWithObject (std::string (name) + " 30000");
        EXPECT_EQ (frequencyOf (q->target()), 20000.0f) << "creation argument";
    }
}

TEST (Oscillators, NonFiniteFrequencyNumbersNeverHang)
{
    for (const char* name : { "osc~", "phasor~", "triangle~", "saw~" })
    {
        for (float hz : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (name);
            auto p = test::patchWithObject (name);
            // Without this wire "osc~" would run at 0 Hz and the number sent would not be put to
            // use.
            test::wireNumberSource (p, 0);
            p->sendFloat (0, hz);
            // That the render returns at all is part of the test: a wrap that subtracted whole
            // cycles in a loop would never end at infinity.
            p->render (64);

            for (float v : p->output (0))
                ASSERT_TRUE (std::isfinite (v)) << v;
        }
    }
}

TEST (Oscillators, RenderDoesNotAllocate)
{
    for (const char* name : { "osc~ 300", "phasor~ 300", "triangle~ 300", "saw~ 300" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        p->render (64);
        EXPECT_NO_ALLOCATION (p->render (64));
    }
}
} // namespace

//==============================================================================
// Chains of "osc~" -> "*~" -> "+~" -> "osc~" -> "*~" summed by "join~", rendered in
// 64-sample passes, where a kept order renders its oscillators and operators in batches
// on the blocks it gathered. A graph edited between passes must sound exactly as the
// edited graph loaded afresh: with every oscillator back at phase 0, the blocks of both
// must agree to the bit.
namespace
{
// Here from and to are positions in the order of the object lines, which is how the "> " lines and
// getObjects() refer to objects.
struct Wire
{
    int from, outlet, to, inlet;
    bool operator== (const Wire& w) const { return from == w.from && outlet == w.outlet && to == w.to && inlet == w.inlet; }
};

constexpr int editedChains = 12;

/** Object k of chain c: 0 its frequency number, 1 "osc~", 2 "*~", 3 "+~", 4 "osc~", 5 "*~". */
int chainObject (int c, int k)
{
    // With "join~" at 0 and "dac~" at 1, object 4 of chain 3 is 2 + 18 + 4 = 24. After twelve
    // chains the added object is 74.
    return 2 + 6 * c + k;
}

/** The extra "*~" an edit may add, after every chain. */
constexpr int addedObject = 2 + 6 * editedChains;

/** "join~" with `inlets` inlets, "dac~", then `chains` chains of six objects. */
std::vector<std::string> chainObjectsFor (int chains, int inlets)
{
    // The order of these lines gives the objects their numbers, so chainObject must change along
    // with it.
    std::vector<std::string> lines { "+ arg1=\"" + std::to_string (inlets) + "\", name=\"join~\",", "+ name=\"dac~\"," };

    for (int c = 0; c < chains; ++c)
    {
        // The modulator runs at 1.5 times the carrier, 165 and 110 Hz in chain 0. Chains differ in
        // pitch, so a block taken from the wrong chain changes the sum.
        const auto carrier = std::to_string (110 + 7 * c);
        const auto modulator = std::to_string (1.5 * (110 + 7 * c));
        lines.push_back ("+ loadbang=\"1\", name=\"message\", text=\"" + modulator + "\",");
        lines.push_back ("+ arg1=\"" + modulator + "\", name=\"osc~\",");
        // The first oscillator swings 100 Hz either way, "+~" centres that on the carrier, and the
        // result is the second oscillator's frequency.
        lines.push_back ("+ arg1=\"100\", name=\"*~\",");
        lines.push_back ("+ arg1=\"" + carrier + "\", name=\"+~\",");
        lines.push_back ("+ name=\"osc~\",");
        lines.push_back ("+ arg1=\"0.015625\", name=\"*~\",");
    }

    return lines;
}

std::vector<std::string> chainObjects (bool withAdded)
{
    auto lines = chainObjectsFor (editedChains, editedChains);

    // This line must stay last: addedObject counts on its position, and the edit test fetches it
    // with back().
    if (withAdded)
        lines.push_back ("+ arg1=\"0.5\", name=\"*~\",");

    return lines;
}

std::vector<Wire> chainWires (int chains = editedChains)
{
    // The wire from the sum to the output comes first, and one of the graphs below relies on that
    // when it replaces wires.front().
    std::vector<Wire> wires { { 0, 0, 1, 0 } };

    for (int c = 0; c < chains; ++c)
    {
        for (int k = 0; k < 5; ++k)
            wires.push_back ({ chainObject (c, k), 0, chainObject (c, k + 1), 0 });

        wires.push_back ({ chainObject (c, 5), 0, 0, c });
    }

    return wires;
}

struct GraphEdit
{
    const char* what;
    bool addsObject;
    std::vector<Wire> removed, added;
};

void PrintTo (const GraphEdit& e, std::ostream* os)
{
    *os << e.what;
}

std::vector<float> renderPasses (SimpleObjectController& c, int passes)
{
    // The vector keeps its size, so the pointer in outputs stays valid, and each pass is copied
    // out before the next overwrites it.
    std::vector<float> left (64), all;
    float* outputs[] = { left.data() };

    for (int k = 0; k < passes; ++k)
    {
        c.process (64, outputs, 1);
        all.insert (all.end(), left.begin(), left.end());
    }

    return all;
}

std::unique_ptr<SimpleObjectController> loadChains (const std::vector<std::string>& objects, const std::vector<Wire>& wires,
                                                    int maxBlock = 64)
{
    auto c = test::loadPatch ({}, 48000.0f);
    c->prepare (48000.0, maxBlock); // 64: blocks of the size in use, shared along the kept order
    auto lines = objects;

    for (const auto& w : wires)
        lines.push_back ("> " + std::to_string (w.from) + " " + std::to_string (w.outlet) + " " + std::to_string (w.to) + " "
                         + std::to_string (w.inlet));

    c->loadPatchLines (lines);
    return c;
}

void resetOscillators (SimpleObjectController& c)
{
    // A live graph has already run some passes. Without this its oscillators would be ahead of a
    // fresh graph's, and the two could not be compared bit by bit.
    for (auto* o : c.getObjects())
        if (auto* osc = dynamic_cast<SimpleOscillator*> (o))
            osc->reset();
}

class EditedChains : public ::testing::TestWithParam<GraphEdit>
{
};
} // namespace

TEST_P (EditedChains, RenderAsTheEditedGraphLoadedAfresh)
{
    const auto& edit = GetParam();
    auto live = loadChains (chainObjects (false), chainWires());
    // These passes let an order be kept and batches form. The two asserts make sure that the edit
    // meets such an order, not a graph still to be arranged.
    renderPasses (*live, 5);
    ASSERT_TRUE (live->renderOrderReplayed());
    ASSERT_GT (live->renderOrderBatches(), 0u);

    ASSERT_TRUE (live->changeGraph ([&]
    {
        // The object is added before the wires are handled, so that addedObject is a valid index
        // into the list.
        if (edit.addsObject)
            live->parseCommand (nullptr, chainObjects (true).back(), true);

        const auto& objects = live->getObjects();

        // Old wires are cut before new ones are made, because the edits reuse the same outlets.
        // The call names only the outlet, which is enough here as each outlet feeds one wire.
        for (const auto& w : edit.removed)
            objects[(size_t) w.from]->getOutlets()[(size_t) w.outlet]->disconnect();

        for (const auto& w : edit.added)
            SimpleObjectController::connectPorts (objects[(size_t) w.from]->getOutlets()[(size_t) w.outlet], objects[(size_t) w.to], w.inlet);
    }));

    resetOscillators (*live);
    auto wires = chainWires();

    // Each removed wire must be one that chainWires() makes, since erasing at end() is not
    // allowed.
    for (const auto& w : edit.removed)
        wires.erase (std::find (wires.begin(), wires.end(), w));

    wires.insert (wires.end(), edit.added.begin(), edit.added.end());
    auto fresh = loadChains (chainObjects (edit.addsObject), wires);
    // The edit that takes a gain out cuts its wires but leaves the object loaded, so both graphs
    // still hold the same number of objects.
    ASSERT_EQ (fresh->getObjects().size(), live->getObjects().size());

    const auto edited = renderPasses (*live, 6);
    const auto loaded = renderPasses (*fresh, 6);
    EXPECT_TRUE (live->renderOrderReplayed());
    ASSERT_EQ (edited.size(), loaded.size());

    for (size_t i = 0; i < edited.size(); ++i)
        ASSERT_EQ (bitsOf (edited[i]), bitsOf (loaded[i])) << "sample " << i;
}

// The first edit sends object 24 into 74 and 74 into 25. The two swaps leave the number of objects
// and wires as it was, so an order checked by counts alone would miss them.
INSTANTIATE_TEST_SUITE_P (
    Edits, EditedChains,
    ::testing::Values (
        GraphEdit { "a gain added between an oscillator and its gain", true,
                    { { chainObject (3, 4), 0, chainObject (3, 5), 0 } },
                    { { chainObject (3, 4), 0, addedObject, 0 }, { addedObject, 0, chainObject (3, 5), 0 } } },
        GraphEdit { "a gain taken out of its chain", false,
                    { { chainObject (5, 1), 0, chainObject (5, 2), 0 }, { chainObject (5, 2), 0, chainObject (5, 3), 0 } },
                    { { chainObject (5, 1), 0, chainObject (5, 3), 0 } } },
        GraphEdit { "two chains reconnected to each other's sum inlet", false,
                    { { chainObject (6, 5), 0, 0, 6 }, { chainObject (7, 5), 0, 0, 7 } },
                    { { chainObject (6, 5), 0, 0, 7 }, { chainObject (7, 5), 0, 0, 6 } } },
        GraphEdit { "a carrier's frequency taken from another chain", false,
                    { { chainObject (8, 3), 0, chainObject (8, 4), 0 }, { chainObject (9, 3), 0, chainObject (9, 4), 0 } },
                    { { chainObject (8, 3), 0, chainObject (9, 4), 0 }, { chainObject (9, 3), 0, chainObject (8, 4), 0 } } }),
    [] (const auto& param)
    {
        // GoogleTest wants names of letters, digits and underscores, each used once, so two texts
        // must differ in more than spaces or punctuation. The cast matters because isalnum is
        // undefined for negative values.
        std::string name;

        for (const char* p = param.param.what; *p != 0; ++p)
            if (std::isalnum ((unsigned char) *p))
                name += *p;

        return name;
    });

//==============================================================================
// Where the kept order shares blocks, "join~" adds each chain as soon as the chain's
// last block is written, and that block serves the next chain at once. The sum must be
// the one the render alone makes, which it does on unshared blocks (kMaxBlockSize).
namespace
{
struct SummedGraph
{
    // More inlets than chains leave some free or make room for extra wires. The edit changes both
    // lists before anything is loaded.
    const char* what;
    int chains, inlets;
    void (*edit) (std::vector<std::string>& objects, std::vector<Wire>& wires); // may be null
};

void PrintTo (const SummedGraph& g, std::ostream* os)
{
    *os << g.what;
}

Wire& wireInto (std::vector<Wire>& wires, int chain)
{
    // The wire is looked up by its source, so it is found whichever inlet it goes to, but it must
    // exist. The reference is good only until the next push_back on the vector.
    return *std::find_if (wires.begin(), wires.end(), [chain] (const Wire& w) { return w.from == chainObject (chain, 5); });
}

class SummedChains : public ::testing::TestWithParam<SummedGraph>
{
};
} // namespace

TEST_P (SummedChains, SumAsTheRenderAloneDoes)
{
    const auto& g = GetParam();
    auto objects = chainObjectsFor (g.chains, g.inlets);
    auto wires = chainWires (g.chains);

    if (g.edit != nullptr)
        g.edit (objects, wires);

    // Both controllers get the same graph and the same 64-sample passes. Only the prepared block
    // size differs, and with it whether blocks are shared.
    auto shared = loadChains (objects, wires);
    auto unshared = loadChains (objects, wires, kMaxBlockSize);
    const auto a = renderPasses (*shared, 12);
    const auto b = renderPasses (*unshared, 12);
    ASSERT_TRUE (shared->renderOrderReplayed());
    ASSERT_EQ (a.size(), b.size());

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (bitsOf (a[i]), bitsOf (b[i])) << "sample " << i;

    // Two silent sums would also agree, so at least one sample must differ from 0.
    EXPECT_NE (std::count (a.begin(), a.end(), 0.0f), (std::ptrdiff_t) a.size()) << "the chains must sound";
}

INSTANTIATE_TEST_SUITE_P (
    Graphs, SummedChains,
    ::testing::Values (
        SummedGraph { "inlet order", 20, 20, nullptr },
        SummedGraph { "reverse inlet order", 20, 20,
                      [] (std::vector<std::string>&, std::vector<Wire>& wires) {
                          // Chain 0 goes to inlet 19 and chain 19 to inlet 0. Rounding makes a
                          // float sum depend on the order of adding, so adding the chains simply
                          // as they finish could change the last bits.
                          for (int c = 0; c < 20; ++c)
                              wireInto (wires, c).inlet = 19 - c;
                      } },
        SummedGraph { "free inlets between chains and at the end", 20, 23,
                      [] (std::vector<std::string>&, std::vector<Wire>& wires) {
                          // Chains 7 to 19 move to inlets 9 to 21, which leaves 7, 8 and 22 free.
                          for (int c = 7; c < 20; ++c)
                              wireInto (wires, c).inlet = c + 2;
                      } },
        SummedGraph { "inlet 0 free", 20, 21,
                      [] (std::vector<std::string>&, std::vector<Wire>& wires) {
                          for (int c = 0; c < 20; ++c)
                              wireInto (wires, c).inlet = c + 1;
                      } },
        // "split~" is no self-contained render: nothing is added ahead before it.
        SummedGraph { "a split~ inside chain 9", 20, 20,
                      [] (std::vector<std::string>& objects, std::vector<Wire>& wires) {
                          // Taken before the push_back, the size is the number the new object will
                          // have: 2 + 6 * 20 = 122.
                          const int split = (int) objects.size();
                          objects.push_back ("+ arg1=\"2\", name=\"split~\",");
                          auto at = std::find (wires.begin(), wires.end(), Wire { chainObject (9, 4), 0, chainObject (9, 5), 0 });
                          *at = { chainObject (9, 4), 0, split, 0 };
                          wires.push_back ({ split, 1, chainObject (9, 5), 0 });
                      } },
        // One chain's block reaches two inlets through "split~"; the sum itself comes
        // back into its last inlet, read as the sum so far, a block late.
        SummedGraph { "the sum and a chain read twice through split~", 20, 22,
                      [] (std::vector<std::string>& objects, std::vector<Wire>& wires) {
                          const int split = (int) objects.size();
                          objects.push_back ("+ arg1=\"2\", name=\"split~\",");
                          objects.push_back ("+ arg1=\"2\", name=\"split~\",");
                          wireInto (wires, 5) = { chainObject (5, 5), 0, split, 0 };
                          wires.push_back ({ split, 0, 0, 5 });
                          wires.push_back ({ split, 1, 0, 20 });
                          // The sum no longer goes straight to "dac~" but into the second
                          // "split~", object 123, which feeds both "dac~" and inlet 21 of the sum.
                          wires.front() = { 0, 0, split + 1, 0 };
                          wires.push_back ({ split + 1, 0, 1, 0 });
                          wires.push_back ({ split + 1, 1, 0, 21 });
                      } }),
    [] (const auto& param)
    {
        std::string name;

        for (const char* p = param.param.what; *p != 0; ++p)
            if (std::isalnum ((unsigned char) *p))
                name += *p;

        return name;
    });

TEST (SummedChains, EachChainsLastBlockIsFreedForTheNext)
{
    // The difference between 48 and 16 chains cancels what both graphs need alike. The 32 extra
    // chains may cost less than 16 floats each on average, 512 in all, so fewer than 8 of them can
    // be holding a whole 64-sample block.
    const auto inUse = [] (int chains)
    {
        auto c = loadChains (chainObjectsFor (chains, chains), chainWires (chains));
        renderPasses (*c, 4);
        EXPECT_LT (c->getSignalMemoryInUse(), c->getSignalMemoryFloats());
        return c->getSignalMemoryInUse();
    };

    // Before, each chain's last block waited for the sum: 64 floats more per chain.
    EXPECT_LT ((double) (inUse (48) - inUse (16)) / 32.0, 64.0 / 4.0);
}
