/*
 * Builds small patches around message and signal objects, feeds their inlets numbers, texts, bangs
 * or sample blocks, and checks what was recorded at the outlets. The select cases run one table
 * through a shared body, which sends an optional compare number before the input. The snapshot
 * cases render blocks and count messages, so the number of samples rendered stands in for time.
 * The last case processes a loaded patch directly to show which objects get pulled.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/signal/SimpleSelect.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct SelectCase
{
    const char* object;
    float compareNumber; // sent to inlet 1 first unless NaN
    float in;
    bool matches;
};

class Select : public ::testing::TestWithParam<SelectCase> {};

TEST_P (Select, BangsOnAnExactMatchElsePassesTheNumber)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.object);
    ASSERT_TRUE (p.ok()) << p.error();

    if (! std::isnan (c.compareNumber))
        p->sendFloat (1, c.compareNumber);

    EXPECT_EQ (p->count (0) + p->count (1), 0) << "a compare number sends nothing";
    p->sendFloat (0, c.in);

    if (c.matches)
    {
        ASSERT_EQ (p->count (0), 1);
        EXPECT_EQ (p->sent (0)[0].kind, test::Message::Bang);
        EXPECT_EQ (p->count (1), 0);
    }
    else
    {
        EXPECT_EQ (p->count (0), 0);
        ASSERT_EQ (p->count (1), 1);
        EXPECT_EQ (p->sent (1)[0].kind, test::Message::Float);

        // NaN compares unequal to itself, so for a NaN input the check stops at the outlet and the
        // message kind.
        if (! std::isnan (c.in))
        {
            EXPECT_EQ (p->lastFloat (1), c.in);
        }
    }
}

// Doubles as the "send nothing" marker and as a real NaN input in the last table row, so this
// table cannot express a NaN compare number.
const float none = std::numeric_limits<float>::quiet_NaN();

// A number on inlet 1 replaces the argument: with "select 1" and 2 sent there, 2 bangs and 1
// passes through. The float just above 7 must not match 7, so there is no tolerance, while -0
// still equals the default 0.
INSTANTIATE_TEST_SUITE_P (Table, Select, ::testing::Values (
    SelectCase { "select 1", none, 1.0f, true },
    SelectCase { "select 1", none, 2.0f, false },
    SelectCase { "select 1", 2.0f, 2.0f, true },
    SelectCase { "select 1", 2.0f, 1.0f, false },
    SelectCase { "select", none, 0.0f, true },
    SelectCase { "select", none, -0.0f, true },
    SelectCase { "select -1", none, -1.0f, true },
    SelectCase { "select 7", none, std::nextafter (7.0f, 8.0f), false },
    SelectCase { "select", none, none, false }),
    [] (const auto& row) { return test::caseName (row.param.object, "compare", row.param.compareNumber, "in", row.param.in); });

TEST (Select, TextsAndBangsAreIgnored)
{
    auto p = test::patchWithObject ("select 1");
    p->sendString (0, "1");
    p->sendString (1, "@arg1 2");
    p->sendBang (0);
    EXPECT_EQ (p->count (0) + p->count (1), 0);
}

// A send waits for the end of a block: 6 blocks are 384 samples, 7 are 448, which passes 441.
// Likewise 14 blocks pass 882 and 21 pass 1323. The two-sample signal repeats and ends the block
// on 0, so the expected 0.75 is not the last sample.
TEST (Snapshot, SendsOncePerPeriodOfWholeBlocks)
{
    auto p = test::patchWithObject ("snapshot~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->setSignal (0, { 0.75f, 0.0f });
    p->sendFloat (1, 10.0f); // 441 samples at 44.1 kHz: every 7th block of 64

    std::vector<int> sentAfter;

    for (int block = 1; block <= 21; ++block)
    {
        const int before = p->count (0);
        p->render (64);

        if (p->count (0) > before)
            sentAfter.push_back (block);
    }

    EXPECT_EQ (sentAfter, (std::vector<int> { 7, 14, 21 }));
    EXPECT_EQ (p->lastFloat (0), 0.75f);
}

TEST (Snapshot, DefaultAndZeroPeriodsSendEveryBlock)
{
    // The default 0.03 ms is 1.323 samples at 44.1 kHz: any block of 2 or more sends.
    for (float ms : { none, 0.0f })
    {
        auto p = test::patchWithObject ("snapshot~");
        p->setSignal (0, { -0.5f });

        if (! std::isnan (ms))
            p->sendFloat (1, ms);

        for (int block = 0; block < 3; ++block)
            p->render (2);

        EXPECT_EQ (p->count (0), 3) << ms;
        EXPECT_EQ (p->lastFloat (0), -0.5f);
    }

    auto p = test::patchWithObject ("snapshot~");
    p->render (64);
    EXPECT_EQ (p->count (0), 1) << "an unconnected inlet reads silence";
    EXPECT_EQ (p->lastFloat (0), 0.0f);

    p->probe->received[0].reserve (8); // the probe's own recording must not count
    EXPECT_NO_ALLOCATION (p->render (64));
    EXPECT_EQ (p->count (0), 2);
}

TEST (TemplateObject, StoresAndSendsOneNumber)
{
    auto p = test::patchWithObject ("templateobject", { { "number", "5" } });
    ASSERT_TRUE (p.ok()) << p.error();
    EXPECT_EQ (p->target()->getOutlets()[0]->description, "data");

    p->sendBang (0);
    EXPECT_EQ (p->lastFloat (0), 5.0f);

    // A number on inlet 3 is stored and also sent at once, so the count moves without a bang.
    p->sendFloat (3, 3.0f);
    EXPECT_EQ (p->count (0), 2);
    EXPECT_EQ (p->lastFloat (0), 3.0f);

    p->sendBang (0);
    EXPECT_EQ (p->count (0), 3);
    EXPECT_EQ (p->lastFloat (0), 3.0f);
}
} // namespace

TEST (Snapshot, IsPulledEveryBlockWithoutASinkAndItsSourceRendersOnce)
{
    // "sig~" feeds both the sink ("+~" here) and a "snapshot~" that nothing pulls.
    auto c = test::loadPatch ({ "+ arg1=\"0.25\", name=\"sig~\",", "+ name=\"split~\",", "+ name=\"+~\",",
                                "+ name=\"snapshot~\",", "> 0 0 1 0", "> 1 0 2 0", "> 1 1 3 0" });
    test::MessageProbe probe (1);
    // Object 3 is the "snapshot~", fed by the second outlet of "split~" while the first outlet
    // feeds the sink.
    SimpleObjectController::connectPorts (c->getObjects()[3]->getOutlets()[0], &probe, 0);
    c->setSink (c->getObjects()[2]);

    for (int block = 0; block < 3; ++block)
        c->process (64, nullptr, 0);

    ASSERT_EQ (probe.received[0].size(), 3u);
    EXPECT_EQ (probe.received[0].back().number, 0.25f);

    c->setSink (nullptr); // with no sink at all it is still pulled
    c->process (64, nullptr, 0);
    EXPECT_EQ (probe.received[0].size(), 4u);

    for (auto* o : c->getObjects())
        EXPECT_FALSE (o->isProcessed() || o->isVisiting());
}
