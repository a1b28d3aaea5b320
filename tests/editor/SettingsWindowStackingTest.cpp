// The settings window of the standalone program as the X server and a window
// manager see it: named "Settings", transient for the instrument's window, and
// still above that window after a click on the instrument, with a window manager
// (openbox, which scripts/install-deps.sh installs; the test starts it) and
// without one. The suite runs under xvfb-run.
#include "EditorTestSupport.h"

#include "../app/AppTestSupport.h"
#include "app/StandaloneFilterWindow.h"
#include "support/DesktopWindows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>

#include <sys/wait.h>

#include "support/DesktopInput.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace
{
using kelvane::StandaloneFilterWindow;

/** A connection of the test's own to the display, to read what others wrote. */
struct XConnection
{
    XConnection() : display (XOpenDisplay (nullptr)) {}
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    std::optional<std::vector<unsigned char>> property (::Window window, const char* name, Atom type)
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1024, False, type, &actualType,
                                &format, &items, &after, &data)
                != Success
            || actualType != type || data == nullptr)
        {
            if (data != nullptr)
                XFree (data);
            return std::nullopt;
        }
        const auto bytes = (size_t) items * (size_t) (format == 32 ? sizeof (long) : (size_t) format / 8);
        std::vector<unsigned char> value (data, data + bytes);
        XFree (data);
        return value;
    }

    juce::String text (::Window window, const char* name)
    {
        const auto value = property (window, name, XInternAtom (display, "UTF8_STRING", False));
        return value ? juce::String::fromUTF8 (reinterpret_cast<const char*> (value->data()), (int) value->size())
                     : juce::String();
    }

    ::Window windowProperty (::Window window, const char* name)
    {
        const auto value = property (window, name, XA_WINDOW);
        return value && value->size() >= sizeof (long) ? (::Window) *reinterpret_cast<const long*> (value->data()) : 0;
    }

    /** A window manager names a window of its own on the root, which names itself
        again; the root's property outlives a window manager that ended. */
    bool windowManagerRuns()
    {
        const auto check = windowProperty (DefaultRootWindow (display), "_NET_SUPPORTING_WM_CHECK");
        return check != 0 && windowProperty (check, "_NET_SUPPORTING_WM_CHECK") == check;
    }

    bool viewable (::Window window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    /** The child of the root that holds the window (a window manager's frame, or the window itself). */
    ::Window topOf (::Window window)
    {
        for (;;)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;
            if (children != nullptr)
                XFree (children);
            if (parent == root)
                return window;
            window = parent;
        }
    }

    /** Where the window stands among the root's children, bottom first. */
    int stackIndex (::Window window)
    {
        const auto top = topOf (window);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        int index = -1;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
            for (unsigned int i = 0; i < count; ++i)
                if (children[i] == top)
                    index = (int) i;
        if (children != nullptr)
            XFree (children);
        return index;
    }

    Display* display;
};

/** openbox on the test's display while it lives. */
class Openbox final
{
public:
    // Ends with the test process too: a window manager left on the shared display
    // would change every later test's windows.
    Openbox() : pid (test::startChild ({ "openbox" }, test::environmentWith ({}), {}, SIGTERM)) {}

    ~Openbox()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        int status = 0;
        waitpid (pid, &status, 0);
    }

    bool started() const { return pid > 0; }

private:
    pid_t pid = -1;
};

struct StackingCase
{
    const char* name;
    bool windowManager;
};

void PrintTo (const StackingCase& c, std::ostream* os) { *os << c.name; }

