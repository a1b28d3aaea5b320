/*
 * Runs a program as a child process with its output in a log, and drives its windows by running
 * xdotool and parsing the text it prints. While the child lives, isRunning() does the reaping:
 * waitForExit(), waitFor() and report() all go through it and share the exit status it stores. The
 * xdo functions keep no state; a failed command shows as empty output, which the lookups turn into
 * "nothing found".
 */
#include "ProgramTestSupport.h"

#include "support/ChildProcesses.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace test
{
//==============================================================================
ChildProcess::ChildProcess (const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
                            const juce::File& log)
    : logFile (log)
{
    // The program ends with the test, also when the test is killed.
    pid = startChild (args, environmentWith (extraEnvironment), log.getFullPathName().toStdString(), SIGKILL);
}

ChildProcess::~ChildProcess()
{
    // Neither a pid of -1, which kill() takes as every process it may signal, nor a reaped pid,
    // which the system may have given to another process, must get past here.
    if (pid <= 0 || exited)
        return;

    ::kill (pid, SIGTERM);
    int status = 0;

    if (! waitForExit (std::chrono::seconds (10), status))
    {
        ::kill (pid, SIGKILL);
        // This wait has no bound, since SIGKILL cannot be ignored; it reaps the child so that no
        // zombie stays.
        waitpid (pid, &status, 0);
    }
}

bool ChildProcess::isRunning()
{
    // waitpid() hands out the status of an ended child once, so the flag keeps later calls from
    // asking again.
    if (! exited && waitpid (pid, &exitStatus, WNOHANG) == pid)
        exited = true;

    return ! exited;
}

bool ChildProcess::waitForExit (std::chrono::milliseconds bound, int& status)
{
    const auto done = pollUntil ([this] { return ! isRunning(); }, bound);
    // Written on a timeout too, when it is still the initial 0; look at the result first. It is
    // the raw wait status, to be read with WIFEXITED and its like.
    status = exitStatus;
    return done;
}

bool ChildProcess::waitFor (const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    bool held = false;
    pollUntil ([&] { return (held = condition()) || ! isRunning(); }, bound);
    return held;
}

std::string ChildProcess::report()
{
    std::string text;

    if (! started())
        text = "the program could not be started";
    else if (isRunning())
        text = "the program is still running";
    else
        text = "the program " + describeStatus (exitStatus);

    return text + "; its output:\n" + logFile.loadFileAsString().toStdString();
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
    // Without --all, xdotool would accept a window that matches either the pid or the name.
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
        // For "WIDTH=800", eq is 5 and the number is read from index 6.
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
    // The drag's own outcome is what its caller checks.
    constexpr auto bound = InputSync::catchUpBound;

    run ("mousemove --sync " + std::to_string (x) + " " + std::to_string (y));
    run ("mousedown 1");
    sync.caughtUp (window, bound);

    const int steps = 10;
    // Multiplying before dividing makes the last step land on y + dy: for dy = 25 the offsets run
    // 2, 5, 7 and so on to 25.
    for (int i = 1; i <= steps; ++i)
        run ("mousemove --sync " + std::to_string (x) + " " + std::to_string (y + dy * i / steps));

    sync.caughtUp (window, bound);
    run ("mouseup 1");
}

void wheel (int x, int y, int notches)
{
    run ("mousemove --sync " + std::to_string (x) + " " + std::to_string (y));
    // X reports the wheel as buttons, 4 for up and 5 for down: notches = -3 becomes "click
    // --repeat 3 4".
    run ("click --repeat " + std::to_string (std::abs (notches)) + " " + (notches > 0 ? "5" : "4"));
}

void keys (const std::string& names)
{
    run ("key " + names);
}
} // namespace xdo
} // namespace test
