#include "ProgramTestSupport.h"

#include "support/Sanitizers.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

extern char** environ;

namespace test
{
bool pollUntil (const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound * waitScale;

    for (;;)
    {
        if (condition())
            return true;

        if (std::chrono::steady_clock::now() >= end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

std::string runAndRead (const std::string& command)
{
    std::string output;

    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets (buffer, sizeof (buffer), pipe) != nullptr)
            output += buffer;
        pclose (pipe);
    }

    return output;
}

//==============================================================================
ChildProcess::ChildProcess (const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
                            const juce::File& log)
{
    std::vector<std::string> environment (extraEnvironment);

    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        bool replaced = false;

        for (const auto& extra : extraEnvironment)
            replaced = replaced || entry.compare (0, extra.find ('=') + 1, extra, 0, extra.find ('=') + 1) == 0;

        if (! replaced)
            environment.push_back (entry);
    }

    // Everything the child needs is built before fork: only async-signal-safe calls follow.
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    const auto logPath = log.getFullPathName().toStdString();
    pid = fork();

    if (pid == 0)
    {
        if (const auto fd = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); fd >= 0)
        {
            dup2 (fd, 1);
            dup2 (fd, 2);
        }

        execvpe (argv[0], argv.data(), envp.data());
        _exit (127);
    }
}

ChildProcess::~ChildProcess()
{
    if (pid <= 0 || exited)
        return;

    ::kill (pid, SIGTERM);
    int status = 0;

    if (! waitForExit (std::chrono::seconds (10), status))
    {
        ::kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
    }
}

bool ChildProcess::isRunning()
{
    if (! exited && waitpid (pid, &exitStatus, WNOHANG) == pid)
        exited = true;

    return ! exited;
}

bool ChildProcess::waitForExit (std::chrono::milliseconds bound, int& status)
{
    const auto done = pollUntil ([this] { return ! isRunning(); }, bound);
    status = exitStatus;
    return done;
}

//==============================================================================
InputSync::InputSync() : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    takeFocus = XInternAtom (display, "WM_TAKE_FOCUS", False);
    ignored = XInternAtom (display, "LUMETRA_TEST_WAKE", False);
    XSync (display, False);
}

InputSync::~InputSync()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

bool InputSync::caughtUp (long window, std::chrono::milliseconds bound)
{
    if (display == nullptr)
        return false;

    const auto target = (Window) window;

    // xdotool's input is in the server already: each of its runs ends with a round trip.
    XSetInputFocus (display, PointerRoot, RevertToPointerRoot, CurrentTime);

    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = target;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = (long) takeFocus;
    request.xclient.data.l[1] = CurrentTime;

    int polls = 0;

    return pollUntil ([&]
                      {
                          // Sent again now and then: see the class's note.
                          if (polls++ % 4 == 0)
                          {
                              XSendEvent (display, target, False, NoEventMask, &request);
                              XSync (display, False);
                          }

                          Window focus = 0;
                          int revertTo = 0;
                          XGetInputFocus (display, &focus, &revertTo);
                          return focus == target;
                      },
                      bound);
}

void InputSync::wake (long window)
{
    if (display == nullptr)
        return;

    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = (Window) window;
    message.xclient.message_type = ignored;
    message.xclient.format = 32;
    XSendEvent (display, (Window) window, False, NoEventMask, &message);
    XSync (display, False);
}

//==============================================================================
namespace xdo
{
namespace
{
std::string run (const std::string& arguments)
{
    return runAndRead ("xdotool " + arguments + " 2>/dev/null");
}
} // namespace

bool installed()
{
    return runAndRead ("command -v xdotool").find ("xdotool") != std::string::npos;
}

std::optional<long> findVisibleWindow (pid_t owner, const std::string& title)
{
    const auto found = run ("search --all --onlyvisible --pid " + std::to_string (owner) + " --name '^" + title + "$'");
    std::istringstream lines (found);
    long window = 0;

    if (lines >> window)
        return window;

    return std::nullopt;
}

int visibleWindowCount (pid_t owner)
{
    std::istringstream lines (run ("search --all --onlyvisible --pid " + std::to_string (owner) + " --name '.*'"));
    int count = 0;

    for (std::string line; std::getline (lines, line);)
        count += line.empty() ? 0 : 1;

    return count;
}

std::optional<ScreenRect> geometry (long window)
{
    std::istringstream lines (run ("getwindowgeometry --shell " + std::to_string (window)));
    ScreenRect r;
    int found = 0;

    for (std::string line; std::getline (lines, line);)
    {
        const auto eq = line.find ('=');

        if (eq == std::string::npos)
            continue;

        const auto key = line.substr (0, eq);
        const int value = std::atoi (line.c_str() + eq + 1);

        if (key == "X") { r.x = value; ++found; }
        else if (key == "Y") { r.y = value; ++found; }
        else if (key == "WIDTH") { r.width = value; ++found; }
        else if (key == "HEIGHT") { r.height = value; ++found; }
    }

    if (found != 4)
        return std::nullopt;

    return r;
}

void click (int x, int y)
{
    run ("mousemove --sync " + std::to_string (x) + " " + std::to_string (y));
    run ("click 1");
}

void drag (int x, int y, int dy, InputSync& sync, long window)
{
    // The bound of each catch-up: the drag's own outcome is what its caller checks.
    constexpr std::chrono::seconds bound { 60 };

    run ("mousemove --sync " + std::to_string (x) + " " + std::to_string (y));
    run ("mousedown 1");
    sync.caughtUp (window, bound);

    const int steps = 10;
    for (int i = 1; i <= steps; ++i)
        run ("mousemove --sync " + std::to_string (x) + " " + std::to_string (y + dy * i / steps));

    sync.caughtUp (window, bound);
    run ("mouseup 1");
}

void wheel (int x, int y, int notches)
{
    run ("mousemove --sync " + std::to_string (x) + " " + std::to_string (y));
    run ("click --repeat " + std::to_string (std::abs (notches)) + " " + (notches > 0 ? "5" : "4"));
}

void keys (const std::string& names)
{
    run ("key " + names);
}
} // namespace xdo
} // namespace test
