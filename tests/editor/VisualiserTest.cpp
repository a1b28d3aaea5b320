// The instrument's visualiser of the two operators follows the Mix knob when
// the knob's host parameter alone moves: no click, no attribute change.
#include "EditorTestSupport.h"

#include "../processor/ProcessorTestSupport.h"
#include "objects/signal/DoubleScope.h"
#include "support/MessagePump.h"
#include "../views/RepaintCounter.h"
#include "views/DoubleScopeUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

namespace juce
{
// JUCE's own per-message dispatch (see MessagePump.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Pixels of each trace in a picture of the visualiser: the first trace is
    green-blue, the second magenta (their colours in the built-in patch). */
struct TracePixels
{
    int first = 0;
    int second = 0;
};

TracePixels countTraces (const juce::Image& image)
{
    TracePixels count;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getAlpha() < 40)
                continue;

            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();

            if (g > r + 60 && b > r + 30)
                ++count.first;
            else if (r > g + 60 && b > g + 60)
                ++count.second;
        }

    return count;
}

Kestro_doublescope* findScope (SimpleObjectController& controller)
{
    for (auto* object : controller.getObjects())
        if (auto* scope = dynamic_cast<Kestro_doublescope*> (object))
            return scope;
    return nullptr;
}

/** The built-in face at its default size, with the visualiser's view and its
    host found and the view's timer stopped: the tests tick it by hand. */
class Visualiser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (editor, nullptr);
        editor->setSize (1350, 900);

        auto* scope = findScope (processor->getController());
        ASSERT_NE (scope, nullptr);
        view = getScopeView (*scope);
        ASSERT_NE (view, nullptr);
        view->stopAnimationTimer();
        host = view->getHost();
        ASSERT_NE (host, nullptr);
    }

    void TearDown() override
    {
        processor->releaseResources();
        editor.reset();
    }

    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor = test::makeEditorProcessor ({});
    std::unique_ptr<KestroTestAudioProcessorEditor> editor = test::makeEditor (*processor);
    Kestro_doublescopeUI* view = nullptr;
    juce::Component* host = nullptr;
};

TEST_F (Visualiser, FollowsTheMixThroughItsHostParameterAlone)
{

    auto* mix = processor->getValueTreeState().getParameter ("oscbalance");
    ASSERT_NE (mix, nullptr);

    constexpr int blockSize = 512;
    processor->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Blocks run on a thread of their own, as a device runs them: the host
    // parameter reaches the visualiser's radius there.
    const auto play = [&] (int blocks)
    {
        std::thread audio ([&]
        {
            for (int i = 0; i < blocks; ++i)
            {
                buffer.clear();
                midi.clear();
                processor->processBlock (buffer, midi);
            }
        });
        audio.join();
        test::pumpMessages();
        view->tick();

        // Whatever the voice played, one whole sweep of a steady signal then shows
        // both rings at the radius the view holds now.
        const int sweep = view->getBufferSize();
        for (int i = 0; i < sweep; ++i)
            view->push ({ 0.5f, 0.5f, i, 0.0f });
        view->tick();
    };

    struct Case
    {
        float mix;
        bool firstShown, secondShown;
    };

    // The view reads its attributes (the sweep length among them) when it is
    // first painted.
    host->createComponentSnapshot (host->getLocalBounds());

    // From one end through the middle to the other and back: each end hides the
    // other operator's trace.
    const Case cases[] = { { 1.0f, false, true }, { 0.0f, true, true }, { -1.0f, true, false },
                           { 0.0f, true, true }, { 1.0f, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("oscbalance " + std::to_string (c.mix));
        mix->setValueNotifyingHost (mix->convertTo0to1 (c.mix));
        play (40);

        const auto picture = host->createComponentSnapshot (host->getLocalBounds());
        const auto traces = countTraces (picture);
        EXPECT_EQ (traces.first > 0, c.firstShown) << traces.first << " pixels of the first trace";
        EXPECT_EQ (traces.second > 0, c.secondShown) << traces.second << " pixels of the second trace";
    }

}
} // namespace

