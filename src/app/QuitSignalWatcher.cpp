/*
 * Carries a quit signal from the handler to the message loop through a pipe. The handler can reach
 * only file-scope state, so the constructor publishes the pipe's write end there before it
 * installs the handler. The destructor puts the old handlers back first and closes the pipe last.
 */
#include "app/QuitSignalWatcher.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kelvane
{

namespace
{
// Touched by the signal handler: lock-free atomics only.
std::atomic<int> signalPipe { -1 };
std::atomic<bool> quitRequested { false };
static_assert (std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

struct sigaction previousTerm {};
struct sigaction previousInt {};

extern "C" void onQuitSignal (int)
{
    // write may change errno, which the interrupted code could be about to read.
    const auto savedErrno = errno;
    quitRequested.store (true);

    if (const auto fd = signalPipe.load(); fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }

    errno = savedErrno;
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequest) : onQuit (std::move (onQuitRequest))
{
    int fds[2];

    // Non-blocking at both ends: a full pipe cannot stall the handler, and drainPipe's read loop
    // ends once the pipe is empty.
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readFd = fds[0];
    writeFd = fds[1];
    quitRequested.store (false);
    signalPipe.store (writeFd);

    juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int) { drainPipe(); });

    // Replaces JUCE's own SIGINT handler, which quits without the quit sequence.
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, &previousTerm);
    sigaction (SIGINT, &action, &previousInt);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (readFd < 0)
        return;

    sigaction (SIGTERM, &previousTerm, nullptr);
    sigaction (SIGINT, &previousInt, nullptr);
    signalPipe.store (-1);

    juce::LinuxEventLoop::unregisterFdCallback (readFd);
    ::close (readFd);
    ::close (writeFd);
}

void QuitSignalWatcher::drainPipe()
{
    char buffer[64];

    while (::read (readFd, buffer, sizeof (buffer)) > 0)
    {
    }

    // Clearing the flag as it is read turns several signals caught before this point into one quit
    // request.
    if (quitRequested.exchange (false) && onQuit)
        onQuit();
}

} // namespace kelvane
