#include "PatchHarness.h"
#include "ViewSnapshot.h"
#include "objects/signal/DoubleScope.h"
#include "views/DoubleScopeUI.h"

#include "RepaintCounter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;
using Record = Kestro_doublescopeUI::SampleInfo;

struct Scope
{
    explicit Scope (Attributes extra = {}, int size = 100)
    {
        extra.push_back ({ "size_width", std::to_string (size) });
        extra.push_back ({ "size_height", std::to_string (size) });
        p = test::patchWithObject ("2xscope", extra);
        object = dynamic_cast<Kestro_doublescope*> (p->target());
        view = getScopeView (*object);
        view->stopAnimationTimer(); // the tests drain by hand
    }

    test::Patch p;
    Kestro_doublescope* object = nullptr;
    Kestro_doublescopeUI* view = nullptr;
};

/** The areas JUCE is asked to repaint on the component that holds it. */
struct RepaintRecorder final : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (whole);
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    juce::Rectangle<int> whole;
    std::vector<juce::Rectangle<int>> areas;
};

RepaintRecorder& recordRepaints (juce::Component& component)
{
    component.setVisible (true);
    auto* recorder = new RepaintRecorder();
    recorder->whole = component.getLocalBounds();
    component.setCachedComponentImage (recorder); // owned by the component from here
    return *recorder;
}

// One sweep of a spiky trace: records of value amplitude x noise for both signals.
void pushSweep (Kestro_doublescopeUI& view, int samples, float amplitude, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < samples; ++i)
        view.push ({ amplitude * noise (random), 0.5f * amplitude * noise (random), i, 1.0f });
}
} // namespace

