/*
 * Checks the qm7vis object and its ring view against values worked out by hand. The object tests
 * send floats to inlets and read attributes back; a float sent from another thread shows up once
 * SimpleAsyncRequest::runPending() has run. The view tests build a Visualiser, which puts a
 * recording fake in place of the view's drawing target, then call draw() and compare ring points,
 * alpha values and recorded calls.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "engine/SimpleAsyncRequest.h"
#include "views/qm7visUI.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

/** A "qm7vis" 100 x 100 whose view draws on a recording fake; frequency 1,
    timbre amount 0, no LFO or detune unless the case says otherwise. */
struct Visualiser
{
    explicit Visualiser (Attributes extra)
    {
        Attributes all { { "size_width", "100" }, { "size_height", "100" }, { "draw_background", "0" }, { "draw_frame", "0" },
                         { "frequency", "1" } };
        // The case's entries go last so that they win over a default of the same name:
        // FrequencyShrinksTheRings relies on its 13 replacing the 1 above.
        all.insert (all.end(), extra.begin(), extra.end());
        p = test::patchWithObject ("qm7vis", all);
        p->target()->getUI();
        view = dynamic_cast<qm7visUI*> (p->target()->getView());
        // The fake and its size are in place before init(). The view keeps the address of g, so a
        // Visualiser has to stay where it was built.
        view->drawing = &g;
        g.size = { 100.0, 100.0 };
        view->init();
    }

    void draw()
    {
        // Clearing first leaves the calls of one drawing in the record, so tests can count them
        // from index 0.
        g.clear();
        view->refreshAttributes();
        view->drawRect ({});
    }

    /** Rings with at least one visible segment. */
    std::vector<int> visibleRings()
    {
        std::vector<int> rings;

        // Point 0 ends no segment, so j starts at 1. Alpha is judged after truncation to 0..255: a
        // level of 0.003 gives 0.765, hence 0, and counts as invisible.
        for (int i = 0; i < qm7visUI::maxRings; ++i)
            for (int j = 1; j < view->ringCounts[i]; ++j)
                if ((int) (view->alphas[i][j] * 255.0f) != 0)
                {
                    rings.push_back (i);
                    break;
                }

        return rings;
    }

    test::Patch p;
    qm7visUI* view = nullptr;
    test::RecordingGraphics g;
};

TEST (qm7vis, InletsAndTheAttributesTheyWrite)
{
    // The row number is the inlet number, so the order of the rows is part of the test.
    const std::vector<std::pair<std::string, std::string>> ports {
        { "inlet1 - frequency (1-10)", "frequency" }, { "mod index (0-10)", "mod_index" }, { "lfo amount", "lfo_amount" },
        { "lfo rate", "lfo_rate" }, { "detune", "detune" }, { "distortion", "distortion" }, { "ampattack", "ampattack" },
        { "anpdecay", "ampdecay" }, { "ampsustain", "ampsustain" }, { "modattack", "modattack" }, { "moddecay", "moddecay" },
        { "modsustain", "modsustain" }, { "timbre env amt", "timbreenv" }, { "ampenvrpt", "ampenvrpt" }
    };
    auto p = test::patchWithObject ("qm7vis");
    auto* o = p->target();
    EXPECT_EQ (o->getDescription(), "qm7vis");
    EXPECT_EQ (o->getCategories(), "");
    ASSERT_EQ (o->getInlets().size(), ports.size());
    EXPECT_TRUE (o->getOutlets().empty());

    for (int i = 0; i < (int) ports.size(); ++i)
    {
        EXPECT_EQ (o->getInlets()[(size_t) i]->description, ports[(size_t) i].first);
        // Every inlet gets a different value, 0.5 for the first and 13.5 for the last, so a float
        // that lands in the wrong attribute is noticed.
        p->sendFloat (i, 0.5f + (float) i);
        EXPECT_EQ (o->getAttribute (ports[(size_t) i].second.c_str()), std::to_string (0.5f + (float) i)) << ports[(size_t) i].second;
    }
}

TEST (qm7vis, OffTheMessageThreadWritesOnTheMessageThread)
{
    auto p = test::patchWithObject ("qm7vis");
    std::thread audio ([&] { p->sendFloat (7, 0.25f); });
    // With the sender finished, an attribute that is still unchanged shows that the write was
    // deferred and not merely late.
    audio.join();
    EXPECT_NE (p->target()->getAttribute ("ampdecay"), "0.250000");
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (p->target()->getAttribute ("ampdecay"), "0.250000");
}

