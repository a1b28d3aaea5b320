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
#include <memory>
#include <thread>

#include <unistd.h>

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

/** How often the host has been told that the plug-in's state changed past its
    parameters (a VST3 setDirty, an LV2 state:StateChanged): a session to save.
    Called on whichever thread the host reads it on. */
class SessionChanges final : private juce::AudioProcessorListener
{
public:
    explicit SessionChanges (juce::AudioPluginInstance& p) : instance (p) { instance.addListener (this); }
    ~SessionChanges() override { instance.removeListener (this); }

    std::atomic<int> notices { 0 };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++notices;
    }

    juce::AudioPluginInstance& instance;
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

/** What the screen shows over the area, for a face that does not show there: the
    colour the area holds, and the mapped top-level windows over it, lowest first
    (another test's window, a window manager's frame). */
std::string describeScreenAt (juce::Rectangle<int> area)
{
    std::string text;
    const auto pixels = pixelsOf (area);

    if (pixels.empty())
        return "the screen could not be read";

    if (! isDrawn (pixels))
        text = "the area is one colour, " + juce::String::toHexString ((int) pixels.front()).toStdString() + "; ";

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return text + "no display";

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    text += "windows over it:";

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes a {};

            if (XGetWindowAttributes (display, children[i], &a) == 0 || a.map_state != IsViewable
                || ! area.intersects (juce::Rectangle<int> (a.x, a.y, a.width, a.height)))
                continue;

            char* name = nullptr;
            XFetchName (display, children[i], &name);
            unsigned long pid = 0;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;

            if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
                && data != nullptr)
            {
                if (format == 32 && items == 1)
                    pid = *reinterpret_cast<const unsigned long*> (data);
                XFree (data);
            }

            text += " [" + std::to_string (children[i]) + " \"" + (name != nullptr ? name : "") + "\" pid " + std::to_string (pid) + " at "
                  + std::to_string (a.x) + "," + std::to_string (a.y) + " " + std::to_string (a.width) + "x" + std::to_string (a.height) + "]";

            if (name != nullptr)
                XFree (name);
        }

        XFree (children);
    }

    XCloseDisplay (display);
    return text + " (this test is pid " + std::to_string (getpid()) + ")";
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

/** Turns until the window's opening is well past: the musician presses later, and
    a press within the double-click time of the opening is the rest of the opening
    gesture, which the face ignores. */
void waitPastTheOpening (juce::AudioPluginInstance& instance, test::FakeInput& input)
{
    const auto pressAt = juce::Time::getMillisecondCounterHiRes() + 2.0 * juce::MouseEvent::getDoubleClickTimeout();
    waitTurning (instance, input, [&] { return juce::Time::getMillisecondCounterHiRes() >= pressAt; });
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
    SessionChanges session (*instance);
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
        ASSERT_TRUE (waitTurning (*instance, input, [&] { return isDrawn (pixelsOf (area)); })) << "the face was not drawn: " << describeScreenAt (area);

        const auto unedited = pixelsOf (area);
        const juce::Point<int> at { area.getX() + (int) ((float) area.getWidth() * control.xWithin), area.getCentreY() };
        input.move (at.x, at.y);
        waitPastTheOpening (*instance, input);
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

    // An LV2 host is told that its session changed, as it may take the parameter
    // messages for none (a VST3 host counts the edits themselves).
    if (GetParam().format == "LV2")
    {
        EXPECT_GT (session.notices.load(), 0);
    }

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

//==============================================================================
// Two instances with their faces open, as a host holds them; one is removed. The
// other face must still paint what the host changes and take the pointer.
class TwoFaces : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        ASSERT_TRUE (formatNamed (GetParam()).problem.isEmpty()) << formatNamed (GetParam()).problem;
    }

    static void TearDownTestSuite() { loadedFormats().clear(); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto& format = formatNamed (GetParam());
        juce::String error;
        auto instance = format.manager.createPluginInstance (format.description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error.toStdString();
        if (instance != nullptr)
            instance->prepareToPlay (48000.0, 512);
        return instance;
    }
};