namespace
{
// The display voice plays on with no key held, so only the rest keeps a silent
// face from redrawing its rings every frame.
TEST_F (Visualiser, RestsOnASilentFaceAndWakesForSoundAndChanges)
{
    host->createComponentSnapshot (host->getLocalBounds()); // reads the sweep length

    double now = 0.0;
    editor->getVisualiserActivity().setClock ([&now] { return now; });
    auto& repaints = test::countRepaints (*host);

    constexpr int blockSize = 512;
    processor->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    // Runs blocks (the first with the given event) and one tick after each,
    // 16 ms apart; answers how many repaints the ticks asked for.
    const auto play = [&] (int blocks, std::optional<juce::MidiMessage> event = std::nullopt)
    {
        const int before = repaints.repaints;
        peak = 0.0f;

        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            midi.clear();
            if (i == 0 && event.has_value())
                midi.addEvent (*event, 0);
            processor->processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
            now += 16.0;
            view->tick();
        }

        return repaints.repaints - before;
    };

    EXPECT_GT (play (20), 0) << "a fresh face shows its visualiser moving";

    now += VisualiserActivity::holdMilliseconds;
    EXPECT_EQ (play (40), 0) << "silent and unchanged, the visualiser rests";
    EXPECT_EQ (peak, 0.0f);

    EXPECT_GT (play (20, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)), 0) << "a note wakes it";
    EXPECT_GT (peak, 0.0f);
    EXPECT_GT (play (20), 0) << "the held note keeps it moving";

    play (200, juce::MidiMessage::noteOff (1, 60));
    play (5);
    ASSERT_EQ (peak, 0.0f) << "the note's tail has ended";
    now += VisualiserActivity::holdMilliseconds;
    EXPECT_EQ (play (40), 0) << "after the note's tail and the hold it rests again";

    auto* mix = processor->getValueTreeState().getParameter ("oscbalance");
    ASSERT_NE (mix, nullptr);
    mix->setValueNotifyingHost (mix->convertTo0to1 (0.5f));
    EXPECT_GT (play (20), 0) << "a changed parameter wakes it, as the rings change with it";

}

TEST_F (Visualiser, AFaceWhoseVisualiserFirstTicksAHoldAfterItWasMadeStillDrawsItsRings)
{
    // A slow machine: the window shows, and the visualiser first ticks, longer than
    // a hold after the face was made. Silent and unchanged, it still moves for a
    // hold from that first tick, or its rings would never be drawn.
    host->createComponentSnapshot (host->getLocalBounds());
    constexpr int blockSize = 512;
    processor->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    double now = 0.0;
    editor->getVisualiserActivity().setClock ([&now] { return now; });
    auto& repaints = test::countRepaints (*host);

    // Silent blocks (the display voice plays on), a tick after each.
    const auto play = [&] (int blocks)
    {
        const int before = repaints.repaints;

        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            now += 16.0;
            view->tick();
        }

        return repaints.repaints - before;
    };

    now += 2.0 * VisualiserActivity::holdMilliseconds;
    EXPECT_GT (play (20), 0) << "the visualiser rested from its first tick";
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);

    now += VisualiserActivity::holdMilliseconds;
    EXPECT_EQ (play (40), 0) << "a hold after its first tick, silent and unchanged, it rests";
}

/** The smallest rectangle holding every pixel of either trace. */
juce::Rectangle<int> traceBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
            if (c.getAlpha() < 40 || ! ((g > r + 60 && b > r + 30) || (r > g + 60 && b > g + 60)))
                continue;
            const juce::Rectangle<int> pixel (x, y, 1, 1);
            bounds = any ? bounds.getUnion (pixel) : pixel;
            any = true;
        }
    return bounds;
}