TEST (qm7vis, NumbersFromAnotherThreadDoNotAllocate)
{
    for (const char* name : { "qm7vis", "filterview" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        // The UI exists before the floats are sent, so the allocation check covers an object that
        // has its view.
        p->target()->getUI();
        std::thread audio ([&]
                           {
                               const float x = 0.5f;
                               EXPECT_NO_ALLOCATION (p->target()->floatvalue (0, &x));
                               EXPECT_NO_ALLOCATION (p->target()->floatvalue (3, &x));
                           });
        audio.join();
        SimpleAsyncRequest::runPending();
        EXPECT_EQ (p->target()->getAttribute (name == std::string ("qm7vis") ? "lfo_rate" : "display"), "0.500000") << name;
    }
}

TEST (qm7visUI, Defaults)
{
    // None of the keys below is among the five the helper sets, so the values read are the
    // object's own.
    Visualiser v ({});
    for (const auto& [key, value] : Attributes { { "ring_off_colour", "dddddd" }, { "ring_colour", "DAA520" }, { "ring_res", "20" },
                                                 { "ring_inset", "2" }, { "detune_basefreq", "4" }, { "detune_scaler", "5" },
                                                 { "mod_index_max", "10" } })
        EXPECT_EQ (v.p->target()->getAttribute (key.c_str()), value) << key;
}

TEST (qm7visUI, IndexThreeShowsFourCirclesAtFullAlpha)
{
    Visualiser v ({ { "mod_index", "3" }, { "ampsustain", "1" } });
    v.draw();
    EXPECT_EQ (v.visibleRings(), (std::vector<int> { 0, 1, 2, 3 }));

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        // The outer radius is 50 - 2 = 48 and each further ring is 2 smaller, which puts ring 3 at
        // 42.
        const double radius = 48 - 2 * i;
        ASSERT_EQ (v.view->ringCounts[i], 20);
        EXPECT_NEAR (v.view->ringPoints[i][0].x, 50.0, 1e-4);
        EXPECT_NEAR (v.view->ringPoints[i][0].y, 50.0 + radius, 1e-4) << "starts at the top";
        // Twenty points span the turn in 19 steps, so the last one closes the ring on the first,
        // and point 5 lies at 5 * 360 / 19, about 95 degrees. Y grows upwards here, as the top is
        // at 50 + radius.
        EXPECT_NEAR (v.view->ringPoints[i][5].x - 50.0, radius * std::sin (5 * 2 * M_PI / 19), 1e-3) << "clockwise";

        for (int j = 0; j < 20; ++j)
            EXPECT_NEAR (std::hypot (v.view->ringPoints[i][j].x - 50.0, v.view->ringPoints[i][j].y - 50.0), radius, 1e-3);

        for (int j = 1; j < 20; ++j)
            EXPECT_EQ (v.view->alphas[i][j], 1.0f) << j;
    }

    // 19 segments per ring; 46 invisible rings of 20 points draw at alpha 0.
    const auto colours = v.g.callsNamed ("setFrameColor");
    ASSERT_GE (colours.size(), 4u * 19u);

    for (size_t k = 0; k < 4 * 19; ++k)
        EXPECT_EQ (colours[k].numbers, (std::vector<double> { 0xda, 0xa5, 0x20, 255 })) << k;

    // Index 76 is the first segment of ring 4, the first ring beyond the index.
    EXPECT_EQ (colours[4 * 19].numbers[3], 0.0);
    EXPECT_EQ (v.g.callsNamed ("moveTo").size(), 50u) << "every ring moves the pen";
}

// One row of the table: the attributes that differ from the helper's defaults, and the rings
// expected to show.
struct RingsCase
{
    const char* name;
    Attributes attributes;
    std::vector<int> visible;
};

void PrintTo (const RingsCase& c, std::ostream* os) { *os << c.name; }

class VisualiserRings : public ::testing::TestWithParam<RingsCase> {};

TEST_P (VisualiserRings, ShowOnlyWhereTheLevelReachesThem)
{
    Visualiser v (GetParam().attributes);
    v.draw();
    EXPECT_EQ (v.visibleRings(), GetParam().visible);
}

