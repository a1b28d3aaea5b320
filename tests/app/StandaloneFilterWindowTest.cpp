/*
 * Checks the standalone window in two ways. A table of plain values drives the function that picks
 * the start position, with no window made. The MainWindow tests build real windows over the
 * fixture's settings and look at the title, the moment the devices open, the order in which
 * processor and window are made, the strip above the editor and the resizing rules. Some effects
 * arrive through the message loop, so those tests pump messages between a change and its check,
 * and also check the state before the pump where the order matters.
 */
#include "AppTestSupport.h"

#include "app/StandaloneFilterWindow.h"
#include "support/DesktopWindows.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h> // after the others: Xlib defines None and Bool

#include <cctype>
#include <cstdlib>
#include <string>

namespace
{
using kelvane::StandaloneFilterWindow;

struct PositionCase
{
    const char* name;
    // A stored x or y of -100 stands for "nothing stored", even when the other coordinate is
    // usable.
    juce::Point<int> stored, size;
    juce::Rectangle<int> chosenArea;
    juce::Point<int> expected;
};

class WindowPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P (WindowPosition, StoredCornerIsKeptInsideTheUserArea)
{
    const auto& c = GetParam();
    const juce::Rectangle<int> primary (0, 0, 1280, 1000);
    EXPECT_EQ (StandaloneFilterWindow::chooseWindowPosition (c.stored, c.size, c.chosenArea, primary), c.expected) << c.name;
}

// Centring 400 x 200 in 1280 x 1000 gives (1280 - 400) / 2 = 440 and (1000 - 200) / 2 = 400. A
// corner too far out is pulled back until the whole window fits: 1280 - 400 = 880 and 1000 - 200 =
// 800, or on the second display 1280 + 1024 - 400 = 1904. In the last row the window cannot fit,
// and the same sum would give 1280 - 2000 = -720, so the area's top-left corner wins and the title
// bar stays reachable.
INSTANTIATE_TEST_SUITE_P (Table, WindowPosition, ::testing::Values (
    PositionCase { "none stored: centred", { -100, -100 }, { 400, 200 }, { 0, 0, 1280, 1000 }, { 440, 400 } },
    PositionCase { "x of -100 means none", { -100, 30 }, { 400, 200 }, { 0, 0, 1280, 1000 }, { 440, 400 } },
    PositionCase { "y of -100 means none", { 30, -100 }, { 400, 200 }, { 0, 0, 1280, 1000 }, { 440, 400 } },
    PositionCase { "inside stays", { 100, 120 }, { 400, 200 }, { 0, 0, 1280, 1000 }, { 100, 120 } },
    PositionCase { "far right and below", { 9000, 9000 }, { 400, 200 }, { 0, 0, 1280, 1000 }, { 880, 800 } },
    PositionCase { "far left and above", { -5000, -5000 }, { 400, 200 }, { 0, 0, 1280, 1000 }, { 0, 0 } },
    PositionCase { "another display", { 9000, 50 }, { 400, 200 }, { 1280, 24, 1024, 768 }, { 1904, 50 } },
    PositionCase { "larger than the area: its top-left", { 300, 300 }, { 2000, 1500 }, { 0, 24, 1280, 1000 }, { 0, 24 } }),
    [] (const ::testing::TestParamInfo<PositionCase>& p)
    {
        // GoogleTest takes letters, digits and underscores in these names, and they must differ
        // within the suite. "none stored: centred" becomes "none_stored__centred", so two rows
        // that differ in punctuation alone would clash.
        auto name = std::string (p.param.name);
        for (auto& ch : name)
            if (! std::isalnum ((unsigned char) ch))
                ch = '_';
        return name;
    });

//==============================================================================
/** Real windows need an X display (the suite runs under xvfb-run). */
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so the tests below can count on
        // a display.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
    }

    // The settings stay owned by the caller and must outlive the window. Null is accepted, as the
    // two sizing tests at the end use it; without a factory the window gets an empty function.
    std::unique_ptr<StandaloneFilterWindow> makeWindow (juce::PropertySet* settingsToUse,
                                                        kelvane::StandalonePluginHolder::ProcessorFactory factory = {})
    {
        return std::make_unique<StandaloneFilterWindow> ("Lumetra FM", juce::Colours::black, settingsToUse, std::move (factory));
    }

    test::TemporaryHome home;
    // Declared after home, so it is opened once home exists and is destroyed before it. A test's
    // local window goes before both.
    std::unique_ptr<juce::PropertiesFile> settings = test::openStandaloneSettings();
};

