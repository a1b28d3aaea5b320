/*
 * Starts helper programs for tests with fork and exec, and builds a private jackd on top of that.
 * PrivateJackServer launches jackd through startChild(), its output going to a log file, then
 * polls ports() until the playback port is listed, jackd ends or the time runs out. On failure it
 * reports the reason, the JACK servers found in /proc and the log. Its destructor stops a server
 * that is still running, reaps it and removes the log.
 */
#include "support/ChildProcesses.h"

#include "support/Sanitizers.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace test
{
namespace
{
// Reads in chunks up to the end because files in /proc report a size of 0. A file that cannot be
// opened gives an empty text, as when a process ends while /proc is being scanned.
std::string readAll (const std::string& path)
{
    std::string text;

    if (auto* f = std::fopen (path.c_str(), "rb"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), f)) > 0;)
            text.append (buffer, n);
        std::fclose (f);
    }

    return text;
}

/** Waits, within the bound, until the child has ended; true once it has. */
bool reap (pid_t pid, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    int status = 0;

    for (;;)
    {
        // WNOHANG gives 0 while the child still runs; ECHILD means there is no such child left to
        // wait for. The check comes before the clock, so even a zero bound looks once.
        const auto done = waitpid (pid, &status, WNOHANG);

        if (done == pid || (done < 0 && errno == ECHILD))
            return true;

        if (std::chrono::steady_clock::now() >= end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}
} // namespace

std::vector<std::string> environmentWith (const std::vector<std::string>& extra)
{
    std::vector<std::string> environment (extra);

    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        bool replaced = false;

        // Compares up to and including the '=', so "PATH=/x" replaces "PATH=..." but not
        // "PATHS=...". Each extra needs its '=': without one the compared length is 0 and every
        // inherited entry would count as replaced.
        for (const auto& x : extra)
            replaced = replaced || entry.compare (0, x.find ('=') + 1, x, 0, x.find ('=') + 1) == 0;

        if (! replaced)
            environment.push_back (entry);
    }

    return environment;
}

// Must be called in the child, since the request applies to the calling process; it stays in force
// across an ordinary exec. _exit skips the exit handlers and buffered output copied from the
// parent.
void endWithParent (pid_t parentPid, int deathSignal)
{
    // The parent may have ended between the fork and the request: then no signal
    // would ever come, and the child has been handed to another process already.
    if (::prctl (PR_SET_PDEATHSIG, deathSignal) != 0 || ::getppid() != parentPid)
        ::_exit (127);
}

