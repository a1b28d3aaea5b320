// The built program from the outside: a private JACK server with the dummy
// driver, the program on the test's X display, then a quit by signal.

#include "ProgramTestSupport.h"

#include "support/ChildProcesses.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using test::ChildProcess;
using test::pollUntil;
using test::runAndRead;

/** How long a start, a connection or an exit may take before the test gives up. Each
    wait ends as soon as its event is seen, so the bound only matters on a machine
    busy with other work (or a sanitizer build), where a start can take a minute. */
constexpr std::chrono::seconds kStartBound { 150 };

struct TitledWindow
{
    Window window = 0;
    std::string title;
};

/** The top-level windows that the process owns (by _NET_WM_PID) on the X display
    (the test's own unless named), with their titles; other tests' windows may
    share the display. */
std::vector<TitledWindow> windowsOf (pid_t owner, const char* displayName = nullptr)
{
    std::vector<TitledWindow> titles;
    auto* display = XOpenDisplay (displayName);

    if (display == nullptr)
        return titles;

    const auto readProperty = [display] (Window w, Atom property, auto&& use)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
            && data != nullptr)
        {
            use (format, items, data);
            XFree (data);
        }
    };

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
        // JUCE writes the title as WM_NAME in UTF-8; a window manager's _NET_WM_NAME counts too.
        const Atom names[] = { XA_WM_NAME, XInternAtom (display, "_NET_WM_NAME", False) };

        for (unsigned int i = 0; i < count; ++i)
        {
            bool owned = false;
            readProperty (children[i], pidAtom, [&] (int format, unsigned long items, unsigned char* data)
            {
                // Xlib hands 32-bit properties over as longs.
                owned = format == 32 && items == 1 && *reinterpret_cast<const unsigned long*> (data) == (unsigned long) owner;
            });

            if (! owned)
                continue;

            for (const auto name : names)
                readProperty (children[i], name, [&] (int format, unsigned long items, unsigned char* data)
                {
                    if (format == 8)
                        titles.push_back ({ children[i], std::string (reinterpret_cast<const char*> (data), items) });
                });
        }

        if (children != nullptr)
            XFree (children);
    }

    XCloseDisplay (display);
    return titles;
}

std::optional<Window> windowTitled (pid_t owner, const std::string& title, const char* displayName = nullptr)
{
    for (const auto& w : windowsOf (owner, displayName))
        if (w.title == title)
            return w.window;
    return std::nullopt;
}

bool hasWindowTitled (pid_t owner, const std::string& title)
{
    return windowTitled (owner, title).has_value();
}

bool jackdInstalled()
{
    return runAndRead ("command -v jackd").find ("jackd") != std::string::npos;
}

//==============================================================================
/** libjack cannot open two clients of the same name on two servers at the same
    moment, so the two runs share one test (and one server) instead of running in
    parallel. */
class BuiltProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display (scripts/test.sh runs the suite under xvfb-run)";

        ASSERT_TRUE (jackdInstalled()) << "jackd is missing; scripts/install-deps.sh installs jackd2";

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumetra-program-" + juce::Uuid().toString());
        folder.createDirectory();
        serverName = "lumetra-test-" + std::to_string (getpid());
    }

    void TearDown() override { folder.deleteRecursively(); }

    std::string jackPorts (const std::string& options) { return jack != nullptr ? jack->ports (options) : std::string(); }

    /** Starts the program in a fresh HOME, checks its window and its JACK outputs,
        sends the signal and checks the exit and the settings file. */
    void runAndQuitWith (int signal)
    {
        const auto home = folder.getChildFile ("home-" + std::to_string (signal));
        home.createDirectory();
        const auto appLog = folder.getChildFile ("app-" + std::to_string (signal) + ".log");

        // Under LUMETRA_SANITIZE: the audio libraries JUCE loads at run time (libjack,
        // ALSA's plug-ins) are unloaded before LeakSanitizer runs, which then cannot tell
        // their allocations from ours and fails the exit code. Our own code's leaks are
        // the unit tests' business.
        ChildProcess app ({ LUMETRA_APP_PATH },
                          { "HOME=" + home.getFullPathName().toStdString(), "JACK_DEFAULT_SERVER=" + serverName,
                            "ASAN_OPTIONS=detect_leaks=0" },
                          appLog);
        ASSERT_TRUE (app.started());

        ASSERT_TRUE (app.waitFor ([&] { return hasWindowTitled (app.getPid(), "Lumetra FM"); }, kStartBound))
            << "no window titled \"Lumetra FM\": " << app.report();

        // Each output port of the client "Lumetra FM" is connected to a playback port.
        const auto connected = [&]
        {
            const auto listing = jackPorts ("-c");
            return listing.find ("Lumetra FM:out_1\n   system:playback_1") != std::string::npos
                && listing.find ("Lumetra FM:out_2\n   system:playback_2") != std::string::npos;
        };
        EXPECT_TRUE (app.waitFor (connected, kStartBound)) << jackPorts ("-c") << app.report();

        ASSERT_TRUE (app.isRunning()) << app.report();
        app.signal (signal);

        int status = -1;
        ASSERT_TRUE (app.waitForExit (kStartBound, status)) << "still running after the signal: " << app.report();
        EXPECT_TRUE (WIFEXITED (status)) << "ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        EXPECT_EQ (WEXITSTATUS (status), 0);

        const auto settingsFile = home.getChildFile (".config/Kelvane/Lumetra FM/Lumetra FM.settings");
        ASSERT_TRUE (settingsFile.existsAsFile()) << appLog.loadFileAsString();

        const auto xml = juce::parseXML (settingsFile);
        ASSERT_NE (xml, nullptr);
        juce::StringArray keys;
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            keys.add (value->getStringAttribute ("name"));

        for (const auto* key : { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" })
            EXPECT_TRUE (keys.contains (key)) << key << " missing from\n" << settingsFile.loadFileAsString();

        EXPECT_TRUE (xml->getChildByAttribute ("name", "filterState")->getStringAttribute ("val").isNotEmpty());
    }

    juce::File folder;
    std::string serverName;
    std::unique_ptr<test::PrivateJackServer> jack;
};

TEST_F (BuiltProgram, PlaysThroughJackAndQuitsCleanlyOnSigtermAndSigint)
{
    jack = std::make_unique<test::PrivateJackServer> (serverName, kStartBound);
    ASSERT_TRUE (jack->started());

    for (const auto signal : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (signal == SIGTERM ? "SIGTERM" : "SIGINT");
        runAndQuitWith (signal);
    }
}
//==============================================================================
/** An X server of the test's own that never resets, on a display number no other
    server holds: no client has made on it the atoms a window manager uses, as on a
    display where no window manager has run yet. */
class FreshXServer final
{
public:
    explicit FreshXServer (const juce::File& folder)
    {
        const auto log = folder.getChildFile ("xvfb.log").getFullPathName().toStdString();

        for (int number = 300 + (int) (getpid() % 300), tries = 0; tries < 40 && ! up; ++number, ++tries)
        {
            if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists()
                || juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
                continue;

            displayName = ":" + std::to_string (number);
            pid = test::startChild ({ "Xvfb", displayName, "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x1024x24" },
                                    test::environmentWith ({}), log, SIGTERM);

            if (pid <= 0)
                return;

            // An Xvfb that ends at once lost the number to another server: the next one.
            bool ended = false;
            up = pollUntil ([&]
            {
                int status = 0;
                ended = waitpid (pid, &status, WNOHANG) == pid;

                if (auto* display = ended ? nullptr : XOpenDisplay (displayName.c_str()))
                {
                    XCloseDisplay (display);
                    return true;
                }

                return ended;
            }, kStartBound) && ! ended;

            if (ended)
                pid = -1;
        }
    }

    ~FreshXServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
        }
    }

    bool started() const { return up; }
    const std::string& name() const { return displayName; }

    FreshXServer (const FreshXServer&) = delete;
    FreshXServer& operator= (const FreshXServer&) = delete;