TEST_F (MainWindow, FirstStartIsCentredAndQuitLeavesTheFiveKeys)
{
    auto window = makeWindow (settings.get());

    EXPECT_EQ (window->getName(), "Lumetra FM");
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_NE (window->getMinimiseButton(), nullptr);
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);

    const auto* content = dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    ASSERT_NE (content->getEditor(), nullptr);
    EXPECT_FALSE (content->isStripShown());
    // With no strip, the editor fills the whole content area.
    EXPECT_EQ (content->getLocalBounds(), content->getEditor()->getBounds().withZeroOrigin());

    // Centred as placed; the border then grows by a few pixels when the editor makes
    // the window resizable, around the same content.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (window->getBounds().getCentreX(), area.getCentreX(), 4);
    EXPECT_NEAR (window->getBounds().getCentreY(), area.getCentreY(), 4);

    // Moved away from the centred start, so that the position found in the settings cannot be the
    // default one.
    window->setTopLeftPosition (40, 60);
    window->getPluginHolder()->savePluginState(); // what a quit request does first
    // The window is destroyed before the keys are read, so what is stored by the save or by the
    // destructor is there. The settings object is the fixture's and lives on for the second start.
    window = nullptr;

    for (const auto* key : { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" })
        EXPECT_TRUE (settings->containsKey (key)) << key;

    // The fallback makes a missing key come back as "absent" and fail here, instead of looking
    // like a stored value.
    EXPECT_EQ (settings->getValue ("audioSetup", "absent"), "");
    EXPECT_EQ (settings->getIntValue ("windowX"), 40);
    EXPECT_EQ (settings->getIntValue ("windowY"), 60);

    // The next start comes back where the window was.
    window = makeWindow (settings.get());
    EXPECT_EQ (window->getPosition(), juce::Point<int> (40, 60));
}

/** The window's title as window lists read it: its "_NET_WM_NAME" in UTF-8, read
    on a connection of the test's own; empty when the window has none. */
std::string netWmName (juce::Component& window)
{
    // The peer is looked up on each call, because a change of title-bar style replaces the native
    // window and an older handle would name one that is gone.
    auto* peer = window.getPeer();
    auto* display = XOpenDisplay (nullptr);
    // Both are fetched before the test, so one exit serves either failure and still closes a
    // connection that was opened.
    if (peer == nullptr || display == nullptr)
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return {};
    }

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length counts 32-bit units, so up to 4096 bytes are read. A property that does not exist
    // also gives Success, but with format 0, and the name then stays empty. Format 8 means that
    // count is in bytes, as assign() needs.
    if (XGetWindowProperty (display, (Window) peer->getNativeHandle(), XInternAtom (display, "_NET_WM_NAME", False), 0,
                            1024, False, XInternAtom (display, "UTF8_STRING", False), &type, &format, &count, &after, &data)
            == Success
        && data != nullptr && format == 8)
        name.assign (reinterpret_cast<const char*> (data), count);
    // Xlib allocated the buffer, and it must be released with XFree also when its content was not
    // used.
    if (data != nullptr)
        XFree (data);
    XCloseDisplay (display);
    return name;
}