TEST (DoubleScopeView, RadiusScalesTheTraces)
{
    struct Case { float radius; float scale1; float scale2; };
    const Case cases[] = { { 0.25f, 0.75f, 1.0f }, { -1.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        Scope s;
        s.p->sendFloat (8, c.radius);
        s.view->refreshAttributes();
        EXPECT_FLOAT_EQ (s.view->getRadiusScale (0), c.scale1) << c.radius;
        EXPECT_FLOAT_EQ (s.view->getRadiusScale (1), c.scale2) << c.radius;
    }
}

TEST (DoubleScopeView, BufferSizeOneDiscardsRecords)
{
    Scope s (Attributes { { "scope_type", "1" } });
    s.view->refreshAttributes();
    const CPoint before = s.view->getPoint (0, 3);
    s.view->push ({ 0.5f, 0.5f, 3, 1.0f });
    s.view->tick();
    EXPECT_EQ (s.view->getPoint (0, 3), before);
    EXPECT_FALSE (s.view->pop (*std::make_unique<Record>()));
}

// Trace 1 of type 1 lies on the circle its radius gives: with radius 0 (full
// size), value 0 and a full ramp, (0 + 1) / 2 x radius maximum x half height.
TEST (DoubleScopeView, TraceLiesOnItsCircle)
{
    Scope s (Attributes { { "scope_type", "1" }, { "buffersize", "40" }, { "radius", "0" } });
    s.view->refreshAttributes();

    for (int i = 0; i < 40; ++i)
        s.view->push ({ 0.0f, 0.0f, i, 1.0f });
    s.view->tick();

    const double expected = 0.5 * 1.203 * 50.0;
    for (int i = 0; i < 40; ++i)
    {
        const CPoint q = s.view->getPoint (0, i);
        EXPECT_NEAR (std::hypot (q.x - 50.0, (100.0 - q.y) - 50.0), expected, 1e-3) << i;
    }
}

TEST (DoubleScopeView, RecordsBeyondTheRingAreDropped)
{
    Scope s;
    int accepted = 0;
    for (int i = 0; i < 3000; ++i)
        accepted += s.view->push ({ (float) i, 0.0f, i, 1.0f }) ? 1 : 0;
    EXPECT_EQ (accepted, 2048);

    Record r;
    int drained = 0;
    while (s.view->pop (r))
        EXPECT_EQ (r.index, drained++);
    EXPECT_EQ (drained, 2048);
}

TEST (DoubleScopeView, ProducerAndConsumerThreads)
{
    Scope s;
    constexpr int total = 200000;
    std::thread producer ([&] {
        for (int i = 0; i < total; ++i)
            s.view->push ({ (float) i, (float) -i, i, 0.5f });
    });

    Record r;
    int last = -1, received = 0;
    bool whole = true, ordered = true;
    auto drain = [&] {
        while (s.view->pop (r))
        {
            whole = whole && r.value1 == (float) r.index && r.value2 == (float) -r.index && r.ramp == 0.5f;
            ordered = ordered && r.index > last;
            last = r.index;
            ++received;
        }
    };

    // Drain while the producer runs; records it pushes into a full ring are dropped.
    for (int spins = 0; last < total - 1 && spins < 10000000; ++spins)
    {
        drain();
        std::this_thread::yield();
    }
    producer.join();
    drain();
    EXPECT_TRUE (whole);
    EXPECT_TRUE (ordered);
    EXPECT_GT (received, 0);
}

TEST (DoubleScopeView, RenderPushesOneRecordPerCapturedPair)
{
    Scope s (Attributes { { "buffersize", "16" } });
    s.p->sendFloat (1, 0.2f); // 8.82 samples, a length of 8: a sweep of indices 0 to 8
    s.p->setSignal (0, std::vector<float> (10, 0.5f));
    s.p->setSignal (10, std::vector<float> (10, -0.5f));
    s.p->render (10);

    Record r;
    int n = 0;
    while (s.view->pop (r))
    {
        EXPECT_EQ (r.index, n);
        EXPECT_FLOAT_EQ (r.value1, 0.5f);
        EXPECT_FLOAT_EQ (r.value2, -0.5f);
        ++n;
    }
    EXPECT_EQ (n, 9);
}

TEST (DoubleScopeView, ClicksPassThroughTheHost)
{
    Scope s;
    juce::Component parent;
    parent.setSize (200, 200);
    parent.setVisible (true);
    auto* host = s.object->getUI();
    parent.addAndMakeVisible (host);
    host->setBounds (0, 0, 100, 100);
    EXPECT_EQ (parent.getComponentAt (50, 50), &parent);
    parent.removeChildComponent (host);
}

TEST (DoubleScope, SamplerRecordsOnceThenPlaysOnce)
{
    Scope s;
    s.p->sendFloat (5, 1.0f);
    s.p->sendFloat (1, 0.2f); // a length of 8
    s.p->sendFloat (3, 2.0f); // write
    std::vector<float> in (16);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) i + 1.0f;
    s.p->setSignal (0, in);
    s.p->render (16);
    for (float v : s.p->output (0))
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (s.object->getRetriggerValue(), 0.0f);

    s.p->setSignal (0, std::vector<float> (16, 9.0f));
    s.p->sendFloat (3, 1.0f); // play
    s.p->render (16);
    const auto& out = s.p->output (0);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (out[(size_t) i], i < 8 ? (float) (i + 1) : 0.0f) << i;
}

// Records carry the ramp-in factor: 0 at the start of the ramp, and a bang on
// inlet 7 starts it again.
TEST (DoubleScope, RecordsCarryTheRampIn)
{
    Scope s;
    ASSERT_EQ (s.object->getRampLength(), 13230);
    EXPECT_FLOAT_EQ (s.object->rampAt (0), 0.0f);
    EXPECT_FLOAT_EQ (s.object->rampAt (13230), 1.0f);

    s.p->sendFloat (1, 0.2f);
    s.p->setSignal (0, std::vector<float> (4, 0.5f));
    s.p->render (4);
    Record r;
    ASSERT_TRUE (s.view->pop (r));
    EXPECT_FLOAT_EQ (r.ramp, s.object->rampAt (0));
    ASSERT_TRUE (s.view->pop (r));
    EXPECT_FLOAT_EQ (r.ramp, s.object->rampAt (1));
    while (s.view->pop (r)) {}

    s.p->sendBang (7);
    s.p->render (4);
    ASSERT_TRUE (s.view->pop (r));
    EXPECT_FLOAT_EQ (r.ramp, s.object->rampAt (0));
}

