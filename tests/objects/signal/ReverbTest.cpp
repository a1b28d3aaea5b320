#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "engine/IdleSleep.h"
#include "engine/VectorPaths.h"
#include "objects/signal/reverb.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
freereverb& reverbOf (test::Patch& p)
{
    return *dynamic_cast<freereverb*> (p.target());
}

double energy (const std::vector<float>& block)
{
    double sum = 0.0;

    for (float v : block)
        sum += (double) v * v;

    return sum;
}

/** Two reverbs fed alike, one running its fast paths and one the plain loops. */
struct FastAndPlain
{
    test::Patch fast = test::patchWithObject ("reverb");
    test::Patch plain = test::patchWithObject ("reverb");

    FastAndPlain()
    {
        if (plain.ok())
            reverbOf (plain).reference = true;
    }

    bool ok() const { return fast.ok() && plain.ok(); }

    void sendFloat (int inlet, float value)
    {
        fast.sendFloat (inlet, value);
        plain.sendFloat (inlet, value);
    }

    void render (const std::vector<float>& left, const std::vector<float>& right)
    {
        for (auto* p : { &fast, &plain })
        {
            p->setSignal (0, left);
            p->setSignal (9, right);
            p->render ((int) left.size());
        }
    }

    /** Both sides' last blocks bit for bit; with nansAlike, two NaNs count as equal
        whatever their sign and payload. */
    ::testing::AssertionResult sameBits (bool nansAlike = false)
    {
        for (int side = 0; side < 2; ++side)
        {
            const auto& a = fast.output (side);
            const auto& b = plain.output (side);

            if (a.size() != b.size())
                return ::testing::AssertionFailure() << "side " << side << ": " << a.size() << " vs " << b.size() << " samples";

            for (size_t i = 0; i < a.size(); ++i)
                if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0 && ! (nansAlike && std::isnan (a[i]) && std::isnan (b[i])))
                    return ::testing::AssertionFailure() << "side " << side << " sample " << i << ": " << a[i] << " vs " << b[i];
        }

        return ::testing::AssertionSuccess();
    }
};