TEST_P (TwoFaces, RemovingOneInstanceLeavesTheOthersFacePaintingAndTakingThePointer)
{
    const auto& knob = controls[0];
    auto gone = load(), kept = load();
    ASSERT_TRUE (gone != nullptr && kept != nullptr);
    auto* parameter = parameterNamed (*kept, knob.hostParameter);
    ASSERT_NE (parameter, nullptr);

    test::FakeInput input;
    ASSERT_TRUE (input.ready());
    auto goneFace = std::make_unique<FaceWindow> (*gone);
    FaceWindow keptFace (*kept);
    ASSERT_TRUE (goneFace->editor != nullptr && keptFace.editor != nullptr);
    ASSERT_TRUE (waitFor ([&] { return keptFace.window.getPeer() != nullptr && keptFace.editor->getWidth() > 100; }));
    const auto area = keptFace.toScreen (canvasBoxOf (knob.key, knob.value));
    ASSERT_TRUE (waitTurning (*kept, input, [&] { return isDrawn (pixelsOf (area)); })) << "the face was not drawn: " << describeScreenAt (area);

    goneFace = nullptr;
    gone = nullptr;

    // The host's change is painted.
    const auto before = pixelsOf (area);
    const float valueBefore = parameter->getValue();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (valueBefore > 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();
    EXPECT_TRUE (waitTurning (*kept, input, [&] { return pixelsOf (area) != before; })) << "the face no longer paints";

    // A drag on the knob moves it.
    const float set = parameter->getValue();
    const juce::Point<int> at { area.getCentreX(), area.getCentreY() };
    input.move (at.x, at.y);
    waitPastTheOpening (*kept, input);
    input.button (true);
    for (int i = 1; i <= 20; ++i)
    {
        input.move (at.x, juce::jlimit (0, input.screenHeight() - 1, at.y + (set > 0.5f ? 30 : -30) * i));
        waitTurning (*kept, input, [] { return true; });
    }
    input.button (false);
    EXPECT_TRUE (waitTurning (*kept, input, [&] { return std::abs (parameter->getValue() - set) > 0.05f; }))
        << "the face no longer takes the pointer";
}

std::string formatName (const ::testing::TestParamInfo<std::string>& format)
{
    return format.param;
}

// The VST3 is left out here: JUCE's own VST3 host gives every face one run loop
// and does not name it to the component handler, so the plug-in cannot make up
// for its wrapper there (Vst3RunLoopTest holds it in a host like Ardour).
INSTANTIATE_TEST_SUITE_P (Formats, TwoFaces, ::testing::Values (std::string ("LV2")), formatName);

namespace
{
class PluginFaceSession : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        auto& format = formatNamed (GetParam());
        ASSERT_TRUE (format.problem.isEmpty()) << format.problem;
    }

    static void TearDownTestSuite() { loadedFormats().clear(); }
};
} // namespace

TEST_P (PluginFaceSession, ARandomisedPatchMarksTheSessionChangedAndTheHostsOwnStateDoesNot)
{
    auto& format = formatNamed (GetParam());
    juce::String error;
    auto instance = format.manager.createPluginInstance (format.description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    SessionChanges session (*instance);
    instance->prepareToPlay (48000.0, 512);

    auto* volume = parameterNamed (*instance, "O1 Volume");
    ASSERT_NE (volume, nullptr);
    juce::MemoryBlock state;
    instance->getStateInformation (state);

    test::FakeInput input;
    ASSERT_TRUE (input.ready());
    FaceWindow shown (*instance);
    ASSERT_NE (shown.editor, nullptr);
    ASSERT_TRUE (waitFor ([&] { return shown.window.getPeer() != nullptr && shown.editor->getWidth() > 100; }));
    const auto area = shown.toScreen (canvasBoxOf ("activeColour", "80FF0000")); // the visualiser
    ASSERT_FALSE (area.isEmpty());
    ASSERT_TRUE (waitTurning (*instance, input, [&] { return isDrawn (pixelsOf (area)); })) << "the face was not drawn: " << describeScreenAt (area);

    // The host's own state coming back, as when it reopens a session, is no edit:
    // the turns after it bring no notice (an instance's start brought none either).
    instance->setStateInformation (state.getData(), (int) state.getSize());
    int turns = 0;
    waitTurning (*instance, input, [&] { return ++turns > 40; });
    EXPECT_EQ (session.notices.load(), 0);

    // A click on the visualiser randomises the whole patch: the host is told, so
    // that quitting asks to save it.
    const float before = volume->getValue();
    input.move (area.getCentreX(), area.getCentreY());
    waitPastTheOpening (*instance, input);
    input.button (true);
    input.button (false);
    EXPECT_TRUE (waitTurning (*instance, input, [&] { return volume->getValue() != before && session.notices > 0; }))
        << session.notices.load() << " notices, O1 Volume " << before << " to " << volume->getValue();
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginFaceSession, ::testing::Values ("VST3", "LV2"));

namespace
{
/** The deepest window inside the host's: the plug-in's own, embedded in it. */
::Window embeddedWindowUnder (Display* display, ::Window top)
{
    auto window = top;

    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0 || children == nullptr || count == 0)
            return window;

        window = children[count - 1];
        XFree (children);
    }
}