// At full sustain an index of n shows rings 0 to n, so 25, cut to the maximum of 10, gives eleven
// rings, while an index of 0 still leaves ring 0.
INSTANTIATE_TEST_SUITE_P (Table, VisualiserRings, ::testing::Values (
    RingsCase { "EmptySustainShowsNothing", { { "mod_index", "3" } }, {} },
    RingsCase { "IndexClampedToTheMaximum", { { "mod_index", "25" }, { "ampsustain", "1" } }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
    RingsCase { "NegativeIndexIsZero", { { "mod_index", "-4" }, { "ampsustain", "1" } }, { 0 } },
    RingsCase { "NotANumberIsZero", { { "mod_index", "nan" }, { "ampsustain", "1" } }, { 0 } },
    // Full timbre amount, attack over the whole turn: the level rises j / 4 at point j, at most 4.75.
    RingsCase { "TimbreAttackRisesThroughTheRings", { { "mod_index", "5" }, { "ampsustain", "1" }, { "timbreenv", "1" }, { "modattack", "2" } },
                { 0, 1, 2, 3, 4 } }),
    test::PrintedName());

TEST (qm7visUI, FrequencyShrinksTheRings)
{
    // Frequency 13 halves the outer radius from 48 to 24 but keeps the spacing of 2. Ring 11 then
    // has radius 24 - 22 = 2 and, at two points per unit of radius, 4 points; ring 12 would have
    // radius 0 and gets none.
    Visualiser v ({ { "frequency", "13" }, { "mod_index", "10" }, { "ampsustain", "1" } });
    v.draw();
    EXPECT_NEAR (v.view->ringPoints[0][0].y - 50.0, 24.0, 1e-4);
    EXPECT_EQ (v.view->ringCounts[11], 4);
    EXPECT_NEAR (v.view->ringPoints[11][0].y - 50.0, 2.0, 1e-4);

    for (int i = 12; i < qm7visUI::maxRings; ++i)
        EXPECT_EQ (v.view->ringCounts[i], 0) << i;
}

TEST (qm7visUI, RingResolutionIsClamped)
{
    // The limits are 5 and 200, and a fraction is cut off, not rounded. The resolution is a wish:
    // a ring also has its own limit, twice its radius, which is why 500 gives 200 but ring 0 has
    // 96 points.
    for (const auto& [res, expected] : std::vector<std::pair<const char*, int>> { { "500", 200 }, { "0", 5 }, { "7.9", 7 } })
    {
        Visualiser v (Attributes { { "ring_res", res } });
        v.draw();
        EXPECT_EQ (v.view->ringResolution, expected) << res;
        EXPECT_EQ (v.view->ringCounts[0], std::min (expected, 96)) << res << ": ring 0 (radius 48) has 96 points at most";
    }
}

TEST (qm7visUI, AmplitudeEnvelopeAroundTheRing)
{
    // 20 points, one repetition: s = 0.25, attack and decay 5 points each.
    Visualiser v ({ { "mod_index", "0" }, { "ampenvrpt", "1" }, { "ampattack", "1" }, { "ampdecay", "1" }, { "ampsustain", "0" } });
    v.draw();
    // The attack climbs by 1/5 per point and reaches 1 at point 5. The decay begins at 1 again on
    // point 6, hence the two ones, and reaches the sustain of 0 at point 11.
    const std::vector<float> expected { 0, 0.2f, 0.4f, 0.6f, 0.8f, 1, 1, 0.8f, 0.6f, 0.4f, 0.2f, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

    for (int j = 0; j < 20; ++j)
        EXPECT_NEAR (v.view->alphas[0][j], expected[(size_t) j], 1e-6) << j;
}

TEST (qm7visUI, RepeatedEnvelopeRestartsAtAlphaZero)
{
    // Two repetitions: s = 1/6, attack trunc(20/6) = 3, decay 3; the second cycle at a = 0.5.
    Visualiser v ({ { "mod_index", "0" }, { "ampenvrpt", "2" }, { "ampattack", "1" }, { "ampdecay", "1" }, { "ampsustain", "0" } });
    v.draw();
    // Points 8 to 14 repeat the shape of points 0 to 6 at half the height; from point 15 on the
    // level stays at the sustain, 0.
    const std::vector<float> expected { 0, 1.0f / 3, 2.0f / 3, 1, 1, 2.0f / 3, 1.0f / 3,
                                        0, // the repetition starts: alpha 0, as its attack begins
                                        0, 0.5f / 3, 1.0f / 3, 0.5f, 0.5f, 1.0f / 3, 0.5f / 3, 0, 0, 0, 0, 0 };

    for (int j = 0; j < 20; ++j)
        EXPECT_NEAR (v.view->alphas[0][j], expected[(size_t) j], 1e-6) << j;
}

TEST (qm7visUI, NoRepeatsMeansNoRepetition)
{
    // In these three tests s is 1 / (2 * (repeats + 1)): 1/2 here, 1/4 for one repeat, 1/6 for
    // two. The attack lasts 0.4 * 0.5 * 20 = 4 points, and with no decay the level drops from 1
    // straight to 0.5.
    Visualiser v ({ { "mod_index", "0" }, { "ampenvrpt", "0" }, { "ampattack", "0.4" }, { "ampdecay", "0" }, { "ampsustain", "0.5" } });
    v.draw();
    // s = 0.5: attack trunc(4) = 4 over points 0..4, then the sustain for ever.
    EXPECT_NEAR (v.view->alphas[0][4], 1.0f, 1e-6);

    for (int j = 5; j < 20; ++j)
        EXPECT_EQ (v.view->alphas[0][j], 0.5f) << j;
}
} // namespace