TEST (Reverb, NewObjectOutputsTheQuantisedDryInput)
{
    const struct { float in, out; } cases[] = {
        { 0.3f, 1228.0f / 4096.0f }, { -0.00001f, 0.0f }, { -0.3f, -1228.0f / 4096.0f }, { 1e30f, 1e30f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        auto p = test::patchWithObject ("reverb");
        ASSERT_TRUE (p.ok()) << p.error();
        p->setSignal (0, { c.in });
        p->setSignal (9, { c.in });
        p->render (256);

        for (int side = 0; side < 2; ++side)
            for (float v : p->output (side))
                ASSERT_EQ (v, c.out);
    }
}

TEST (Reverb, NeverWritesIntoItsInputBlocks)
{
    auto p = test::patchWithObject ("reverb");
    p->sendFloat (10, 0.5f); // the DC filter changes every sample it conditions
    p->sendFloat (8, 1.0f);
    p->setSignal (0, { 0.3f, -0.7f, 0.123f });
    p->render (300);

    const float* left = p->sources[0]->getOutlets()[0]->buffer;
    const float expected[] = { 0.3f, -0.7f, 0.123f };

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (left[i], expected[i % 3]) << i;

    // The unconnected right inlet reads the shared silent block, which must stay silent.
    const float* silence = SimpleInlet::emptyBuffer();

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (silence[i], 0.0f) << i;
}

TEST (Reverb, SizesAreClampedAndConvertedToSamples)
{
    auto p = test::patchWithObject ("reverb");
    auto& r = reverbOf (p);

    p->sendFloat (1, 20.0f);
    EXPECT_EQ (r.fuseSize, 10.0f);
    EXPECT_EQ (r.allpasses[0].getLength(), 65535) << "the buffer limit, not 441000";

    p->sendFloat (1, 0.01f);
    EXPECT_EQ (r.allpasses[0].getLength(), 441);
    EXPECT_EQ (r.allpasses[5].getLength(), (int) (2.219315f * 0.01f * 44100.0f));

    p->sendFloat (1, -3.0f);
    EXPECT_EQ (r.allpasses[3].getLength(), 1);

    p->sendFloat (4, 0.0f);
    EXPECT_EQ (r.earlyTime, 0.001f);
    EXPECT_FLOAT_EQ (r.combs[0].getDelay(), 44.1f * 0.001f);
    EXPECT_FLOAT_EQ (r.combs[9].getDelay(), 44.1f * (0.001f * 1.893311f));

    p->sendFloat (4, 10.0f);
    EXPECT_FLOAT_EQ (r.combs[1].getDelay(), 441.0f * 1.241068f);

    p->sendFloat (4, 1e9f);
    EXPECT_EQ (r.combs[4].getDelay(), 65535.0f);
}

TEST (Reverb, LfoRateUsesTheFixedConversionRate)
{
    auto p = test::patchWithObject ("reverb", {}, 48000.0f);
    auto& r = reverbOf (p);

    p->sendFloat (12, 1.0f);
    EXPECT_EQ (r.combs[0].getModIncrement(), (float) (1.0 / 44100.0));
    EXPECT_EQ (r.combs[5].getModIncrement(), (float) (1.020863f * (1.0 / 44100.0)));

    for (float off : { 0.0f, -2.0f })
    {
        p->sendFloat (12, off);
        EXPECT_EQ (r.combs[3].getModIncrement(), 0.0f);
    }
}

TEST (Reverb, WetPathFadesInAndOut)
{
    auto p = test::patchWithObject ("reverb");
    auto& r = reverbOf (p);
    p->setSignal (0, { 0.5f, -0.25f });
    p->setSignal (9, { 0.25f });

    p->sendFloat (8, 1.0f);
    p->render (250);
    EXPECT_EQ (r.fadeGain, 249.0f / 500.0f);
    p->render (500);
    EXPECT_EQ (r.fadeGain, 499.0f / 500.0f) << "a fade-in settles one step short of 1";
    const float wetLevel = r.smoothedWet;
    EXPECT_GT (wetLevel, 0.97f);

    p->sendFloat (8, 0.0f);
    EXPECT_TRUE (r.fadingOut);
    p->render (300);
    EXPECT_EQ (r.fadeGain, 201.0f / 500.0f);
    p->render (700);
    EXPECT_EQ (r.fadeGain, 1.0f / 500.0f) << "a fade-out settles one step above 0";
    EXPECT_LT (r.smoothedWet, wetLevel * 0.01f);

    // The wet target is clamped; the combs' mix targets take the number as received.
    p->sendFloat (8, 3.0f);
    EXPECT_EQ (r.wetTarget, 1.0f);
    EXPECT_FALSE (r.fadingOut);
    EXPECT_EQ (r.combs[2].mixTarget, 3.0f);
}

TEST (Reverb, ImpulseLeavesATailThatDecays)
{
    auto p = test::patchWithObject ("reverb");
    p->sendFloat (1, 0.05f);  // fuse size
    p->sendFloat (2, 0.6f);   // fuse density
    p->sendFloat (3, 0.3f);   // fuse absorption
    p->sendFloat (4, 30.0f);  // early reflections size
    p->sendFloat (5, 0.8f);   // early reflections density
    p->sendFloat (6, 0.3f);   // early reflections absorption
    p->sendFloat (7, 0.5f);   // early/late mix
    p->sendFloat (8, 1.0f);   // wet
    p->sendFloat (11, 0.5f);  // lfo depth
    p->sendFloat (12, 0.7f);  // lfo rate

    p->setSignal (0, { 0.0f });
    p->setSignal (9, { 0.0f });

    for (int block = 0; block < 8; ++block) // let the wet amount and the comb mix settle
        p->render (512);

    std::vector<float> impulse (512, 0.0f);
    impulse[0] = 1.0f;
    p->setSignal (0, impulse);
    p->setSignal (9, impulse);
    p->render (512);
    p->setSignal (0, { 0.0f });
    p->setSignal (9, { 0.0f });

    std::vector<double> tail;

    for (int block = 0; block < 200; ++block)
    {
        p->render (512);
        tail.push_back (energy (p->output (0)) + energy (p->output (1)));
    }

    EXPECT_GT (tail[1], 1e-6) << "the reverb rings after the impulse";
    EXPECT_LT (tail[199], tail[1] * 1e-3) << "and the ring dies away";

    for (double e : tail)
        ASSERT_TRUE (std::isfinite (e));

    EXPECT_NO_ALLOCATION (p->render (512));
}

// The lines start as zeros and are cleared only once a render has written them:
// whatever an earlier reverb left in memory, or this one before its activation, must
// not ring on.
TEST (Reverb, LinesStartSilentAndActivationSilencesWhatRang)
{
    const auto settle = [] (test::Patch& p)
    {
        p->sendFloat (1, 1.0f);   // fuse size: the longest allpasses
        p->sendFloat (2, 0.9f);   // fuse density
        p->sendFloat (4, 200.0f); // early reflections size: the longest combs
        p->sendFloat (5, 0.9f);   // early reflections density
        p->sendFloat (7, 0.5f);   // early/late mix
        p->sendFloat (8, 1.0f);   // wet
    };

    const auto ring = [] (test::Patch& p)
    {
        std::vector<float> noise (512);
        uint32_t seed = 12345u;

        for (int block = 0; block < 160; ++block) // past a whole line of 65536 samples
        {
            for (auto& v : noise)
                v = (float) ((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;

            p->setSignal (0, noise);
            p->setSignal (9, noise);
            p->render (512);
        }
    };

    const auto tailEnergy = [] (test::Patch& p)
    {
        p->setSignal (0, { 0.0f });
        p->setSignal (9, { 0.0f });
        double sum = 0.0;

        for (int block = 0; block < 64; ++block)
        {
            p->render (512);

            if (block >= 16) // past the comb damping's own decay
                sum += energy (p->output (0)) + energy (p->output (1));
        }

        return sum;
    };

    // A reverb made after another one rang and was freed hears only silence.
    {
        auto earlier = std::make_unique<test::Patch> (test::patchWithObject ("reverb"));
        ASSERT_TRUE ((*earlier)->ok());
        settle (*earlier);
        ring (*earlier);
        earlier.reset();

        auto fresh = test::patchWithObject ("reverb");
        ASSERT_TRUE (fresh->ok());
        settle (fresh);
        EXPECT_EQ (tailEnergy (fresh), 0.0);
    }

    // The same ringing with and without an activation in between: activated, the
    // lines are cleared and the tail is (almost) gone.
    double tails[2] = {};

    for (const bool activate : { false, true })
    {
        SCOPED_TRACE (activate);
        auto p = test::patchWithObject ("reverb");
        ASSERT_TRUE (p->ok());
        settle (p);
        ring (p);

        if (activate)
            reverbOf (p).activate();

        tails[activate ? 1 : 0] = tailEnergy (p);
    }

    EXPECT_GT (tails[0], 1e-3);
    EXPECT_LT (tails[1], tails[0] * 1e-3);
}

// The comb modulation must keep every read position behind its write index and
// within the buffer, at every size, rate and depth: otherwise it reads samples
// that are about to be overwritten (65536 samples old) instead of the delay.
TEST (Reverb, ModulationKeepsReadingBehindTheWriteIndex)
{
    const float sizesMs[] = { 0.0f, 0.05f, 1.0f, 10.0f, 100.0f, 1500.0f };
    const float ratesHz[] = { 0.05f, 0.7f, 5.0f, 300.0f, 22050.0f };

    for (float size : sizesMs)
    {
        for (float rate : ratesHz)
        {
            SCOPED_TRACE (testing::Message() << size << " ms, " << rate << " Hz");
            auto p = test::patchWithObject ("reverb");
            auto& r = reverbOf (p);
            p->setSignal (0, { 0.1f });
            p->setSignal (9, { -0.1f });
            p->sendFloat (4, size);
            p->sendFloat (11, 1.0f);
            p->sendFloat (12, rate);

            for (int block = 0; block < 120; ++block)
            {
                if (block == 60)
                    p->sendFloat (12, rate * 0.01f); // a rate change in mid-swing
                if (block == 90)
                    p->sendFloat (12, 0.0f); // frozen phase: no drift either

                p->render (512);

                for (const auto& comb : r.combs)
                {
                    const double floor = std::min (3.0, (double) comb.getDelay()) - 1e-6;
                    const double lag = comb.lagBehindWrite();
                    ASSERT_GE (lag, floor) << "block " << block;
                    ASSERT_LE (lag, 65536.0) << "block " << block;
                }
            }
        }
    }
}

// Two combs rendered together must give each comb's own render bit for bit:
// the reverb's output may not depend on how its combs are scheduled. The cases
// cover the modulation's bounds (no room, a fast rate, a delay near the buffer
// length, rate and depth changes in mid-swing), a frozen phase and combs that
// differ in every setting.
// Two combs in a pair, and four (the pair's settings twice) or two in a group, must
// each give its own loop's bits, also across blocks skipped in silence.
TEST (Reverb, CombPairsAndGroupsRenderLikeEachCombAlone)
{
    struct CombSettings
    {
        float delay, rate, depth, feedback, damping, mix;
    };

    const struct
    {
        const char* name;
        CombSettings a, b;
        bool depthEachHalfCycle = false; // blocks of half a cycle, shallow while rising, deep while falling
    } cases[] = {
        { "typical", { 1764.0f, 0.4f, 0.5f, 0.8f, 0.3f, 0.5f }, { 2189.3f, 0.5f, 0.5f, 0.8f, 0.3f, 0.5f } },
        { "no room", { 0.0f, 5.0f, 1.0f, 0.9f, 0.0f, 1.0f }, { 2.5f, 300.0f, 1.0f, 0.2f, 1.0f, 0.0f } },
        { "fast, near the end", { 65535.0f, 22050.0f, 1.0f, 0.99f, 0.7f, 0.3f }, { 65533.7f, 11025.0f, 0.3f, 0.5f, 0.2f, 0.9f } },
        { "pushed down to the bound behind", { 65500.0f, 44100.0f / 666.0f, 1.0f, 0.7f, 0.4f, 0.6f },
          { 65510.5f, 44100.0f / 666.0f, 1.0f, 0.3f, 0.6f, 0.4f }, true },
        { "frozen and still", { 441.5f, 0.0f, 1.0f, 0.6f, 0.5f, 0.5f }, { 3.0f, 0.05f, 0.0f, 0.0f, 0.5f, 2.0f } },
    };
    const int blockLengths[] = { 1, 64, 333, 4096 };

    const auto setUp = [] (rvb_comb& c, const CombSettings& s) {
        c.feedback = s.feedback;
        c.damping = s.damping;
        c.dampingComplement = 1.0f - s.damping;
        c.mixTarget = s.mix;
        c.depth = s.depth;
        c.setRate (s.rate);
        c.setDelay (s.delay);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto alone = std::make_unique<rvb_comb[]> (2);
        auto paired = std::make_unique<rvb_comb[]> (2);
        auto grouped = std::make_unique<rvb_comb[]> (4);
        auto groupedTwo = std::make_unique<rvb_comb[]> (2);

        for (rvb_comb* pair : { alone.get(), paired.get(), grouped.get(), grouped.get() + 2, groupedTwo.get() })
        {
            setUp (pair[0], c.a);
            setUp (pair[1], c.b);
        }

        rvb_comb* const group[] = { &grouped[0], &grouped[1], &grouped[2], &grouped[3] };
        rvb_comb* const groupOfTwo[] = { &groupedTwo[0], &groupedTwo[1] };
        std::vector<float> groupedOut[4], groupedTwoOut[2];

        std::vector<float> inA (4096), inB (4096);
        std::vector<float> aloneA (4096), aloneB (4096), pairedA (4096), pairedB (4096);
        uint32_t noise = 12345;

        for (int block = 0; block < 80; ++block)
        {
            const int n = c.depthEachHalfCycle ? 333 : blockLengths[block % 4];

            for (rvb_comb* comb : { &alone[0], &alone[1], &paired[0], &paired[1], &grouped[0], &grouped[1], &grouped[2],
                                    &grouped[3], &groupedTwo[0], &groupedTwo[1] })
            {
                // Rate or depth changes in mid-swing drive the displacement into its bounds.
                if (c.depthEachHalfCycle)
                    comb->depth = block % 2 == 0 ? 0.01f : 1.0f;
                else if (block % 20 == 10)
                    comb->setRate (comb->getModIncrement() * 44100.0f * (block % 40 == 10 ? 0.01f : 100.0f));
            }

            for (int i = 0; i < n; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                inA[(size_t) i] = (float) (noise >> 8) / 16777216.0f - 0.5f;
                inB[(size_t) i] = block % 7 == 3 ? 0.0f : -inA[(size_t) i] * 0.75f;
            }

            // Now and then a block in silence, skipped: the lines keep what they
            // hold, so only the positions and the modulation are compared after it.
            if (block % 9 == 4)
            {
                alone[0].skipSilence (n);
                alone[1].skipSilence (n);
                paired[0].skipSilence (n);
                paired[1].skipSilence (n);
                rvb_comb::skipSilenceGroup (group, 4, n);
                rvb_comb::skipSilenceGroup (groupOfTwo, 2, n);
            }
            else
            {
                alone[0].process (inA.data(), aloneA.data(), n);
                alone[1].process (inB.data(), aloneB.data(), n);
                rvb_comb::processPair (paired[0], paired[1], inA.data(), inB.data(), pairedA.data(), pairedB.data(), n);

                for (auto& out : groupedOut)
                    out.resize ((size_t) n);

                for (auto& out : groupedTwoOut)
                    out.resize ((size_t) n);

                const float* groupIn[] = { inA.data(), inB.data(), inA.data(), inB.data() };
                float* groupOut[] = { groupedOut[0].data(), groupedOut[1].data(), groupedOut[2].data(), groupedOut[3].data() };
                float* groupTwoOut[] = { groupedTwoOut[0].data(), groupedTwoOut[1].data() };
                rvb_comb::processGroup (group, groupIn, groupOut, 4, n);
                rvb_comb::processGroup (groupOfTwo, groupIn, groupTwoOut, 2, n);

                for (const float* out : { pairedA.data(), groupOut[0], groupOut[2], groupTwoOut[0] })
                    ASSERT_EQ (0, std::memcmp (aloneA.data(), out, (size_t) n * sizeof (float))) << "block " << block;

                for (const float* out : { pairedB.data(), groupOut[1], groupOut[3], groupTwoOut[1] })
                    ASSERT_EQ (0, std::memcmp (aloneB.data(), out, (size_t) n * sizeof (float))) << "block " << block;
            }

            for (const rvb_comb* comb : { &paired[0], &grouped[0], &grouped[2], &groupedTwo[0] })
                ASSERT_EQ (alone[0].lagBehindWrite(), comb->lagBehindWrite()) << "block " << block;

            for (const rvb_comb* comb : { &paired[1], &grouped[1], &grouped[3], &groupedTwo[1] })
                ASSERT_EQ (alone[1].lagBehindWrite(), comb->lagBehindWrite()) << "block " << block;
        }
    }
}

// Without gain or damping an allpass is a plain delay of its length: its read
// and write indices must stay that far apart, across the buffer's end too, and
// a new length must move only the read index.
TEST (Reverb, AllpassWithoutGainDelaysByItsLength)
{
    const int lengths[] = { 1, 2, 441, 65535 };
    const int blockLengths[] = { 1, 64, 333, 4096 };

    for (int length : lengths)
    {
        SCOPED_TRACE (length);
        auto allpass = std::make_unique<ReverbAllpass>();
        allpass->damping = 0.0f;
        allpass->dampingComplement = 1.0f;
        allpass->gain = 0.0f;
        allpass->setLength (length);

        std::vector<float> history, io;
        int done = 0;

        for (int block = 0; done < 150000; ++block)
        {
            const int n = blockLengths[block % 4];
            io.resize ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                io[(size_t) i] = (float) ((done + i) % 9973 + 1);
                history.push_back (io[(size_t) i]);
            }

            allpass->process (io.data(), n);

            for (int i = 0; i < n; ++i)
            {
                const int from = done + i - length;
                ASSERT_EQ (io[(size_t) i], from >= 0 ? history[(size_t) from] : 0.0f) << "sample " << done + i;
            }

            done += n;
        }
    }
}

// clear() must silence the whole delay memory, whichever part the last samples
// went to: afterwards a plain delay of the longest length reads nothing but zeros.
TEST (Reverb, ClearedAllpassReadsOnlySilence)
{
    for (int written : { 1000, 65535, 100000 })
    {
        SCOPED_TRACE (written);
        auto allpass = std::make_unique<ReverbAllpass>();
        allpass->damping = 0.0f;
        allpass->dampingComplement = 1.0f;
        allpass->gain = 0.0f;
        allpass->setLength (65535);

        std::vector<float> io (4096);

        for (int done = 0; done < written; done += (int) io.size())
        {
            const int n = std::min ((int) io.size(), written - done);
            std::fill (io.begin(), io.end(), 0.75f);
            allpass->process (io.data(), n);
        }

        allpass->clear();

        for (int done = 0; done < 2 * 65536; done += (int) io.size())
        {
            std::fill (io.begin(), io.end(), 0.0f);
            allpass->process (io.data(), (int) io.size());

            for (size_t i = 0; i < io.size(); ++i)
                ASSERT_EQ (io[i], 0.0f) << "sample " << done + (int) i;
        }
    }
}

TEST (Reverb, ParametersClampAndIgnoreSignalInlets)
{
    auto p = test::patchWithObject ("reverb");
    auto& r = reverbOf (p);

    p->sendFloat (2, 5.0f);
    EXPECT_EQ (r.allpasses[0].gain, 0.9999f);
    p->sendFloat (3, 0.0f);
    EXPECT_EQ (r.allpasses[1].damping, 0.001f);
    EXPECT_EQ (r.allpasses[1].dampingComplement, 1.0f - 0.001f);
    p->sendFloat (5, 2.0f);
    EXPECT_EQ (r.combs[0].feedback, 0.99f);
    p->sendFloat (6, -1.0f);
    EXPECT_EQ (r.combs[0].damping, 0.0f);
    EXPECT_EQ (r.combs[0].dampingComplement, 1.0f);
    p->sendFloat (7, 1.5f);
    EXPECT_EQ (r.lateWeight, 1.5f);
    p->sendFloat (10, -0.5f);
    EXPECT_EQ (r.dcCoefficient, 0.0f);
    p->sendFloat (11, 4.0f);
    EXPECT_EQ (r.combs[7].depth, 1.0f);

    p->sendFloat (0, 1.0f);
    p->sendFloat (9, 1.0f);
    p->sendBang (0);
    EXPECT_EQ (r.wetTarget, 0.0f);
}
} // namespace

// The late chain run side by side must give exactly what its units give one
// after another, across both buffer ends and at every block length; a unit
// whose length is below the block length makes the chain decline the block
// and leave every unit as it was.
TEST (Reverb, AllpassChainRendersLikeItsUnitsInTurn)
{
    constexpr int count = freereverb::numAllpasses;
    const struct
    {
        const char* name;
        int lengths[count];
    } cases[] = {
        { "long", { 13230, 15017, 17110, 21260, 24799, 29361 } },
        { "at the block length and the buffer limit", { 4096, 4097, 65535, 5000, 65534, 4100 } },
        { "one too short for long blocks", { 8000, 9000, 333, 12000, 13000, 14000 } },
        { "one below a block length", { 63, 64, 100, 200, 300, 400 } },
        { "short", { 1, 2, 63, 64, 65, 441 } },
    };
    const int blockLengths[] = { 1, 64, 333, 4096, 7 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto inTurn = std::make_unique<ReverbAllpass[]> (count);
        auto chained = std::make_unique<ReverbAllpass[]> (count);

        for (ReverbAllpass* units : { inTurn.get(), chained.get() })
        {
            for (int k = 0; k < count; ++k)
            {
                units[k].gain = 0.3f + 0.1f * (float) k;
                units[k].damping = 0.05f + 0.15f * (float) k;
                units[k].dampingComplement = 1.0f - units[k].damping;
                units[k].setLength (c.lengths[k]);
            }
        }

        std::vector<float> a (4096), b (4096), scratch ((size_t) count * 4096);
        uint32_t noise = 777;
        int chainedBlocks = 0;

        for (int block = 0, done = 0; done < 140000; ++block)
        {
            const int n = blockLengths[block % 5];

            for (int i = 0; i < n; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                a[(size_t) i] = b[(size_t) i] = (float) (noise >> 8) / 16777216.0f - 0.5f;
            }

            for (int k = 0; k < count; ++k)
                inTurn[k].process (a.data(), n);

            const bool fits = *std::min_element (std::begin (c.lengths), std::end (c.lengths)) >= n;
            ASSERT_EQ (fits, ReverbAllpass::processChain<count> (chained.get(), b.data(), n, scratch.data())) << "block " << block;

            if (! fits)
                for (int k = 0; k < count; ++k)
                    chained[k].process (b.data(), n);

            chainedBlocks += fits ? 1 : 0;
            ASSERT_EQ (0, std::memcmp (a.data(), b.data(), (size_t) n * sizeof (float))) << "block " << block;
            done += n;
        }

        EXPECT_GT (chainedBlocks, 0) << "the chain was never taken";
    }
}

// Every faster path (the ten combs side by side where the processor has the
// lanes, the late chain side by side, the output stage on a settled wet
// amount) must give the plain loops' bits: settings that reach each
// modulation bound, phases that wrap every other sample, read positions that
// pass the buffer's end, lengths below and above the block length, fades in
// and out, at block lengths from 1 to 4096, at every level this processor has.
TEST (Reverb, FastPathsRenderLikeThePlainLoops)
{
    using Settings = std::vector<std::pair<int, float>>;
    const struct
    {
        const char* name;
        Settings settings;
    } cases[] = {
        { "instrument-like", { { 1, 0.3f }, { 2, 0.7f }, { 3, 0.4f }, { 4, 40.0f }, { 5, 0.8f }, { 6, 0.3f }, { 7, 0.5f }, { 8, 0.5f }, { 10, 0.01f }, { 11, 0.5f }, { 12, 0.4f } } },
        { "defaults, tiny delays", { { 8, 0.5f } } },
        { "fast modulation", { { 1, 0.05f }, { 2, 0.6f }, { 3, 0.3f }, { 4, 30.0f }, { 5, 0.8f }, { 8, 1.0f }, { 11, 1.0f }, { 12, 300.0f } } },
        { "longest, phase wrapping", { { 1, 10.0f }, { 2, 0.9f }, { 3, 0.5f }, { 4, 1500.0f }, { 5, 0.95f }, { 6, 0.1f }, { 7, 0.3f }, { 8, 0.8f }, { 10, 0.5f }, { 11, 1.0f }, { 12, 22050.0f } } },
        { "delays near the block length", { { 1, 0.002f }, { 2, 0.9f }, { 3, 0.2f }, { 4, 2.0f }, { 5, 0.5f }, { 7, 0.4f }, { 8, 0.7f }, { 10, 1.0f }, { 11, 0.3f }, { 12, 3000.0f } } },
    };
    const int blockLengths[] = { 64, 1, 333, 4096, 7, 64, 64 };
    using lumetra::vectorPaths::Level;

    for (const Level level : lumetra::vectorPaths::levels)
    for (const auto& c : cases)
    {
        if ((int) level > (int) lumetra::vectorPaths::detected())
            continue;

        const lumetra::vectorPaths::ScopedLimit limit (level);
        SCOPED_TRACE (std::string (c.name) + ", " + lumetra::vectorPaths::name (level));
        FastAndPlain pair;
        ASSERT_TRUE (pair.ok());
        EXPECT_EQ (reverbOf (pair.fast).rendersWideBank(), rvb_comb::wideBankSupported());

        for (const auto& [inlet, value] : c.settings)
            pair.sendFloat (inlet, value);

        std::vector<float> left, right;
        uint32_t noise = 99;
        int done = 0;

        for (int block = 0; done < 140000; ++block)
        {
            const int n = blockLengths[block % 7];
            left.resize ((size_t) n);
            right.resize ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                left[(size_t) i] = (float) (noise >> 8) / 16777216.0f - 0.5f;
                right[(size_t) i] = block % 5 == 2 ? 0.0f : left[(size_t) i] * -0.5f + 0.1f;
            }

            // Fades out and back in, and a new wet amount to settle on.
            if (block == 60 || block == 90 || block == 120)
                pair.sendFloat (8, block == 60 ? 0.0f : (block == 90 ? 1.0f : 0.3f));

            pair.render (left, right);
            ASSERT_TRUE (pair.sameBits()) << "block " << block;

            done += n;
        }
    }

    if (! rvb_comb::wideBankSupported())
        GTEST_LOG_ (INFO) << "this processor has no lanes for the wide comb bank: only the plain comb pairs ran";
}

