#pragma once

// Programs and servers a test starts. Each child asks the kernel to end it when
// the test process ends, however that ends (a ctest timeout kills the test with
// SIGKILL, and no destructor runs then), so no JACK server, X server or program
// outlives the test that started it.

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace test
{
/** The test process's environment with the entries of extra ("NAME=value")
    replacing or joining its own. */
std::vector<std::string> environmentWith (const std::vector<std::string>& extra);

/** Starts args[0] (searched in PATH) with exactly this environment, standard input
    from /dev/null and standard output and error into outputPath (truncated; empty:
    /dev/null). The child gets deathSignal when the thread that started it ends,
    which in a test is the test process: start children from the test's main
    thread. -1 when it could not be started. */
pid_t startChild (const std::vector<std::string>& args, const std::vector<std::string>& environment,
                  const std::string& outputPath, int deathSignal);

/** Makes the calling process (a child made with fork) end with deathSignal when
    its parent, parentPid, ends; ends it at once when the parent has ended already.
    Async-signal-safe. */
void endWithParent (pid_t parentPid, int deathSignal);

/** "exited with status 1", "ended by signal 9 (Killed)". */
std::string describeStatus (int status);

/** The JACK servers running on the machine, as "name (pid 123)" joined by commas,
    or "none": what stands in the way when a private server does not start. */
std::string runningJackServers();

/** Standard output of a shell command. */
std::string runAndRead (const std::string& command);

/** A private JACK server with the dummy driver (48 kHz, 512 frames, no real time),
    up once the constructor returns true from started(): it waits until the server
    lists its playback ports, and stops waiting when jackd has ended. When the
    server does not come up it says why (a failure of the running test, naming the
    servers already running). Stopped with SIGTERM at the end, also when the test
    process is killed. Start it from the test's main thread. */
class PrivateJackServer final
{
public:
    explicit PrivateJackServer (const std::string& serverName, std::chrono::seconds bound = std::chrono::seconds (60));
    ~PrivateJackServer();

    bool started() const { return up; }
    const std::string& name() const { return serverName; }

    /** Why it did not come up (empty when it did). */
    const std::string& whyNotStarted() const { return why; }

    /** The server's ports as jack_lsp lists them with these options (bounded: a
        jack_lsp can hang when another opens at the same moment). */
    std::string ports (const std::string& options = {}) const;

    PrivateJackServer (const PrivateJackServer&) = delete;
    PrivateJackServer& operator= (const PrivateJackServer&) = delete;

private:
    std::string serverName, logPath, why;
    pid_t pid = -1;
    bool up = false, exited = false;
};
} // namespace test
