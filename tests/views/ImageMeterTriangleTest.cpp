/*
 * Covers three small objects: an image that sends a bang, a level meter and a triangle whose
 * colour follows a number. Messages and signal blocks go in through the patch harness, and a probe
 * collects what the outlets send; the triangle is checked through recorded drawing calls as well.
 * The meter tests also hold its audio path to two conditions: it must cope with an inlet that has
 * no block, and rendering must not allocate.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "engine/SimpleAsyncRequest.h"
#include "views/ImageMeterTriangle.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
//==============================================================================
TEST (ImageView, AClickOrANumberSendsABang)
{
    auto p = test::patchWithObject ("imageui");
    EXPECT_EQ (p->target()->getInlets()[0]->description, "input (eg. attribute changing)");
    EXPECT_EQ (p->target()->getOutlets()[0]->description, "output bang");
    // The value 5 is not passed on; any number arriving here is answered with a bang.
    p->sendFloat (0, 5.0f);
    ASSERT_EQ (p->count (0), 1);
    EXPECT_EQ (p->sent (0)[0].kind, test::Message::Bang);

    // The view is fetched after getUI(), and the click then goes through the same outlet as the
    // number did.
    p->target()->getUI();
    auto* view = dynamic_cast<ImageViewUI*> (p->target()->getView());
    ASSERT_NE (view, nullptr);
    view->onMouseDown ({ 5.0, 5.0 }, 1);
    EXPECT_EQ (p->count (0), 2);
    EXPECT_EQ (p->sent (0)[1].kind, test::Message::Bang);

    p->target()->setAttribute ("mouseable", "0");
    // Brings the changed attribute to the view before the next click. The count staying at 2 shows
    // that this click was dropped.
    view->refreshAttributes();
    view->onMouseDown ({ 5.0, 5.0 }, 1);
    EXPECT_EQ (p->count (0), 2) << "not mouseable: no bang";
}

//==============================================================================
TEST (SimpleMeter, FollowsThePeakWithTheCooldownAndCopiesTheBlock)
{
    for (float type : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (type);
        auto p = test::patchWithObject ("meter");
        EXPECT_EQ (p->target()->getInlets()[1]->description, "meter type (0=peak, 1=rms");
        p->sendFloat (1, type);
        p->sendFloat (2, 0.5f);
        // The first sample sets the level to 1 and the three zeros each multiply it by the
        // cooldown of 0.5: 1, 0.5, 0.25, 0.125. Powers of two are exact in float, so the
        // comparison needs no tolerance. Both meter types give the same result here.
        p->setSignal (0, { 1.0f, 0.0f, 0.0f, 0.0f });
        p->render (4);
        EXPECT_EQ (p->output (0), (std::vector<float> { 1.0f, 0.0f, 0.0f, 0.0f }));
        ASSERT_EQ (p->count (1), 1);
        EXPECT_EQ (p->lastFloat (1), 0.125f);
    }
}

TEST (SimpleMeter, UnconnectedSendsNothing)
{
    auto p = test::patchWithObject ("meter");
    p->render (64);
    EXPECT_EQ (p->count (1), 0);
}

TEST (SimpleMeter, FedFromAMessageOutletReadsNoBlock)
{
    // A message outlet wired to the signal inlet has no block to read: no level either.
    test::CaptureStdout capture;
    // The first wire joins the float object to the meter's signal inlet, and the second joins the
    // meter's level outlet to the print object. Any level sent would therefore appear in the
    // captured output.
    auto c = test::loadPatch ({ "+ name=\"float\",", "+ name=\"meter\",", "+ name=\"print\",", "> 0 0 1 0", "> 1 1 2 0" });
    auto* meter = c->getObjects()[1];
    // These two checks establish the situation under test: the inlet is connected, yet it has no
    // buffer.
    ASSERT_NE (meter->getInlets()[0]->source, nullptr);
    ASSERT_EQ (meter->getInlets()[0]->buffer, nullptr);
    meter->render (64);
    EXPECT_EQ (capture.text().find ("print:"), std::string::npos);
}

TEST (SimpleMeter, RenderDoesNotAllocate)
{
    auto p = test::patchWithObject ("meter");
    p->sendFloat (2, 0.9999f);
    p->setSignal (0, { 0.3f, -0.8f });
    // One render outside the guard lets any set-up on first use happen before allocations are
    // counted.
    p->render (64);

    for (auto& inlet : p->probe->received)
        inlet.reserve (8); // the probe's own recording must not count

    EXPECT_NO_ALLOCATION (p->render (64));
    EXPECT_NO_ALLOCATION (p->target()->render (64));
}

//==============================================================================
struct TriangleCase
{
    const char* name;
    const char* angle;
    std::vector<double> points;
};

void PrintTo (const TriangleCase& c, std::ostream* os) { *os << c.name; }

class Triangle : public ::testing::TestWithParam<TriangleCase> {};

TEST_P (Triangle, PlacesItsVertices)
{
    // The odd height of 21 makes half of it 10.5, so rounding to whole pixels would show in the
    // sideways triangles.
    auto p = test::patchWithObject ("triangle", { { "angle", GetParam().angle }, { "size_width", "20" }, { "size_height", "21" } });
    p->target()->getUI();
    auto* view = dynamic_cast<TriangleObjectUI*> (p->target()->getView());
    test::RecordingGraphics g;
    view->drawing = &g;
    view->init();
    view->drawRect ({});
    const auto polygons = g.callsNamed ("drawPolygon");
    ASSERT_EQ (polygons.size(), 1u);
    // The count, the points, the style.
    std::vector<double> expected { 3.0 };
    expected.insert (expected.end(), GetParam().points.begin(), GetParam().points.end());
    expected.push_back (1.0);
    EXPECT_EQ (polygons[0].numbers, expected);
    EXPECT_TRUE (g.callsNamed ("drawRect").empty()) << "no background or frame";
}

// y counts upwards, so "Up" has its tip at (10, 21). An unknown angle still makes the drawPolygon
// call, but with its three points at the origin.
INSTANTIATE_TEST_SUITE_P (Table, Triangle, ::testing::Values (
    TriangleCase { "Up", "0", { 0, 0, 10, 21, 20, 0 } },
    TriangleCase { "Right", "1", { 0, 21, 20, 10.5, 0, 0 } },
    TriangleCase { "Down", "2", { 0, 21, 10, 0, 20, 21 } },
    TriangleCase { "Left", "3", { 20, 21, 0, 10.5, 20, 0 } },
    TriangleCase { "OtherAnglesDrawNothing", "4", { 0, 0, 0, 0, 0, 0 } }),
    test::PrintedName());

TEST (TriangleObject, BackColourAtZeroForeOtherwiseAndNothingSent)
{
    auto p = test::patchWithObject ("triangle");
    p->target()->getUI();
    EXPECT_EQ (p->target()->getAttribute ("angle"), "0");
    auto* view = dynamic_cast<TriangleObjectUI*> (p->target()->getView());
    test::RecordingGraphics g;
    view->drawing = &g;
    view->init();

    for (const auto& [in, colour] : std::vector<std::pair<float, std::vector<double>>> {
             { 0.0f, { 0xee, 0xee, 0xee, 255 } }, { 0.5f, { 0x22, 0x22, 0x22, 255 } }, { 1.0f, { 0x22, 0x22, 0x22, 255 } } })
    {
        p->sendFloat (0, in);
        EXPECT_EQ (p->target()->getAttribute ("number"), std::to_string (in));
        g.clear();
        view->drawRect ({});
        // The last fill colour set is the one in force for the triangle; init() and earlier steps
        // may have set others.
        EXPECT_EQ (g.callsNamed ("setFillColor").back().numbers, colour) << in;
    }
}

TEST (TriangleObject, OffTheMessageThreadWritesOnTheMessageThread)
{
    auto p = test::patchWithObject ("triangle");
    std::thread audio ([&] { p->sendFloat (0, 1.0f); });
    // After the join the value has been sent but not yet written, and runPending() carries out the
    // write.
    audio.join();
    EXPECT_NE (p->target()->getAttribute ("number"), "1.000000");
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (p->target()->getAttribute ("number"), "1.000000");
}
} // namespace