// In pixels: trace 1 is drawn on the circle of radius 0.5 x 1.203 x 50 about the centre.
TEST (DoubleScopeSnapshot, TraceOnItsCircle)
{
    Scope s (Attributes { { "scope_type", "1" }, { "buffersize", "40" }, { "radius", "0" }, { "colour_frame", "000000" },
                          { "trace2_color", "00000000" }, { "glow_opacity", "0" }, { "frame_width", "2" } });
    s.view->init();
    s.view->refreshAttributes();

    for (int i = 0; i < 40; ++i)
        s.view->push ({ 0.0f, 0.0f, i, 1.0f });
    s.view->tick();

    test::ViewSnapshot snapshot (*s.view->juceHost(), 100, 100);
    const auto image = snapshot.take();
    test::ViewSnapshot::save (image, "double-scope-circle");

    const double r = 0.5 * 1.203 * 50.0;
    for (int k = 0; k < 8; ++k)
    {
        const double a = k * 3.141592653589793 / 4.0;
        const int x = (int) std::lround (50.0 + r * std::cos (a)), y = (int) std::lround (50.0 - r * std::sin (a));
        EXPECT_GT (test::ViewSnapshot::pixel (image, x, y).getAlpha(), 100) << k;
    }

    EXPECT_EQ (test::ViewSnapshot::pixel (image, 50, 35).getAlpha(), 0);
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 95, 95).getAlpha(), 0);
}

// A scope fed silence settles once its trails have caught up and then asks for
// no more frames until the sound changes.
TEST (DoubleScopeView, ASilentScopeStopsRequestingRepaints)
{
    Scope s (Attributes { { "scope_type", "1" }, { "buffersize", "40" }, { "radius", "0" } });
    s.view->refreshAttributes();
    auto* host = s.view->getHost();
    auto* counter = &test::countRepaints (*host);

    auto repaintsOfTick = [&] (bool withRecords, float value)
    {
        if (withRecords)
            for (int i = 0; i < 40; ++i)
                s.view->push ({ value, value, i, 1.0f });

        const int before = counter->repaints;
        s.view->tick();
        return counter->repaints - before;
    };

    int changingFrames = 0;
    while (changingFrames < 50 && repaintsOfTick (true, 0.0f) > 0)
        ++changingFrames;

    EXPECT_GT (changingFrames, 0);
    EXPECT_LE (changingFrames, Kestro_doublescopeUI::generations + 1); // the trace, then each trail generation

    for (int k = 0; k < 30; ++k)
    {
        EXPECT_EQ (repaintsOfTick (true, 0.0f), 0) << k;
        EXPECT_EQ (repaintsOfTick (false, 0.0f), 0) << k;
    }

    EXPECT_EQ (repaintsOfTick (true, 0.5f), 1); // sound again: one repaint for the frame
}