private:
    std::string displayName;
    pid_t pid = -1;
    bool up = false;
};

/** Whether the window lists WM_DELETE_WINDOW among its protocols: a window manager
    asks such a window to close, and kills the client of any other (XKillClient). */
bool offersCloseRequest (Display* display, Window window)
{
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    Atom* offered = nullptr;
    int count = 0;
    bool found = false;

    if (XGetWMProtocols (display, window, &offered, &count) != 0)
    {
        for (int i = 0; i < count; ++i)
            found = found || offered[i] == deleteWindow;

        XFree (offered);
    }

    return found;
}

TEST_F (BuiltProgram, AWindowManagerStartedLaterOnAFreshDisplayClosesItAndItKeepsItsSettings)
{
    const FreshXServer x (folder);
    ASSERT_TRUE (x.started()) << "no X server of the test's own (Xvfb, which scripts/install-deps.sh installs)";
    jack = std::make_unique<test::PrivateJackServer> (serverName, kStartBound);
    ASSERT_TRUE (jack->started());

    const auto home = folder.getChildFile ("home");
    home.createDirectory();
    const auto appLog = folder.getChildFile ("app.log");
    ChildProcess app ({ LUMETRA_APP_PATH },
                      { "DISPLAY=" + x.name(), "HOME=" + home.getFullPathName().toStdString(), "JACK_DEFAULT_SERVER=" + serverName,
                        "ASAN_OPTIONS=detect_leaks=0" },
                      appLog);
    ASSERT_TRUE (app.started());

    std::optional<Window> window;
    ASSERT_TRUE (app.waitFor ([&] { return (window = windowTitled (app.getPid(), "Lumetra FM", x.name().c_str())).has_value(); },
                              kStartBound))
        << "no window titled \"Lumetra FM\" on " << x.name() << ": " << app.report();

    // Only now does a client of the test make the window manager's atoms, as a
    // window manager started after the program would.
    auto* display = XOpenDisplay (x.name().c_str());
    ASSERT_NE (display, nullptr);
    const bool offered = offersCloseRequest (display, *window);

    if (offered)
    {
        // The window manager's close button: the request ICCCM gives for it.
        XEvent request {};
        request.xclient.type = ClientMessage;
        request.xclient.window = *window;
        request.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, *window, False, NoEventMask, &request);
        XSync (display, False);
    }

    XCloseDisplay (display);
    ASSERT_TRUE (offered) << "the window offers no WM_DELETE_WINDOW: a window manager would kill the program at its close button";

    int status = -1;
    ASSERT_TRUE (app.waitForExit (kStartBound, status)) << "still running after the close request: " << app.report();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << test::describeStatus (status) << "\n" << app.report();
    EXPECT_TRUE (home.getChildFile (".config/Kelvane/Lumetra FM/Lumetra FM.settings").existsAsFile()) << app.report();
}
} // namespace
