/*
 * Checks how "tabread~" and "tabwrite~" treat arrays that the test itself owns. A Table registers
 * its storage with the patch's controller, the test sends modes, positions and triggers to the
 * inlets, and a render shows the result in the outlet's block or in the storage. Several tests
 * first put a marker value there, because only that tells "wrote nothing" from "wrote silence".
 * The patch is declared before its Tables and probes, so its controller is still there when they
 * are destroyed.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "engine/KestroData.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
/** A named array owned by the test, registered with the patch's controller. */
struct Table
{
    Table (test::Patch& p, const char* name, std::vector<float> values, int32_t kind = KestroData::plainArray)
        : controller (p->controller()), storage (std::move (values))
    {
        // The record points into storage and the controller is given the record's address, so a
        // Table must stay where it is and its vector must keep its size while registered.
        record.data = storage.data();
        record.name = name;
        record.size = (int64_t) storage.size();
        record.flag = 1;
        record.kind = kind;
        controller.registerNamedData (&record);
    }

    // The body runs before the members are destroyed, so the record is unregistered while its data
    // still exists.
    ~Table() { controller.unregisterNamedData (&record); }

    SimpleObjectController& controller;
    std::vector<float> storage;
    KestroData record;
};

/** Entries k² + 1: a quadratic, which the cubic interpolation reproduces exactly. */
std::vector<float> squares (int size)
{
    std::vector<float> v ((size_t) size);

    for (int k = 0; k < size; ++k)
        v[(size_t) k] = (float) (k * k + 1);

    return v;
}

/** Records the notifications it is subscribed to. */
class NotificationProbe final : public SimpleObject
{
public:
    // Room is made up front, since a notification can arrive inside a render that must not
    // allocate.
    NotificationProbe() : SimpleObject (0, nullptr) { payloads.reserve (16); }
    void render (int) override {}
    void floatvalue (int, const float*) override {}
    void notify (const std::string&, void* payload) override { payloads.push_back (*static_cast<const int32_t*> (payload)); }

    std::vector<int32_t> payloads;
};

//==============================================================================
struct IndexCase
{
    int mode;
    float x, expected;
};

class TabReadIndexed : public ::testing::TestWithParam<IndexCase> {};

TEST_P (TabReadIndexed, Interpolates)
{
    // Mode 0 cuts the index to a whole entry, 1 draws a line between two entries and 2 fits a
    // cubic through four. At 2.5 the line gives (5 + 10) / 2 = 7.5, while the cubic meets the
    // quadratic's own 2.5 * 2.5 + 1 = 7.25.
    const auto& c = GetParam();
    auto p = test::patchWithObject ("tabread~ tab");
    ASSERT_TRUE (p.ok()) << p.error();
    Table table (p, "tab", squares (8));
    p->sendFloat (4, (float) c.mode);
    p->setSignal (0, { c.x });
    p->render (4);
    EXPECT_FLOAT_EQ (p->output (0)[3], c.expected);
}

// At 0.5 the cubic sees 50, 1, 2 and 5, which gives ((-24 * 0.5 + 49) * 0.5 - 24) * 0.5 + 1 =
// -1.75. An index outside the array gives 0 instead of wrapping; mode 0 cuts -0.5 to entry 0
// first.
INSTANTIATE_TEST_SUITE_P (Table, TabReadIndexed, ::testing::Values (
    IndexCase { 0, 2.7f, 5.0f },
    IndexCase { 0, -0.5f, 1.0f }, // truncation toward zero reads entry 0
    IndexCase { 0, -1.0f, 0.0f },
    IndexCase { 0, 8.0f, 0.0f },
    IndexCase { 1, 2.5f, 7.5f },
    IndexCase { 1, 7.5f, 25.5f }, // halfway between the last entry and entry 0
    IndexCase { 1, -0.5f, 0.0f },
    IndexCase { 2, 2.5f, 7.25f },
    IndexCase { 2, 0.5f, -1.75f }, // the left neighbour wraps to the last entry
    IndexCase { 2, -0.5f, 0.0f },
    IndexCase { 2, std::nanf (""), 0.0f }),
    [] (const auto& row) { return test::caseName ("mode", row.param.mode, "at", row.param.x); });

TEST (TabReadIndexed, CubicWrapsAtTheEnd)
{
    // x = 7.25: a_m = 37, a0 = 50, a1 = entry 0 = 1, a2 = entry 1 = 2.
    const float am = 37.0f, a0 = 50.0f, a1 = 1.0f, a2 = 2.0f, f = 0.25f;
    // By hand c3 = 56, c2 = -87 and c1 = -18. Checking the formula against the hand value below
    // keeps a slip in it from being blamed on the object.
    const float c3 = ((a0 - a1) * 3.0f - am + a2) * 0.5f;
    const float c2 = (a1 + a1 + am) - (a0 * 5.0f + a2) * 0.5f;
    const float c1 = (a1 - am) * 0.5f;
    const float expected = ((c3 * f + c2) * f + c1) * f + a0; // 40.9375 by hand

    EXPECT_FLOAT_EQ (expected, 40.9375f);
    auto p = test::patchWithObject ("tabread~ tab");
    Table table (p, "tab", squares (8));
    p->sendFloat (4, 2.0f);
    p->setSignal (0, { 7.25f });
    p->render (4);
    EXPECT_FLOAT_EQ (p->output (0)[0], expected);
}

