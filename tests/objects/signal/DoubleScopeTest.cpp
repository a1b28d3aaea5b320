#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/signal/DoubleScope.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
Kestro_doublescope& scopeOf (test::Patch& p) { return *dynamic_cast<Kestro_doublescope*> (p.target()); }

TEST (DoubleScope, PortsAndDefaults)
{
    auto p = test::patchWithObject ("2xscope");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& s = scopeOf (p);

    ASSERT_EQ (s.getNumInlets(), 12);
    ASSERT_EQ (s.getNumOutlets(), 2);
    EXPECT_EQ (s.getInlets()[0]->description, "audio inlet (signal)");
    EXPECT_EQ (s.getInlets()[10]->description, "audio inlet (second signal)");
    EXPECT_EQ (s.getOutlets()[0]->description, "audio out bypass (signal - unaffected)");
    EXPECT_EQ (s.getDescription(), "displays signals in time domain but with two input signals");

    const struct { const char* key; const char* value; } defaults[] = {
        { "buffersize", "1" },          { "filter", "0.5" },     { "ramp-in-time", "300" },   { "radius_minimum", "0.16" },
        { "radius_maximum", "1.203" },  { "glow_size", "5.0" },  { "centre_colour2", "00000000" }, { "scope_type", "0" },
    };

    for (const auto& d : defaults)
        EXPECT_EQ (s.getAttribute (d.key), d.value) << d.key;
}

TEST (DoubleScope, PatchAttributesWinOverDefaults)
{
    auto p = test::patchWithObject ("2xscope", { { "radius_maximum", "0.9" }, { "radius", "0.25" }, { "retriggervalue", "0.002847" } });
    ASSERT_TRUE (p.ok()) << p.error();
    EXPECT_EQ (p.target()->getAttribute ("radius_maximum"), "0.9");
    EXPECT_FLOAT_EQ (scopeOf (p).getRadius(), 0.25f);
    EXPECT_FLOAT_EQ (scopeOf (p).getRetriggerValue(), 0.002847f);
}

TEST (DoubleScope, BufferTimeSetsTheSweepLength)
{
    auto p = test::patchWithObject ("2xscope", {}, 48000.0f);
    ASSERT_TRUE (p.ok()) << p.error();
    auto& s = scopeOf (p);

    const struct { float ms; int length; } cases[] = {
        { 7.779f, 373 }, { 0.0f, 8 }, { 0.1f, 8 }, { 10000.0f, 262143 }, { 1000.0f, 48000 },
    };

    for (const auto& c : cases)
    {
        p.sendFloat (1, c.ms);
        EXPECT_EQ (s.getSweepLength(), c.length) << c.ms;
    }

    // A new sample rate keeps the time and recomputes the length.
    p.sendFloat (1, 10.0f);
    s.setSampleRate (96000.0f);
    EXPECT_EQ (s.getSweepLength(), 960);
}

TEST (DoubleScope, MessagesOnTheControlInlets)
{
    auto p = test::patchWithObject ("2xscope");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& s = scopeOf (p);

    p.sendFloat (8, -0.4f);
    p.sendFloat (9, 0.982487f);
    p.sendFloat (5, 1.0f);
    EXPECT_FLOAT_EQ (s.getRadius(), -0.4f);
    EXPECT_FLOAT_EQ (s.getScale(), 0.982487f);
    EXPECT_EQ (s.getDisplayType(), 1);

    EXPECT_FALSE (s.takeRampRestart());
    p.sendBang (7);
    EXPECT_TRUE (s.takeRampRestart());
    EXPECT_FALSE (s.takeRampRestart());

    // A bang on the buffer-size inlet is passed on from outlet 1.
    p.sendBang (1);
    EXPECT_EQ (p.count (1), 1);

    // "@" texts set attributes (the placement texts of the face).
    p.sendString (8, "@radius_maximum 0.57");
    EXPECT_EQ (s.getAttribute ("radius_maximum"), "0.57");
}

// Captured pairs carry the ramp-in factor of their place in the ramp, which a
// bang on the ramp-in inlet restarts at the next captured sample, once.
TEST (DoubleScope, RampInRestartsOnceAfterABang)
{
    auto p = test::patchWithObject ("2xscope");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& s = scopeOf (p);
    s.setSampleRate (44100.0f);
    p.sendFloat (1, 1000.0f); // a sweep longer than the test
    p.setSignal (0, std::vector<float> (64, 0.25f));
    p.setSignal (10, std::vector<float> (64, -0.25f));
    p.setSignal (6, std::vector<float> (64, 1.0f));
    ASSERT_GT (s.getRampLength(), 200);
    ASSERT_NE (s.rampAt (0), s.rampAt (64));

    // The ramp positions that each block's records should carry.
    const int expectedStarts[] = { 0, 64, 0, 64 };

    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE (block);

        if (block == 2)
            p.sendBang (7);

        p.render (64);

        Kestro_doublescope::SampleInfo record;
        int count = 0;

        while (s.pop (record))
        {
            ASSERT_LT (count, 64);
            EXPECT_EQ (record.ramp, s.rampAt (expectedStarts[block] + count)) << "record " << count;
            ++count;
        }

        EXPECT_EQ (count, 64);
    }
}

