#pragma once

// Helpers for tests that run the built program "Lumetra FM" from the outside:
// child processes with their output in a log, and real pointer and key input on
// the test's X display through xdotool (support/InputSync.h waits on its effect).

#include "support/ChildProcesses.h"
#include "support/InputSync.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace test
{
/** A child process with its output in a log file; ended when still running at the
    end, and killed by the kernel when the test process dies first. Start it from
    the test's main thread (support/ChildProcesses.h). */
class ChildProcess final
{
public:
    ChildProcess (const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment, const juce::File& log);
    ~ChildProcess();

    bool started() const { return pid > 0; }
    pid_t getPid() const { return pid; }
    bool isRunning();
    void signal (int sig) { ::kill (pid, sig); }
    bool waitForExit (std::chrono::milliseconds bound, int& status);

    /** Polls until the condition holds (true) or the bound runs out; stops waiting
        as soon as the program has ended (false, unless the condition held then). */
    bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds bound);

    /** How the program stands ("exited with status 1", still running) and its log,
        for a failure message. */
    std::string report();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

private:
    juce::File logFile;
    pid_t pid = -1;
    bool exited = false;
    int exitStatus = 0;
};

/** A window's place on the screen, as the X server has it. */
struct ScreenRect
{
    int x = 0, y = 0, width = 0, height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool intersects (const ScreenRect& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
};

/** Real input and window lookup on the X display, through the xdotool program. */
namespace xdo
{
bool installed();

/** The first mapped top-level window of the process with exactly this title. */
std::optional<long> findVisibleWindow (pid_t owner, const std::string& title);

std::optional<ScreenRect> geometry (long window);

/** How many top-level windows of the process are mapped (pop-up menus among them). */
int visibleWindowCount (pid_t owner);

/** Moves the pointer there (waiting until it arrived) and clicks button 1. */
void click (int x, int y);

/** Presses button 1 at (x, y), moves by dy in small steps and releases. Before the
    moves and before the release it waits until the program owning the window has
    caught up: JUCE may ask the X server for the button's state when it handles a
    move, and a program lagging behind would hear "released" and end the drag at
    its first step. */
void drag (int x, int y, int dy, InputSync& sync, long window);

/** Turns the wheel down (positive) or up at (x, y). */
void wheel (int x, int y, int notches);

/** Presses and releases the keys (xdotool names, e.g. "Escape") in the focused window. */
void keys (const std::string& names);
} // namespace xdo
} // namespace test