TEST (TabReadIndexed, MissingArrayOrUnknownModeLeavesOutput)
{
    auto p = test::patchWithObject ("tabread~ tab");
    p->setSignal (0, { 1.0f });
    // The marker goes into the outlet's own block; if it is still there after a render, the object
    // did not write that sample.
    auto* own = p->target()->getOutlets()[0]->ownBuffer;
    own[0] = 7.0f;
    p->render (4);
    EXPECT_EQ (p->output (0)[0], 7.0f);

    Table table (p, "tab", squares (8));
    // The array exists now, so mode 3 alone is what keeps the marker in place.
    p->sendFloat (4, 3.0f);
    p->render (4);
    EXPECT_EQ (p->output (0)[0], 7.0f);
}

//==============================================================================
std::vector<float> firstSamples (test::Patch& p, int n)
{
    p->render (n);
    return p->output (0);
}

TEST (TabReadTriggered, PlaysStretchesOnce)
{
    // The end is exclusive, and 0 for both start and end plays the whole array. From 6 to 2 the
    // entries read are 6, 7, 0 and 1, and a start of -1 means entry 7.
    struct Case
    {
        const char* what;
        int start, end, countdown;
        std::vector<float> expected;
    };

    const Case cases[] = {
        { "whole array", 0, 0, 0, { 1, 2, 5, 10, 17, 26, 37, 50, 0, 0 } },
        { "end before start wraps", 6, 2, 0, { 37, 50, 1, 2, 0, 0 } },
        { "countdown 3", 0, 2, 3, { 0, 0, 0, 1, 2, 0 } },
        { "negative start wraps", -1, 1, 0, { 50, 1, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = test::patchWithObject ("tabread~ tab");
        Table table (p, "tab", squares (8));
        p->sendFloat (2, (float) c.start);
        p->sendFloat (3, (float) c.end);

        // A bang starts at once. A number n on the same inlet starts after n samples, so 3 puts
        // entry 0 at sample 3.
        if (c.countdown == 0)
            p->sendBang (1);
        else
            p->sendFloat (1, (float) c.countdown);

        EXPECT_EQ (firstSamples (p, (int) c.expected.size()), c.expected);
    }
}

TEST (TabReadTriggered, TinyMissingOrForeignArraysAreSilent)
{
    struct Case { const char* what; std::vector<float> values; int32_t kind; const char* name; };

    const Case cases[] = {
        { "one entry", { 5.0f }, KestroData::plainArray, "tab" },
        { "other name", { 5.0f, 6.0f }, KestroData::plainArray, "other" },
        { "delay line", { 5.0f, 6.0f }, KestroData::delayLine, "tab" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = test::patchWithObject ("tabread~ tab");
        Table table (p, c.name, c.values, c.kind);
        // Unlike the indexed read, a trigger without a usable array must overwrite the marker with
        // zeros.
        p->target()->getOutlets()[0]->ownBuffer[0] = 7.0f;
        p->sendBang (1);
        EXPECT_EQ (firstSamples (p, 2), std::vector<float> (2, 0.0f));
    }
}

TEST (TabReadTriggered, InterpolationHoldsAPendingTrigger)
{
    auto p = test::patchWithObject ("tabread~ tab");
    Table table (p, "tab", squares (8));
    p->sendFloat (4, 1.0f);
    p->sendBang (1);
    p->target()->getOutlets()[0]->ownBuffer[0] = 7.0f;
    // In mode 1 the bang plays nothing and leaves the block as it was. Back in mode 0 the reading
    // starts at entry 0, so the trigger was kept, not used up.
    EXPECT_EQ (firstSamples (p, 2)[0], 7.0f);

    p->sendString (4, "0");
    EXPECT_EQ (firstSamples (p, 2), (std::vector<float> { 1.0f, 2.0f }));
}

TEST (TabReadTriggered, FindsTheArrayAgainEveryBlock)
{
    auto p = test::patchWithObject ("tabread~ tab");
    p->sendBang (1);
    EXPECT_EQ (firstSamples (p, 2), (std::vector<float> (2, 0.0f))); // nothing declared yet

    // Declared later: found from the next block on, and the trigger was kept.
    auto first = std::make_unique<Table> (p, "tab", squares (8));
    EXPECT_EQ (firstSamples (p, 2), (std::vector<float> { 1.0f, 2.0f }));

    // The record goes away and another takes its name: the reader follows.
    first.reset();
    // Two samples were already read, so the position is 2 and the new array answers with its
    // entries 2 and 3.
    Table second (p, "tab", { 9.0f, 8.0f, 7.0f, 6.0f });
    EXPECT_EQ (firstSamples (p, 2), (std::vector<float> { 7.0f, 6.0f }));
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
}

TEST (TabReadTriggered, ReadsAnArrayDeclaredByThePatch)
{
    auto p = test::patchWithObject ("tabread~ tab");
    p->controller().parseCommand (nullptr, "x tab 0 4 0.5 1.5 2.5 3.5", false);
    p->sendBang (1);
    EXPECT_EQ (firstSamples (p, 5), (std::vector<float> { 0.5f, 1.5f, 2.5f, 3.5f, 0.0f }));
}

//==============================================================================
TEST (TabWriteSignal, RecordsToTheEndAndNotifiesOnce)
{
    auto p = test::patchWithObject ("tabwrite~ rec");
    std::vector<float> ramp (64);

    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i + 0.5f;

    Table table (p, "rec", std::vector<float> (100, -1.0f));
    NotificationProbe listener;
    p->controller().subscribe ("rec", &listener);
    p->setSignal (0, ramp);

    p->render (64); // not started: passes through, records nothing
    EXPECT_EQ (p->output (0), ramp);
    EXPECT_EQ (table.storage[0], -1.0f);

    p->sendBang (1);
    p->render (64);
    EXPECT_EQ (table.storage[63], 63.5f);
    EXPECT_EQ (table.storage[64], -1.0f);
    EXPECT_TRUE (listener.payloads.empty());

    // The second block has room for only 36 samples, entries 64 to 99, so entry 99 takes input
    // sample 35, which is 35.5. The guard thus covers the block that finishes the recording and
    // notifies.
    EXPECT_NO_ALLOCATION (p->render (64));
    EXPECT_EQ (table.storage[64], 0.5f);
    EXPECT_EQ (table.storage[99], 35.5f);
    EXPECT_EQ (listener.payloads, std::vector<int32_t> { 100 });

    p->render (64);
    EXPECT_EQ (listener.payloads.size(), 1u);
    // The probe is destroyed before the patch, so it is taken off here. The checks above are
    // EXPECTs, which still reach this line after a failure.
    p->controller().unsubscribe ("rec", &listener);
}

TEST (TabWriteSignal, PositionAtTheEndOnlyNotifies)
{
    auto p = test::patchWithObject ("tabwrite~ rec");
    Table table (p, "rec", std::vector<float> (10, -1.0f));
    NotificationProbe listener;
    p->controller().subscribe ("rec", &listener);
    p->setSignal (0, { 3.0f });
    // The number is the starting position. At 10, the size, there is no entry left to write, but
    // the end is still announced.
    p->sendFloat (1, 10.0f);
    p->render (8);
    EXPECT_EQ (table.storage, std::vector<float> (10, -1.0f));
    EXPECT_EQ (listener.payloads, std::vector<int32_t> { 10 });

    p->sendFloat (1, 8.0f);
    p->render (8);
    EXPECT_EQ (table.storage[8], 3.0f);
    EXPECT_EQ (table.storage[7], -1.0f);
    p->controller().unsubscribe ("rec", &listener);
}

TEST (TabWriteSignal, UnconnectedInputRecordsSilence)
{
    auto p = test::patchWithObject ("tabwrite~ rec");
    Table table (p, "rec", std::vector<float> (10, -1.0f));
    p->sendBang (1);
    p->render (16);
    EXPECT_EQ (table.storage, std::vector<float> (10, 0.0f));
    EXPECT_EQ (p->output (0), std::vector<float> (16, 0.0f));
}

TEST (TabWriteSignal, MissingTinyOrForeignArraysPassThroughUntouched)
{
    struct Case { const char* what; const char* name; size_t size; int32_t kind; };

    const Case cases[] = {
        { "missing", "other", 10, KestroData::plainArray },
        { "one entry", "rec", 1, KestroData::plainArray },
        { "delay line", "rec", 32, KestroData::delayLine },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::CaptureStdout capture;
        auto p = test::patchWithObject ("tabwrite~ rec");
        Table table (p, c.name, std::vector<float> (c.size, -1.0f), c.kind);
        p->setSignal (0, { 0.25f });
        p->sendBang (1);
        p->render (16);
        EXPECT_EQ (p->output (0), std::vector<float> (16, 0.25f));
        EXPECT_EQ (table.storage, std::vector<float> (c.size, -1.0f));
    }
}

TEST (SignalTables, ForeignRecordAtActivationIsLogged)
{
    for (const char* object : { "tabread~", "tabwrite~" })
    {
        SCOPED_TRACE (object);
        test::CaptureStdout capture;
        auto p = test::patchWithObject (std::string (object) + " line");
        Table table (p, "line", std::vector<float> (32, 0.0f), KestroData::delayLine);
        // The patch was loaded before the record existed, so activation is called by hand with the
        // record in place.
        p->target()->activate();
        EXPECT_NE (capture.text().find ("\"line\" is a delay line"), std::string::npos) << capture.text();
    }
}
} // namespace