void giveKeyboardFocusTo (Display* display, ::Window window)
{
    XSetInputFocus (display, window, RevertToParent, CurrentTime);
    XSync (display, False);
}
} // namespace

TEST_P (PluginFaceSession, TypingReachesASaveViewFieldFromTheFirstClickInIt)
{
    auto& format = formatNamed (GetParam());
    juce::String error;
    auto instance = format.manager.createPluginInstance (format.description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 512);

    test::FakeInput input;
    ASSERT_TRUE (input.ready());
    const std::unique_ptr<Display, int (*) (Display*)> connection (XOpenDisplay (nullptr), XCloseDisplay);
    auto* display = connection.get();
    ASSERT_NE (display, nullptr);

    {
        FaceWindow shown (*instance);
        ASSERT_NE (shown.editor, nullptr);
        ASSERT_TRUE (waitFor ([&] { return shown.window.getPeer() != nullptr && shown.editor->getWidth() > 100; }));
        const auto face = shown.editor->getScreenBounds();
        const auto at = [&face] (float x, float y) { return face.getRelativePoint (x, y); };
        const auto faceArea = shown.toScreen (canvasBoxOf ("activeColour", "80FF0000"));
        ASSERT_TRUE (waitTurning (*instance, input, [&] { return isDrawn (pixelsOf (faceArea)); })) << "the face was not drawn: " << describeScreenAt (faceArea);

        // The top strip's save button opens the save view; one click into its
        // "Name" field, then typing. The field's count of characters ("0/50", at
        // its bottom left) shows what the field took.
        const auto count = juce::Rectangle<int>::leftTopRightBottom (at (0.729f, 0.372f).x, at (0.729f, 0.372f).y,
                                                                     at (0.750f, 0.383f).x, at (0.750f, 0.383f).y);
        const auto click = [&] (juce::Point<int> point)
        {
            input.move (point.x, point.y);
            waitTurning (*instance, input, [] { return true; });
            input.button (true);
            waitTurning (*instance, input, [] { return true; });
            input.button (false);
        };

        const auto underTheView = pixelsOf (count);
        waitPastTheOpening (*instance, input);
        click (at (0.540f, 0.039f));
        ASSERT_TRUE (waitTurning (*instance, input, [&] { return pixelsOf (count) != underTheView; })) << "the save view did not open";

        // As a host hands its windows the keyboard: the plug-in's window has it and
        // gives it to a field of the view (the first), then the host takes it back.
        // The window remembers that field for the next time it receives the focus,
        // which comes after the click below has focused the "Name" field.
        const auto top = (::Window) shown.window.getPeer()->getNativeHandle();
        const auto plugin = embeddedWindowUnder (display, top);
        ASSERT_NE (plugin, top);
        giveKeyboardFocusTo (display, plugin);
        int turns = 0;
        waitTurning (*instance, input, [&] { return ++turns > 20; });
        giveKeyboardFocusTo (display, top);
        turns = 0;
        waitTurning (*instance, input, [&] { return ++turns > 20; });

        click (at (0.851f, 0.347f));
        turns = 0;
        waitTurning (*instance, input, [&] { return ++turns > 20; });
        const auto untyped = pixelsOf (count);

        for (const KeySym key : { XK_T, XK_y, XK_p, XK_e, XK_d })
        {
            input.key (key);
            waitTurning (*instance, input, [] { return true; });
        }

        EXPECT_TRUE (waitTurning (*instance, input, [&] { return pixelsOf (count) != untyped; }))
            << "the field's count did not change: the keys did not reach it";
    }
}
