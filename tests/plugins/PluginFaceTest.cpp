#include "PluginHostSupport.h"
#include "support/FaceLayout.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/DesktopInput.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

// The plug-ins' own faces, driven by real pointer input as a musician drives them
// in a host: an edit made on the face must be the instrument's, heard, told to the
// host and kept in the state the host saves, whichever thread the host draws the
// face on. JUCE's Linux wrappers move the plug-in's message thread to the host's
// GUI thread when the editor opens, and back to their own when it closes.

using namespace pluginhost;

namespace
{
constexpr float canvasWidth = 2700.0f;

juce::Rectangle<float> canvasBoxOf (const std::string& key, const std::string& value)
{
    static const auto text = juce::File (LUMETRA_SOURCE_DIR).getChildFile ("src/patch/instrument.kpatch").loadFileAsString().toStdString();
    return test::canvasBoxOf (text, key, value);
}

/** What the host hears of one parameter: its changes and its gestures. Called on
    whichever thread the plug-in reports on. */
class HostSide final : private juce::AudioProcessorListener
{
public:
    HostSide (juce::AudioPluginInstance& p, int index) : instance (p), watched (index) { instance.addListener (this); }
    ~HostSide() override { instance.removeListener (this); }

    std::atomic<int> changes { 0 }, begun { 0 }, ended { 0 };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index == watched)
            ++changes;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (index == watched)
            ++begun;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index == watched)
            ++ended;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioPluginInstance& instance;
    const int watched;
};

/** A face control and how a musician moves it. */
struct Control
{
    const char* name;
    const char* key;   // finds the control on the canvas
    const char* value;
    const char* hostParameter;
    const char* stored; // its name in the instrument's state
    float dragY;        // screen pixels, down; 0 is a click
    float xWithin;      // where in the control's box it is pressed, 0 to 1
    bool level;         // whether the chord's loudness follows it far
};

const Control controls[] {
    { "Knob", "parameter", "op1volume", "O1 Volume", "op1volume", 600.0f, 0.5f, true },
    { "Switch", "parameter", "op1pantrem", "O1 Pan LFO", "op1pantrem", 0.0f, 0.5f, false },
    // The graph's first section is the attack.
    { "EnvelopeGraph", "attack_param", "op1volattack", "O1 Amp Env Attack", "op1volattack", -600.0f, 0.1f, false },
};

enum class GuiThread
{
    theLoader, // the thread that made the plug-in draws its face too
    another    // the host's GUI runs on a thread of its own
};

struct Case
{
    std::string format;
    Control control;
    GuiThread gui;
};

void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.format << " " << c.control.name;
}

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return info.param.format + "_" + info.param.control.name + (info.param.gui == GuiThread::theLoader ? "_OnTheLoader" : "_OnAnotherThread");
}

/** Pixels of a part of the screen, to see a control move. */
std::vector<uint32_t> pixelsOf (juce::Rectangle<int> area)
{
    std::vector<uint32_t> pixels;
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return pixels;

    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.push_back ((uint32_t) XGetPixel (image, x, y));

        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return pixels;
}

/** Sends an event that no one acts on to every window inside the host's: a
    plug-in's JUCE reads its own X connection only when data arrives there, and
    events that a round trip of its own moved into Xlib's queue wait for the next. */
void wakeWindowsUnder (::Window top)
{
    static auto* display = XOpenDisplay (nullptr);
    static const auto atom = display != nullptr ? XInternAtom (display, "LUMETRA_TEST_WAKE", False) : 0;

    if (display == nullptr || top == 0)
        return;

    std::vector<::Window> windows { top };

    for (size_t i = 0; i < windows.size(); ++i)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, windows[i], &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            windows.insert (windows.end(), children, children + count);
            XFree (children);
        }
    }

    for (auto w : windows)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = atom;
        event.xclient.format = 32;
        XSendEvent (display, w, False, NoEventMask, &event);
    }

    XFlush (display);
}

/** Whether an area shows something drawn: more than one colour. */
bool isDrawn (const std::vector<uint32_t>& pixels)
{
    return std::any_of (pixels.begin(), pixels.end(), [&] (uint32_t p) { return p != pixels.front(); });
}