TEST_F (MainWindow, WindowListsReadTheTitleInUtf8)
{
    auto window = makeWindow (settings.get());
    window->setVisible (true);
    // The title is read from the native window, so the test first waits until the window is on the
    // screen.
    ASSERT_TRUE (test::pumpUntil ([&] { return window->isShowing(); }));
    // Read on another connection: waited for, as the server takes the two in its own order.
    const auto titled = [&] (const std::string& expected)
    { return test::pumpUntil ([&] { return netWmName (*window) == expected; }, 10000); };
    EXPECT_TRUE (titled ("Lumetra FM")) << netWmName (*window);

    // A new name, and a window made anew (another title-bar style), keep it in step.
    window->setName (juce::String::fromUTF8 ("Lumetra FM \xe2\x98\x83"));
    // The name now holds a character outside ASCII, so a title written in another encoding would
    // not compare equal.
    EXPECT_TRUE (titled ("Lumetra FM \xe2\x98\x83")) << netWmName (*window);
    window->setUsingNativeTitleBar (true);
    EXPECT_TRUE (titled ("Lumetra FM \xe2\x98\x83")) << netWmName (*window);
}

TEST_F (MainWindow, DevicesOpenJustAfterTheFirstFrame)
{
    test::ProbeProcessor* probe = nullptr;
    auto window = makeWindow (settings.get(), test::probeFactory (probe, false));
    auto* host = window->getPluginHolder();

    // The window was never made visible, so pumping draws no frame, and the devices must still be
    // closed after it.
    test::pumpMessages();
    EXPECT_FALSE (host->areDevicesOpened()) << "nothing drawn yet";

    // The frame itself is drawn without waiting for a device.
    window->createComponentSnapshot (window->getLocalBounds());
    // Drawing the snapshot stands in for the first frame. Devices already open here would mean
    // that painting had waited for them; the opening has to come with the next pump.
    EXPECT_FALSE (host->areDevicesOpened());

    test::pumpMessages();
    EXPECT_TRUE (host->areDevicesOpened());
}

// The processor, with its patch, is made before the window: a window is a top-level
// window from its first base on, and the program's first window is what starts
// JUCE's desktop, which may wait on the system's settings meanwhile.
TEST_F (MainWindow, TheDeviceHostIsMadeBeforeTheWindow)
{
    // Counted as a baseline, so the checks hold whatever other top-level windows exist.
    const int windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();

    struct Case { const char* how; bool handedIn; };
    for (const auto& c : { Case { "made by the window", false }, Case { "handed to the window", true } })
    {
        SCOPED_TRACE (c.how);
        // No window count can be -1, so a factory that never ran fails the comparison below.
        int windowsWhenMade = -1;
        test::ProbeProcessor* probe = nullptr;
        // Wraps the probe's factory to note the window count at the moment the processor is made.
        // It holds references to this round's locals, so it must not be called after the round
        // ends.
        auto factory = [&windowsWhenMade, inner = test::probeFactory (probe, false)]
        {
            windowsWhenMade = juce::TopLevelWindow::getNumTopLevelWindows();
            return inner();
        };

        // Local to the round: the first case's window is gone before the second starts, so
        // windowsBefore is right for both.
        std::unique_ptr<StandaloneFilterWindow> window;

        if (c.handedIn)
        {
            auto host = StandaloneFilterWindow::makeDeviceHost (settings.get(), factory);
            // Kept because host is empty after the move; the check below shows that the window
            // uses this very host and makes no second one.
            auto* made = host.get();
            window = std::make_unique<StandaloneFilterWindow> ("Lumetra FM", juce::Colours::black, settings.get(), std::move (host));
            EXPECT_EQ (window->getPluginHolder(), made);
        }
        else
        {
            window = makeWindow (settings.get(), factory);
        }

        EXPECT_EQ (windowsWhenMade, windowsBefore);
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore + 1);
        ASSERT_NE (probe, nullptr);
        EXPECT_EQ (window->getPluginHolder()->hostedProcessor.get(), probe);

        // Either way the devices wait for the first frame.
        test::pumpMessages();
        EXPECT_FALSE (window->getPluginHolder()->areDevicesOpened());
    }
}