TEST (DoubleScope, OutletZeroIsSilentAndRenderingDoesNotAllocate)
{
    auto p = test::patchWithObject ("2xscope");
    ASSERT_TRUE (p.ok()) << p.error();
    p.setSignal (0, { 0.5f });
    p.setSignal (10, { -0.5f });
    p.setSignal (6, { 1.0f });
    p.render (64);
    p.render (64);

    for (float x : p.output (0))
        EXPECT_EQ (x, 0.0f);

    EXPECT_NO_ALLOCATION (p.render (64));
}
TEST (DoubleScope, CapturedPairsCarryTheRampInCurve)
{
    // Two scopes with ramps of different lengths: each capture follows its own curve,
    // 0 at the start and 1 from its end on.
    const struct { const char* rampMs; int length; } cases[] = { { "1", 48 }, { "0.5", 24 }, { "1", 48 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rampMs);
        auto p = test::patchWithObject ("2xscope", { { "ramp-in-time", c.rampMs } }, 48000.0f);
        ASSERT_TRUE (p.ok()) << p.error();
        auto& s = scopeOf (p);
        EXPECT_EQ (s.getRampLength(), c.length);

        p.sendFloat (1, 10.0f); // a 480-sample sweep, longer than the block
        p.setSignal (0, { 0.5f });
        p.setSignal (10, { -0.25f });
        p.setSignal (6, { 1.0f });
        p.render (64);

        std::vector<Kestro_doublescope::SampleInfo> captured;
        Kestro_doublescope::SampleInfo record;

        while (s.pop (record))
            captured.push_back (record);

        ASSERT_EQ (captured.size(), 64u);

        for (int k = 0; k < 64; ++k)
        {
            const auto& r = captured[(size_t) k];
            const double x = (double) k / c.length;
            const double expected = k < c.length ? 1.0 - (x - 1.0) * (x - 1.0) * std::cos (1.4 * 3.141592653589793 * x) : 1.0;
            EXPECT_NEAR (r.ramp, expected, 1.0e-5) << k;
            EXPECT_EQ (r.index, k);
            EXPECT_EQ (r.value1, 0.5f);
            EXPECT_EQ (r.value2, -0.25f);
        }
    }
}