/** A host's window around the plug-in's editor, on the thread that makes it. */
struct FaceWindow
{
    explicit FaceWindow (juce::AudioPluginInstance& instance) : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
    }

    ~FaceWindow()
    {
        editor.reset();
        window.removeFromDesktop();
        test::pumpMessages();
    }

    /** Where a canvas point of the face lies on the screen. */
    juce::Point<int> toScreen (juce::Point<float> canvas) const
    {
        const float scale = (float) editor->getWidth() / canvasWidth;
        const auto origin = editor->getScreenPosition();
        return { origin.x + (int) std::lround (canvas.x * scale), origin.y + (int) std::lround (canvas.y * scale) };
    }

    juce::Rectangle<int> toScreen (juce::Rectangle<float> canvas) const
    {
        return juce::Rectangle<int>::leftTopRightBottom (toScreen (canvas.getTopLeft()).x, toScreen (canvas.getTopLeft()).y,
                                                         toScreen (canvas.getBottomRight()).x, toScreen (canvas.getBottomRight()).y);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Component window;
};

void silentBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    instance.processBlock (buffer, midi);
}

/** Waits with the host turning: its messages, and blocks, with which an LV2 host
    hands the plug-in what its face sent. */
bool waitTurning (juce::AudioPluginInstance& instance, test::FakeInput& input, const std::function<bool()>& done)
{
    auto* editor = instance.getActiveEditor();
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
    const auto window = peer != nullptr ? (::Window) peer->getNativeHandle() : 0;

    return waitFor ([&]
    {
        silentBlock (instance);
        input.wake();
        wakeWindowsUnder (window);
        return done();
    });
}

float decibels (float rms) { return 20.0f * std::log10 (std::max (rms, 1.0e-9f)); }

//==============================================================================
class PluginFace : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        auto& format = formatNamed (GetParam().format);
        ASSERT_TRUE (format.problem.isEmpty()) << format.problem;
    }

    static void TearDownTestSuite() { loadedFormats().clear(); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto& format = formatNamed (GetParam().format);
        juce::String error;
        auto instance = format.manager.createPluginInstance (format.description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error.toStdString();

        if (instance != nullptr)
            instance->prepareToPlay (48000.0, 512);

        return instance;
    }
};

/** Runs work on the host's GUI thread of the case: this thread, or one that takes
    over the host's message thread for as long as it runs, as a host's GUI thread is. */
void onGuiThread (GuiThread gui, const std::function<void()>& work)
{
    if (gui == GuiThread::theLoader)
    {
        work();
        return;
    }

    std::thread other ([&]
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        work();
    });
    other.join();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}
} // namespace