// A reverb whose tail is gone sleeps until a sample that is not a positive zero
// arrives. With a floor of 0 it waits for exact zeros (flushed denormals, as the
// processor renders) and every sample keeps the awake render's bits, asleep and
// after waking; with the floor it sleeps sooner and stays within it. The block
// lengths move the positions and the modulation across the lines' ends. Both the
// plain loops and the wide ones (where the processor has the lanes) sleep so.
TEST (Reverb, SleepsOnceItsTailIsGoneAndWakesAsTheAwakeRender)
{
    const juce::ScopedNoDenormals noDenormals;
    using Settings = std::vector<std::pair<int, float>>;
    const Settings instrumentLike { { 1, 0.03f }, { 2, 0.66f }, { 3, 0.4f }, { 4, 20.0f }, { 5, 0.6f }, { 6, 0.3f },
                                    { 7, 0.5f }, { 8, 0.5f }, { 10, 0.05f }, { 11, 0.3f }, { 12, 3.0f } };
    const Settings fastModulation { { 1, 0.01f }, { 2, 0.6f }, { 3, 0.3f }, { 4, 5.0f }, { 5, 0.5f },
                                    { 8, 1.0f }, { 11, 1.0f }, { 12, 300.0f } };
    const struct
    {
        const char* name;
        Settings settings;
        float floor;
        float bound; // 0: the same bits
    } cases[] = {
        { "exact zeros", instrumentLike, 0.0f, 0.0f },
        { "exact zeros, fast modulation", fastModulation, 0.0f, 0.0f },
        { "floor", instrumentLike, 1.0e-6f, 1.0e-6f },
        { "floor, fast modulation", fastModulation, 1.0e-6f, 1.0e-6f },
    };
    const int blockLengths[] = { 64, 1, 333, 4096, 7, 64, 64 };
    using lumetra::vectorPaths::Level;

    for (const Level level : lumetra::vectorPaths::levels)
    for (const auto& c : cases)
    {
        if ((int) level > (int) lumetra::vectorPaths::detected())
            continue;

        const lumetra::vectorPaths::ScopedLimit limit (level);
        SCOPED_TRACE (std::string (c.name) + ", " + lumetra::vectorPaths::name (level));
        auto sleeping = test::patchWithObject ("reverb");
        auto awake = test::patchWithObject ("reverb");
        ASSERT_TRUE (sleeping.ok() && awake.ok());
        reverbOf (sleeping).sleepFloor = c.floor;

        for (const auto& [inlet, value] : c.settings)
        {
            sleeping.sendFloat (inlet, value);
            awake.sendFloat (inlet, value);
        }

        std::vector<float> left, right;
        uint32_t noise = 7;
        int block = 0;

        // Renders samples of noise (or silence), compares every block, and
        // returns after `samples` or, with untilAsleep, once the reverb sleeps.
        const auto play = [&] (int samples, bool loud, bool untilAsleep)
        {
            for (int done = 0; done < samples && ! (untilAsleep && reverbOf (sleeping).isAsleep()); ++block)
            {
                const int n = blockLengths[block % 7];
                left.assign ((size_t) n, 0.0f);
                right.assign ((size_t) n, 0.0f);

                for (int i = 0; loud && i < n; ++i)
                {
                    noise = noise * 1664525u + 1013904223u;
                    left[(size_t) i] = (float) (noise >> 8) / 16777216.0f - 0.5f;
                    right[(size_t) i] = left[(size_t) i] * -0.5f;
                }

                sleeping.setSignal (0, left);
                sleeping.setSignal (9, right);
                sleeping.render (n);
                awake.setSignal (0, left);
                awake.setSignal (9, right);
                {
                    const lumetra::idleSleep::ScopedAwake alwaysAwake;
                    awake.render (n);
                }

                for (int side = 0; side < 2; ++side)
                {
                    const auto& a = sleeping.output (side);
                    const auto& b = awake.output (side);
                    ASSERT_EQ (a.size(), b.size());

                    for (size_t i = 0; i < a.size(); ++i)
                    {
                        if (c.bound == 0.0f)
                            ASSERT_EQ (0, std::memcmp (&a[i], &b[i], sizeof (float)))
                                << "block " << block << " side " << side << " sample " << i << ": " << a[i] << " vs " << b[i];
                        else
                            ASSERT_LE (std::abs (a[i] - b[i]), c.bound) << "block " << block << " sample " << i;
                    }
                }

                done += n;
            }
        };

        play (20000, true, false);
        EXPECT_FALSE (reverbOf (sleeping).isAsleep());
        play (60 * 44100, false, true);
        ASSERT_TRUE (reverbOf (sleeping).isAsleep()) << "the tail never died away";
        EXPECT_FALSE (reverbOf (awake).isAsleep());

        // Long asleep, then sound again: the positions and the modulation moved on
        // as the awake one's did.
        play (200000, false, false);
        EXPECT_TRUE (reverbOf (sleeping).isAsleep());
        EXPECT_NO_ALLOCATION (sleeping.render (64));
        EXPECT_NO_ALLOCATION (awake.render (64));
        play (20000, true, false);
        EXPECT_FALSE (reverbOf (sleeping).isAsleep());
        play (20000, false, false);
    }
}