class SettingsWindowOnX : public ::testing::TestWithParam<StackingCase>
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        ASSERT_NE (x.display, nullptr);
        if (x.windowManagerRuns())
            GTEST_SKIP() << "a window manager of someone else's runs on this display";

        if (GetParam().windowManager)
        {
            openbox.emplace();
            ASSERT_TRUE (openbox->started()) << "openbox is missing (scripts/install-deps.sh installs it)";
            ASSERT_TRUE (test::pumpUntil ([this] { return x.windowManagerRuns(); })) << "openbox did not start";
        }

        KestroTestAudioProcessor::setEditorFactory (&KestroTestAudioProcessorEditor::create);
        window = std::make_unique<StandaloneFilterWindow> ("Lumetra FM", juce::Colours::black, settings.get(), [] {
            return std::unique_ptr<juce::AudioProcessor> (test::makeEditorProcessor (test::facePatch()).release());
        });
        window->setVisible (true);
        auto* content = dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
        ASSERT_NE (content, nullptr);
        editor = dynamic_cast<KestroTestAudioProcessorEditor*> (content->getEditor());
        ASSERT_NE (editor, nullptr);
        main = handleOf (*window);
        ASSERT_TRUE (test::pumpUntil ([this] { return x.viewable (main); }));

        editor->launchSettingsDialogue();
        ASSERT_NE (editor->getSettingsWindow(), nullptr);
        dialogue = handleOf (*editor->getSettingsWindow());
        ASSERT_TRUE (test::pumpUntil ([this] { return x.viewable (dialogue); }));
    }

    void TearDown() override { window = nullptr; }

    static ::Window handleOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
    }

    bool dialogueAboveMain() { return x.stackIndex (dialogue) > x.stackIndex (main); }

    XConnection x;
    std::optional<Openbox> openbox;
    test::TemporaryHome home;
    std::unique_ptr<juce::PropertiesFile> settings = test::openStandaloneSettings();
    std::unique_ptr<StandaloneFilterWindow> window;
    KestroTestAudioProcessorEditor* editor = nullptr;
    ::Window main = 0, dialogue = 0;
};

TEST_P (SettingsWindowOnX, IsNamedSettingsAndTransientForTheInstrumentsWindow)
{
    EXPECT_EQ (x.windowProperty (dialogue, "WM_TRANSIENT_FOR"), main);
    EXPECT_EQ (x.text (dialogue, "_NET_WM_NAME"), "Settings");

    // The older name, in whichever encoding it came.
    XTextProperty name {};
    ASSERT_NE (XGetWMName (x.display, dialogue, &name), 0);
    char** list = nullptr;
    int count = 0;
    ASSERT_GE (Xutf8TextPropertyToTextList (x.display, &name, &list, &count), 0);
    ASSERT_EQ (count, 1);
    EXPECT_STREQ (list[0], "Settings");
    XFreeStringList (list);
    XFree (name.value);
}

TEST_P (SettingsWindowOnX, StaysAboveTheInstrumentWhenTheInstrumentIsClicked)
{
    EXPECT_TRUE (dialogueAboveMain());

    // Left of the dialogue, on the instrument's face.
    const auto face = editor->getScreenBounds();
    const juce::Point<int> at (face.getX() + 20, face.getCentreY());
    ASSERT_FALSE (editor->getSettingsWindow()->getScreenBounds().contains (at));

    test::FakeInput input;
    ASSERT_TRUE (input.ready());
    ASSERT_TRUE (test::clickAt (input, at));
    if (GetParam().windowManager)
    {
        EXPECT_TRUE (test::pumpUntil ([this] {
            return x.windowProperty (DefaultRootWindow (x.display), "_NET_ACTIVE_WINDOW") == main;
        })) << "the click activates the instrument's window";
    }
    test::pumpUntil ([] { return false; }, 500); // the window manager restacks

    EXPECT_TRUE (x.viewable (dialogue));
    EXPECT_TRUE (dialogueAboveMain());
    EXPECT_TRUE (editor->getSettingsWindow()->isVisible());

    // The gear then hides the dialogue the user sees.
    editor->launchSettingsDialogue();
    EXPECT_FALSE (editor->getSettingsWindow()->isVisible());
    EXPECT_TRUE (test::pumpUntil ([this] { return ! x.viewable (dialogue); }));
}

INSTANTIATE_TEST_SUITE_P (Table, SettingsWindowOnX,
                          ::testing::Values (StackingCase { "WithoutAWindowManager", false },
                                             StackingCase { "UnderOpenbox", true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class SettingsWindowBehind : public SettingsWindowOnX {};

TEST_P (SettingsWindowBehind, TheGearBringsItBackInsteadOfHidingIt)
{
    // What a window manager that ignores transient windows would do on a click.
    XRaiseWindow (x.display, main);
    XSync (x.display, False);
    ASSERT_FALSE (dialogueAboveMain());

    editor->launchSettingsDialogue();
    EXPECT_TRUE (editor->getSettingsWindow()->isVisible());
    EXPECT_EQ (handleOf (*editor->getSettingsWindow()), dialogue) << "the same window, not a new one";
    EXPECT_TRUE (test::pumpUntil ([this] { return dialogueAboveMain(); }));
    EXPECT_TRUE (x.viewable (dialogue));
}

INSTANTIATE_TEST_SUITE_P (Table, SettingsWindowBehind,
                          ::testing::Values (StackingCase { "WithoutAWindowManager", false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