TEST_P (PluginFace, AnEditOnTheFaceIsHeardToldToTheHostAndSaved)
{
    const auto& control = GetParam().control;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* parameter = parameterNamed (*instance, control.hostParameter);
    ASSERT_NE (parameter, nullptr) << control.hostParameter;

    // As hosts do before they show a face: the state read, blocks played.
    juce::MemoryBlock initial;
    instance->getStateInformation (initial);
    const float valueBefore = parameter->getValue();
    const float levelBefore = decibels (chordFromTheNextBlock (*instance));
    const auto box = canvasBoxOf (control.key, control.value);
    ASSERT_FALSE (box.isEmpty()) << control.value;

    HostSide host (*instance, parameter->getParameterIndex());
    // JUCE's LV2 wrapper carries no gestures (LV2's touch is the host's UI's own);
    // a VST3 host hears each edit's begin and end.
    const bool gestures = GetParam().format == "VST3";
    bool moved = false, hostMovedTheControl = false;
    float edited = valueBefore, levelAfter = levelBefore;
    juce::MemoryBlock saved;

    onGuiThread (GetParam().gui, [&]
    {
        test::FakeInput input;
        ASSERT_TRUE (input.ready());

        // Opened, closed and opened again: the message thread has moved back and forth.
        {
            FaceWindow first (*instance);
            ASSERT_NE (first.editor, nullptr);
            ASSERT_TRUE (waitFor ([&] { return first.window.getPeer() != nullptr && first.editor->getWidth() > 100; }));
            test::pumpMessages();
        }

        FaceWindow shown (*instance);
        ASSERT_NE (shown.editor, nullptr);
        ASSERT_TRUE (waitFor ([&] { return shown.window.getPeer() != nullptr && shown.editor->getWidth() > 100; }));
        const auto area = shown.toScreen (box);
        ASSERT_TRUE (waitTurning (*instance, input, [&] { return isDrawn (pixelsOf (area)); })) << "the face was not drawn";

        const auto unedited = pixelsOf (area);
        const juce::Point<int> at { area.getX() + (int) ((float) area.getWidth() * control.xWithin), area.getCentreY() };
        input.move (at.x, at.y);
        // The musician presses well after the window opened: a press within the
        // double-click time of the opening is the rest of the opening gesture,
        // which the face ignores.
        const auto pressAt = juce::Time::getMillisecondCounterHiRes() + 2.0 * juce::MouseEvent::getDoubleClickTimeout();
        waitTurning (*instance, input, [&] { return juce::Time::getMillisecondCounterHiRes() >= pressAt; });
        input.button (true);
        if (gestures)
        {
            EXPECT_TRUE (waitTurning (*instance, input, [&] { return host.begun > 0; })) << "no gesture began";
        }

        if (control.dragY != 0.0f)
        {
            const int steps = 40;

            for (int i = 1; i <= steps; ++i)
            {
                input.move (at.x, juce::jlimit (0, input.screenHeight() - 1, at.y + (int) (control.dragY * (float) i / (float) steps)));
                waitTurning (*instance, input, [] { return true; });
            }
        }

        input.button (false);
        moved = waitTurning (*instance, input, [&] { return std::abs (parameter->getValue() - valueBefore) > 0.05f && (host.ended > 0 || ! gestures); });

        if (! moved)
            return;

        // Heard, and in the state the host saves.
        edited = parameter->getValue();
        // The first chord still hears the volume glide down to the edit.
        chordFromTheNextBlock (*instance);
        levelAfter = decibels (chordFromTheNextBlock (*instance));
        instance->getStateInformation (saved);

        // The face shows the edit, and the host's own change moves the control again.
        ASSERT_TRUE (waitTurning (*instance, input, [&] { return pixelsOf (area) != unedited; })) << "the face does not show the edit";
        const auto still = pixelsOf (area);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (valueBefore);
        parameter->endChangeGesture();
        hostMovedTheControl = waitTurning (*instance, input, [&] { return pixelsOf (area) != still; });
    });

    ASSERT_TRUE (moved) << control.hostParameter << " stayed at " << parameter->getValue() << " (" << host.changes << " changes, "
                        << host.begun << " gestures begun, " << host.ended << " ended)";
    EXPECT_EQ (host.begun.load(), host.ended.load());
    EXPECT_GT (host.changes.load(), control.dragY != 0.0f ? 1 : 0);
    EXPECT_TRUE (hostMovedTheControl) << "the host's change did not move the control on the face";

    // What the instrument saved is the edit, and a session reopened from it plays it.
    const auto stored = storedInBlock (findEmbeddedState (saved).tree.getChildWithName ("parameter_data")["data"].toString());
    ASSERT_EQ (stored.count (control.stored), 1u);
    EXPECT_NEAR (stored.at (control.stored), edited, 1.0e-4f);

    auto reopened = load();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    auto* again = parameterNamed (*reopened, control.hostParameter);
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (waitFor ([&] { silentBlock (*reopened); return std::abs (again->getValue() - edited) < 1.0e-4f; }))
        << again->getValue() << " after reopening, edited " << edited;
    EXPECT_NEAR (playedBy (*reopened)[control.stored], edited, 1.0e-4f);

    if (control.level)
    {
        // OPR1's volume at its least: the chord is far quieter, and so it is reopened.
        EXPECT_LT (levelAfter, levelBefore - 20.0f) << "before " << levelBefore << " dB";
        EXPECT_NEAR (decibels (chordFromTheNextBlock (*reopened)), levelAfter, 1.0f);
    }
}

std::vector<Case> everyCase()
{
    std::vector<Case> cases;

    for (const char* format : { "VST3", "LV2" })
        for (const auto& control : controls)
            for (const auto gui : { GuiThread::theLoader, GuiThread::another })
                cases.push_back ({ format, control, gui });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Controls, PluginFace, ::testing::ValuesIn (everyCase()), caseName);