// Only positive zeros let a sleeping reverb go on sleeping: a negative zero or a
// value that quantises to zero wakes it (the full render then follows the bits
// those give), and it sleeps again after a line's length of silence.
TEST (Reverb, AnySampleButAPositiveZeroWakesIt)
{
    const float wakers[] = { -0.0f, 1.0e-30f, -1.0f, std::numeric_limits<float>::quiet_NaN() };

    for (const float x : wakers)
    {
        SCOPED_TRACE (x);
        auto p = test::patchWithObject ("reverb");
        ASSERT_TRUE (p.ok());
        p->sendFloat (8, 0.5f);
        p->setSignal (0, { 0.0f });
        p->setSignal (9, { 0.0f });

        for (int b = 0; b < 40 && ! reverbOf (p).isAsleep(); ++b)
            p->render (4096);

        ASSERT_TRUE (reverbOf (p).isAsleep()) << "silence from the start sleeps after a line's length";

        std::vector<float> one (64, 0.0f);
        one[63] = x;
        p->setSignal (9, one);
        p->render (64);
        EXPECT_FALSE (reverbOf (p).isAsleep());
    }
}

// The input conditioning, split for the wide bank into a vector part before it
// and a recurrence inside it, must give the plain loops' bits on every kind of
// input: the signs of zeros and of values truncated to zero, values around the
// largest that the truncation converts and beyond, infinities, tiny and
// denormal numbers, and NaN, at block lengths that leave vector remainders.
// Where both give NaN, its sign and payload may differ: which operand's NaN an
// instruction passes on depends on the operand order the compiler picked, and
// the paths are compiled apart. At every level this processor has.
TEST (Reverb, InputConditioningRendersLikeThePlainLoops)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        std::vector<float> values;
    } cases[] = {
        { "zeros and small values", { 0.0f, -0.0f, -0.00001f, 0.00001f, -0.0002f, 1e-40f, -1e-40f, 0.3f, -0.3f } },
        { "around the exact truncation", { 2047.9998f, -2047.9998f, 2048.0f, -2048.0f, 2048.0002f, 4095.9f, -1e30f, 1e30f } },
        { "infinities", { inf, 0.25f, -inf, -0.25f } },
        { "NaN", { nan, 0.5f, -nan } },
    };
    const int blockLengths[] = { 1, 3, 64, 333, 4096, 5 };
    const float dcCoefficients[] = { 0.01f, 0.5f, 1.0f };
    using lumetra::vectorPaths::Level;

    for (const Level level : lumetra::vectorPaths::levels)
    for (const auto& c : cases)
    {
        if ((int) level > (int) lumetra::vectorPaths::detected())
            continue;

        const lumetra::vectorPaths::ScopedLimit limit (level);

        for (float dc : dcCoefficients)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", dc " << dc << ", " << lumetra::vectorPaths::name (level));
            FastAndPlain pair;
            ASSERT_TRUE (pair.ok());
            pair.sendFloat (10, dc);
            pair.sendFloat (8, 0.5f);

            std::vector<float> left, right;

            for (int block = 0; block < 12; ++block)
            {
                const int n = blockLengths[block % 6];
                left.resize ((size_t) n);
                right.resize ((size_t) n);

                for (int i = 0; i < n; ++i)
                {
                    left[(size_t) i] = c.values[(size_t) (i + block) % c.values.size()];
                    right[(size_t) i] = c.values[(size_t) (i * 7 + 3) % c.values.size()];
                }

                pair.render (left, right);
                ASSERT_TRUE (pair.sameBits (true)) << "block " << block;
            }
        }
    }
}