// A live resize: the view keeps the frame it shows (no sound arrives), and the
// rings follow the new size and place at once.
TEST_F (Visualiser, AResizedFaceShowsTheRingsAtTheNewSizeAndPlace)
{
    // The clock stands still: on a slow machine the real one passes the hold
    // before the rings are looked at, and a face at rest draws none.
    double now = 0.0;
    editor->getVisualiserActivity().setClock ([&now] { return now; });
    host->createComponentSnapshot (host->getLocalBounds()); // reads the sweep length
    const int sweep = view->getBufferSize();
    ASSERT_GT (sweep, 1);
    for (int i = 0; i < sweep; ++i)
        view->push ({ 0.5f, 0.5f, i, 0.0f });
    view->tick();

    const auto before = traceBounds (host->createComponentSnapshot (host->getLocalBounds()));
    ASSERT_GT (before.getWidth(), 100) << "rings drawn at 1350 x 900";
    const float scaleBefore = editor->getScale();

    struct Size
    {
        int width, height;
    };
    for (const auto size : { Size { 1050, 700 }, Size { 1800, 1200 }, Size { 810, 540 }, Size { 1350, 900 } })
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        editor->setSize (size.width, size.height);
        const float k = editor->getScale() / scaleBefore;

        // The host sits where the editor says the scope goes (it takes "ui_y" from
        // the bottom edge, so the rounding of the size may move it by a pixel).
        const auto scope = editor->getScopeBounds();
        EXPECT_EQ (host->getWidth(), scope.getWidth());
        EXPECT_EQ (host->getHeight(), scope.getHeight());
        EXPECT_NEAR (host->getX(), scope.getX(), 1);
        EXPECT_NEAR (host->getY(), scope.getY(), 1);

        const auto after = traceBounds (host->createComponentSnapshot (host->getLocalBounds()));
        EXPECT_NEAR (after.getCentreX(), before.getCentreX() * k, 3.0);
        EXPECT_NEAR (after.getCentreY(), before.getCentreY() * k, 3.0);
        EXPECT_NEAR (after.getWidth(), before.getWidth() * k, 4.0 + 0.02 * before.getWidth());
        EXPECT_NEAR (after.getHeight(), before.getHeight() * k, 4.0 + 0.02 * before.getHeight());
    }
}

TEST_F (Visualiser, OnAWindowARestingVisualiserTicksOnTheVerticalBlank)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";

    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_NE (host->getPeer(), nullptr);
    host->createComponentSnapshot (host->getLocalBounds()); // reads the sweep length

    double now = 0.0;
    editor->getVisualiserActivity().setClock ([&now] { return now; });
    auto& repaints = test::countRepaints (*host);

    // Counts the window's blanks, so that waits end on them (bounded), never on time.
    int blanks = 0;
    juce::VBlankAttachment blankCounter (editor.get(), [&blanks] { ++blanks; });
    const auto waitBlanks = [&] (int count)
    {
        const int until = blanks + count;
        for (int i = 0; i < 5000 && blanks < until; ++i)
            juce::dispatchNextMessageOnSystemQueue (false);
        return blanks >= until;
    };

    constexpr int blockSize = 512;
    processor->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto block = [&] (std::optional<juce::MidiMessage> event = std::nullopt)
    {
        buffer.clear();
        midi.clear();
        if (event.has_value())
            midi.addEvent (*event, 0);
        processor->processBlock (buffer, midi);
    };

    block();
    view->tick();
    EXPECT_FALSE (view->isResting()) << "a fresh face animates";

    now += VisualiserActivity::holdMilliseconds;
    block();
    view->tick();
    ASSERT_TRUE (view->isResting()) << "silent and unchanged, it rests on the blank";

    const int before = repaints.repaints;
    for (int i = 0; i < 5; ++i)
    {
        block();
        ASSERT_TRUE (waitBlanks (2));
    }
    EXPECT_TRUE (view->isResting());
    EXPECT_EQ (repaints.repaints, before) << "resting, the blanks ask for no frame";

    block (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    block();
    ASSERT_TRUE (waitBlanks (2));
    EXPECT_FALSE (view->isResting()) << "a blank after the note wakes it";
    EXPECT_GT (repaints.repaints, before);

    view->stopAnimationTimer();
}
} // namespace