// -1 covers empty args and a failed fork only. A program that cannot be executed still gives a
// valid pid, and its child ends with status 127.
pid_t startChild (const std::vector<std::string>& args, const std::vector<std::string>& environment,
                  const std::string& outputPath, int deathSignal)
{
    if (args.empty())
        return -1;

    // Everything the child needs is made before fork: only async-signal-safe calls follow.
    std::vector<char*> argv, envp;
    // The arrays point into the caller's strings without copying them, and each must end with a
    // null pointer for exec.
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    const auto output = outputPath.empty() ? std::string ("/dev/null") : outputPath;
    // Taken before the fork, so the child can tell whether its parent is still the process that
    // started it.
    const auto parent = ::getpid();
    const auto pid = ::fork();

    if (pid == 0)
    {
        endWithParent (parent, deathSignal);

        if (const auto in = ::open ("/dev/null", O_RDONLY); in >= 0)
            ::dup2 (in, 0);

        if (const auto out = ::open (output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); out >= 0)
        {
            ::dup2 (out, 1);
            ::dup2 (out, 2);
        }

        ::execvpe (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }

    return pid;
}

// Takes the raw status from waitpid, not an exit code: on Linux a raw 256 reads as "exited with
// status 1".
std::string describeStatus (int status)
{
    if (WIFEXITED (status))
        return "exited with status " + std::to_string (WEXITSTATUS (status));

    if (WIFSIGNALED (status))
        return "ended by signal " + std::to_string (WTERMSIG (status)) + " (" + ::strsignal (WTERMSIG (status)) + ")";

    return "status " + std::to_string (status);
}

std::string runningJackServers()
{
    std::string found;

    if (auto* proc = ::opendir ("/proc"))
    {
        while (const auto* entry = ::readdir (proc))
        {
            const std::string pid (entry->d_name);

            // Entries made of digits alone are processes; the rest of /proc is skipped.
            if (pid.find_first_not_of ("0123456789") != std::string::npos)
                continue;

            auto comm = readAll ("/proc/" + pid + "/comm");

            if (comm != "jackd\n" && comm != "jackdbus\n")
                continue;

            // The arguments, NUL-separated: the name follows -n or --name.
            const auto line = readAll ("/proc/" + pid + "/cmdline");
            std::vector<std::string> args;
            // "jackd\0-n\0x\0" gives three arguments: the last NUL moves at to the end of the
            // line, so no empty argument follows.
            for (size_t at = 0; at < line.size();)
            {
                const auto end = line.find ('\0', at);
                args.push_back (line.substr (at, end == std::string::npos ? std::string::npos : end - at));
                at = end == std::string::npos ? line.size() : end + 1;
            }

            // Kept when no name is given. The loop stops one short of the end, so a flag without a
            // value is ignored, and the last of several names wins.
            std::string name = "default";
            for (size_t i = 0; i + 1 < args.size(); ++i)
                if (args[i] == "-n" || args[i] == "--name")
                    name = args[i + 1];

            found += (found.empty() ? "" : ", ") + name + " (pid " + pid + ")";
        }

        ::closedir (proc);
    }

    return found.empty() ? std::string ("none") : found;
}

//==============================================================================
PrivateJackServer::PrivateJackServer (const std::string& name, std::chrono::seconds bound) : serverName (name)
{
    // The UUID keeps the logs of servers with the same name apart.
    logPath = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("lumetra-jackd-" + juce::String (name) + "-" + juce::Uuid().toString() + ".log")
                  .getFullPathName()
                  .toStdString();

    pid = startChild ({ "jackd", "--no-realtime", "-n", serverName, "-d", "dummy", "-r", "48000", "-p", "512" },
                      environmentWith ({ "JACK_NO_AUDIO_RESERVATION=1" }), logPath, SIGTERM);

    if (pid < 0)
    {
        why = std::string ("jackd could not be started: ") + std::strerror (errno);
    }
    else
    {
        const auto end = std::chrono::steady_clock::now() + bound * waitScale;

        for (;;)
        {
            int status = 0;

            // This call also reaps jackd, after which its pid may go to another process; exited
            // keeps the destructor from signalling it.
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                why = "jackd " + describeStatus (status);
                break;
            }

            // The port lookup can itself take up to 10 s, so the wait may run past the bound by
            // that much.
            if (ports().find ("system:playback_1") != std::string::npos)
            {
                up = true;
                break;
            }

            if (std::chrono::steady_clock::now() >= end)
            {
                why = "it did not answer within " + std::to_string (bound.count() * waitScale) + " s";
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    if (! up)
    {
        // Wraps the short reason set above. The failure is non-fatal and the constructor returns
        // normally, so a test has to check started() before using the server.
        why = "the private JACK server \"" + serverName + "\" did not start: " + why + "; JACK servers running: "
            + runningJackServers() + "\njackd's output:\n" + readAll (logPath);
        ADD_FAILURE() << why;
    }
}

PrivateJackServer::~PrivateJackServer()
{
    // Also true for a server that timed out while starting: it is not up, but its process still
    // has to be stopped.
    if (pid > 0 && ! exited)
    {
        ::kill (pid, SIGTERM);

        if (! reap (pid, std::chrono::seconds (10) * waitScale))
        {
            ::kill (pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait has no bound.
            waitpid (pid, nullptr, 0);
        }
    }

    std::remove (logPath.c_str());
}

// The options go to the shell unquoted, so one string can hold several. After a timeout the result
// is whatever was printed, perhaps nothing, which a caller sees as a missing port.
std::string PrivateJackServer::ports (const std::string& options) const
{
    // Never a server started by the client itself, which would outlive the test.
    return runAndRead ("JACK_NO_START_SERVER=1 timeout 10 jack_lsp -s '" + serverName + "' " + options + " 2>/dev/null");
}

// The exit status is dropped, and a pipe that cannot be opened gives an empty text, so callers
// judge by the output alone. Lines longer than the buffer arrive in pieces and are joined again.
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

} // namespace test