TEST_F (MainWindow, StripShowsOnlyWhereAFeedbackLoopIsPossible)
{
    test::ProbeProcessor* probe = nullptr;
    auto window = makeWindow (settings.get(), test::probeFactory (probe, true));

    auto* content = dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    ASSERT_NE (content->getEditor(), nullptr);
    // The editor's own height, without the strip: the strip adds its 30 pixels to the content and
    // moves the editor down, and takes nothing from the editor.
    const auto editorHeight = content->getEditor()->getHeight();

    EXPECT_TRUE (content->isStripShown());
    EXPECT_EQ (content->getHeight(), editorHeight + 30);
    EXPECT_EQ (content->getEditor()->getY(), 30);

    // Unmuting the input is what hides the strip. The pump lets a change sent through the message
    // queue arrive before the check.
    window->getPluginHolder()->muteInputValue = false;
    test::pumpMessages();

    EXPECT_FALSE (content->isStripShown());
    EXPECT_EQ (content->getHeight(), editorHeight);
}

TEST_F (MainWindow, ConstrainerPinsTheEdgeOppositeTheDraggedOne)
{
    auto window = makeWindow (nullptr);
    auto* content = dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    auto* editor = content->getEditor();
    ASSERT_NE (editor, nullptr);

    // The limits leave room for a drag of 100 pixels from 400 x 200, so that the aspect ratio
    // alone corrects the requested size.
    editor->setResizeLimits (100, 50, 3000, 1500);
    editor->getConstrainer()->setFixedAspectRatio (2.0);
    editor->setSize (400, 200);

    const auto border = window->getContentComponentBorder();
    // Taken after setSize(), when the window has already followed the editor; it is the starting
    // point for all four drags.
    const auto previous = window->getBounds();

    struct Case
    {
        const char* name;
        bool top, left, bottom, right;
        juce::Rectangle<int> requested;
    };

    // Each request moves one edge outwards by 100 pixels and leaves the other three, which breaks
    // the 2:1 ratio. A 400 x 200 content pulled at the left asks for 500 x 200, for instance.
    const Case cases[] = {
        { "left edge", false, true, false, false, previous.withLeft (previous.getX() - 100) },
        { "top edge", true, false, false, false, previous.withTop (previous.getY() - 100) },
        { "right edge", false, false, false, true, previous.withRight (previous.getRight() + 100) },
        { "bottom edge", false, false, true, false, previous.withBottom (previous.getBottom() + 100) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bounds = c.requested;
        // checkBounds() corrects bounds in place. Its flags come in the order top, left, bottom,
        // right, as in the table; a swap would pin the wrong edge.
        window->frameConstrainer.checkBounds (bounds, previous, {}, c.top, c.left, c.bottom, c.right);

        // The editor's aspect ratio holds for the content area, not the whole window.
        const auto inner = border.subtractedFrom (bounds);
        // Whole pixels cannot always give exactly 2.0: 500 x 251 is about 1.992, which the
        // tolerance allows.
        EXPECT_NEAR ((double) inner.getWidth() / inner.getHeight(), 2.0, 0.02);

        if (c.left)
        {
            // The correction may change the size, but the edge across from the pointer must stay
            // put, or the window would wander during the drag.
            EXPECT_EQ (bounds.getRight(), previous.getRight());
        }
        if (c.right)
        {
            EXPECT_EQ (bounds.getX(), previous.getX());
        }
        if (c.top)
        {
            EXPECT_EQ (bounds.getBottom(), previous.getBottom());
        }
        if (c.bottom)
        {
            EXPECT_EQ (bounds.getY(), previous.getY());
        }
    }
}

TEST_F (MainWindow, WindowFollowsTheEditorsSize)
{
    auto window = makeWindow (nullptr);
    auto* content = dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);

    // The size is set on the editor, so the change has to travel outwards, from editor to content
    // to window.
    content->getEditor()->setSize (500, 320);

    EXPECT_EQ (content->getWidth(), 500);
    EXPECT_EQ (content->getHeight(), 320);
    // The window must be wider than the content by exactly its border, which shows that the frame
    // followed too.
    EXPECT_EQ (window->getContentComponentBorder().addedTo (content->getLocalBounds()).getWidth(), window->getWidth());
    EXPECT_EQ (content->getEditor()->getWidth(), 500) << "the editor is not resized a second time";
}

} // namespace