// A read position that starts within a buffer's first sample reads its first
// tap from the buffer's end: the faster paths must wrap it too, with the
// buffer full of earlier samples.
TEST (Reverb, ReadStartingWithinTheFirstSampleWrapsItsTap)
{
    FastAndPlain pair;
    ASSERT_TRUE (pair.ok());

    for (const auto& [inlet, value] : { std::pair { 5, 0.7f }, { 8, 0.5f }, { 11, 0.3f }, { 12, 0.7f } })
        pair.sendFloat (inlet, value);

    // A delay half a sample short of the write index, once every comb buffer
    // has been filled: comb 0 then reads from just after the buffer's start.
    constexpr int blockLength = 64;
    constexpr int writeIndex = 40000;
    const float earlyTime = ((float) writeIndex - 0.5f) / 44.1f;
    std::vector<float> left (blockLength), right (blockLength);
    uint32_t noise = 4242;

    for (int done = 0, block = 0; done < rvb_comb::bufferSize + writeIndex + 20 * blockLength; done += blockLength, ++block)
    {
        if (done == rvb_comb::bufferSize + writeIndex)
        {
            pair.sendFloat (4, earlyTime);
            const double lag = reverbOf (pair.fast).combs[0].lagBehindWrite();
            ASSERT_TRUE (lag > writeIndex - 1.0 && lag < writeIndex) << lag;
        }

        for (int i = 0; i < blockLength; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            left[(size_t) i] = (float) (noise >> 8) / 16777216.0f - 0.5f;
            right[(size_t) i] = -0.5f * left[(size_t) i];
        }

        pair.render (left, right);
        ASSERT_TRUE (pair.sameBits()) << "block " << block;
    }
}