// A scope whose ring fills (no view drains it) drops its records, but its sweep
// goes on exactly as in a scope that is drained every block: once both are
// drained, they capture the same records. Triggers that start sweeps inside
// blocks, sweeps shorter and longer than a block, an unconnected trigger, a
// ramp restart while full and odd block lengths.
TEST (DoubleScope, AFullRingDropsRecordsWhileTheSweepGoesOn)
{
    const struct
    {
        const char* name;
        float sweepMs;
        float threshold;
        bool triggerConnected;
        int blockLengths[3];
    } cases[] = {
        { "short sweeps, steady trigger", 0.3f, 0.0f, true, { 64, 64, 64 } },
        { "sweeps longer than a block", 5.0f, 0.2f, true, { 64, 37, 1 } },
        { "rising edges inside blocks", 1.0f, 0.5f, true, { 37, 64, 100 } },
        { "no trigger connected", 0.7f, 0.0f, false, { 64, 13, 64 } },
        { "short sweeps, high threshold", 0.3f, 0.97f, true, { 64, 64, 7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto drained = test::patchWithObject ("2xscope", { { "ramp-in-time", "20" } }, 48000.0f);
        auto full = test::patchWithObject ("2xscope", { { "ramp-in-time", "20" } }, 48000.0f);
        ASSERT_TRUE (drained.ok() && full.ok());
        test::Patch* both[] = { &drained, &full };

        for (auto* p : both)
        {
            p->sendFloat (1, c.sweepMs);
            p->sendFloat (3, c.threshold);
        }

        Kestro_doublescope::SampleInfo record;
        std::vector<Kestro_doublescope::SampleInfo> captured[2];

        for (int block = 0; block < 300; ++block)
        {
            const int n = c.blockLengths[block % 3];
            std::vector<float> a ((size_t) n), b ((size_t) n), t ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                const int k = block * 61 + i;
                a[(size_t) i] = (float) (k % 97) / 97.0f;
                b[(size_t) i] = -a[(size_t) i];
                t[(size_t) i] = (float) (k % 45) / 45.0f; // a sawtooth: one rising edge every 45 samples
            }

            // A ramp restart while the ring is full (the ramp is still short of
            // its end when the comparison starts), and one after.
            const bool restart = block == 190 || block == 250;

            for (auto* p : both)
            {
                p->setSignal (0, a);
                p->setSignal (10, b);

                if (c.triggerConnected)
                    p->setSignal (6, t);

                if (restart)
                    p->sendBang (7);
            }

            for (auto* p : both)
                p->render (n);

            // The drained one every block; the full one first after block 199,
            // when its ring must be full. From block 200 on both capture alike.
            while (scopeOf (drained).pop (record))
                if (block >= 200)
                    captured[0].push_back (record);

            if (block == 199)
            {
                int waiting = 0;

                while (scopeOf (full).pop (record))
                    ++waiting;

                ASSERT_EQ (waiting, Kestro_doublescope::captureCapacity) << "the ring never filled";
            }
            else if (block >= 200)
            {
                while (scopeOf (full).pop (record))
                    captured[1].push_back (record);
            }
        }

        ASSERT_FALSE (captured[0].empty());
        ASSERT_EQ (captured[0].size(), captured[1].size());

        for (size_t k = 0; k < captured[0].size(); ++k)
        {
            const auto& x = captured[0][k];
            const auto& y = captured[1][k];
            ASSERT_TRUE (x.value1 == y.value1 && x.value2 == y.value2 && x.index == y.index && x.ramp == y.ramp)
                << "record " << k << ": index " << x.index << " vs " << y.index << ", ramp " << x.ramp << " vs " << y.ramp;
        }
    }
}

TEST (DoubleScope, SamplerPlaysSilenceUntilItRecordsThenWhatItRecorded)
{
    auto p = test::patchWithObject ("2xscope", {}, 48000.0f);
    ASSERT_TRUE (p.ok()) << p.error();
    p.sendFloat (5, 1.0f); // sampler
    p.sendFloat (1, 1.0f); // 48 samples

    std::vector<float> ramp;

    for (int k = 0; k < 48; ++k)
        ramp.push_back ((float) (k + 1) / 48.0f);

    p.setSignal (0, ramp);
    p.sendFloat (3, 1.0f); // play before anything was recorded
    p.render (48);

    for (float x : p.output (0))
        EXPECT_EQ (x, 0.0f);

    p.sendFloat (3, 2.0f); // record
    p.render (48);
    p.setSignal (0, { 0.0f });
    p.sendFloat (3, 1.0f); // play
    p.render (48);
    EXPECT_EQ (p.output (0), ramp);
}

/** How many of the pages under count floats at data are resident. */
size_t residentPages (const float* data, size_t count, size_t& pages)
{
    const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
    const auto begin = reinterpret_cast<uintptr_t> (data) & ~(pageSize - 1);
    const auto end = reinterpret_cast<uintptr_t> (data + count);
    pages = (end - begin + pageSize - 1) / pageSize;
    std::vector<unsigned char> resident (pages);

    if (mincore (reinterpret_cast<void*> (begin), end - begin, resident.data()) != 0)
        return 0;

    return (size_t) std::count_if (resident.begin(), resident.end(), [] (unsigned char r) { return (r & 1) != 0; });
}

// The sampler's recording is made present on the message thread, when the sampler
// is chosen or the rate is set while it is, never left to the audio thread's first
// writes; nothing recorded changes.
TEST (DoubleScope, ChoosingTheSamplerMakesItsRecordingPresent)
{
    struct Choice { const char* how; bool atRate; };
    for (const auto& c : { Choice { "chosen by message", false }, Choice { "rate set while chosen", true } })
    {
        SCOPED_TRACE (c.how);
        auto p = test::patchWithObject ("2xscope", {}, 48000.0f);
        ASSERT_TRUE (p.ok()) << p.error();
        auto& s = scopeOf (p);

        if (c.atRate)
        {
            s.floatvalue (5, std::array<float, 1> { 1.0f }.data());
            // Pages that were present already would hide the rate's own work.
            const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
            const auto first = (reinterpret_cast<uintptr_t> (s.getRecording()) + page - 1) & ~(page - 1);
            const auto last = reinterpret_cast<uintptr_t> (s.getRecording() + Kestro_doublescope::maxSweepLength + 1) & ~(page - 1);
            madvise (reinterpret_cast<void*> (first), last - first, MADV_DONTNEED);
            s.setSampleRate (44100.0f);
        }
        else
        {
            p.sendFloat (5, 1.0f);
        }

        size_t pages = 0;
        EXPECT_EQ (residentPages (s.getRecording(), Kestro_doublescope::maxSweepLength + 1, pages), pages);
        EXPECT_GT (pages, 200u);

        for (int k = 0; k <= Kestro_doublescope::maxSweepLength; k += 1021)
            ASSERT_EQ (s.getRecording()[k], 0.0f) << k;
    }
}

} // namespace