// A frame repaints only what the shown frame's and the new frame's strokes cover.
// Painted into a lasting picture where the scope asks for it, like a window's back
// buffer, every frame matches the frame painted whole: spiky, growing and shrinking
// traces, both traces with wide trails, trails widened while the traces move.
TEST (DoubleScopeView, FramesPaintedWhereTheyAskMatchWholeFrames)
{
    struct Case { const char* radius; const char* frameWidth; const char* glowSize; };
    const Case cases[] = { { "0.3", "3", "9" }, { "-0.5", "1", "14" }, { "0", "6", "2" } };

    for (const auto& c : cases)
    {
        Scope s (Attributes { { "scope_type", "1" }, { "buffersize", "60" }, { "radius", c.radius },
                              { "radius_maximum", "0.7" }, { "frame_width", c.frameWidth }, { "glow_size", c.glowSize },
                              { "glow_opacity", "0.4" }, { "colour_frame", "0aefa8cc" }, { "trace2_color", "fc03c2cc" } },
                 160);
        s.view->init();
        s.view->refreshAttributes();
        auto& host = *s.view->juceHost();
        ASSERT_EQ (host.getWidth(), 160);
        auto& recorder = recordRepaints (host);

        const auto background = juce::Colour (0xff202428);
        auto paintInto = [&] (juce::Image& image, juce::Rectangle<int> area)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            g.fillAll (background);
            host.paint (g);
        };

        juce::Image shown (juce::Image::ARGB, 160, 160, true);
        paintInto (shown, host.getLocalBounds());

        std::mt19937 random (11);
        int partialFrames = 0;
        const float amplitudes[] = { 1.0f, 0.2f, 0.9f, 0.0f, 0.0f, 0.6f, 1.0f, 0.05f };

        for (int frame = 0; frame < 48; ++frame)
        {
            recorder.areas.clear();
            // Quiet frames settle the trails on the circle; then, as they stir, they widen.
            const bool quiet = frame >= 18 && frame < 24;
            if (frame == 24)
                s.object->setAttribute ("glow_size", "24");
            pushSweep (*s.view, 60, quiet ? 0.0f : frame == 24 ? 0.05f : amplitudes[frame % 8], random);
            s.view->tick();

            for (const auto& area : recorder.areas)
            {
                paintInto (shown, area);
                partialFrames += area != host.getLocalBounds() ? 1 : 0;
            }

            juce::Image whole (juce::Image::ARGB, 160, 160, true);
            paintInto (whole, host.getLocalBounds());

            int differing = 0;
            for (int y = 0; y < 160; ++y)
                for (int x = 0; x < 160; ++x)
                    differing += shown.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;

            ASSERT_EQ (differing, 0) << "radius " << c.radius << ", frame " << frame;
        }

        EXPECT_GT (partialFrames, 0) << c.radius;
    }
}

// A small trace in a large scope repaints its neighbourhood, not the scope's
// bounds: what lies beneath the rest of the scope (the face's controls) is not
// painted again while the trace moves.
TEST (DoubleScopeView, AMovingTraceLeavesTheRestOfTheFaceAlone)
{
    Scope s (Attributes { { "scope_type", "1" }, { "buffersize", "60" }, { "radius", "0" }, { "radius_maximum", "0.2" },
                          { "frame_width", "2" }, { "glow_size", "5" } },
             400);
    s.view->init();
    s.view->refreshAttributes();
    auto& host = *s.view->juceHost();

    juce::Component face;
    face.setBounds (0, 0, 400, 400);
    juce::Component knob; // a static control beneath the scope's corner
    knob.setBounds (10, 10, 60, 60);
    face.addAndMakeVisible (knob);
    face.addAndMakeVisible (host);
    host.setBounds (0, 0, 400, 400);
    auto& faceRepaints = recordRepaints (face);

    // The face is shown: the host has painted and taken in the scope's attributes.
    juce::Image shown (juce::Image::ARGB, 400, 400, true);
    {
        juce::Graphics g (shown);
        host.paint (g);
    }

    std::mt19937 random (3);
    pushSweep (*s.view, 60, 1.0f, random);
    s.view->tick(); // the first frame knows nothing shown before it: the whole scope

    // The trace's circle reaches 0.2 x 200 = 40 pixels from the centre; its strokes
    // a few pixels further.
    const auto neighbourhood = juce::Rectangle<int> (200 - 50, 200 - 50, 100, 100);

    for (int frame = 0; frame < 20; ++frame)
    {
        faceRepaints.areas.clear();
        pushSweep (*s.view, 60, frame % 2 == 0 ? 1.0f : 0.3f, random);
        s.view->tick();

        ASSERT_FALSE (faceRepaints.areas.empty()) << frame;
        for (const auto& area : faceRepaints.areas)
        {
            EXPECT_TRUE (neighbourhood.contains (area)) << frame << ": " << area.toString();
            EXPECT_FALSE (area.intersects (knob.getBounds())) << frame;
        }
    }

    face.removeChildComponent (&host);
}
