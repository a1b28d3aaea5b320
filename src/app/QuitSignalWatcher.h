#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kelvane
{

/** Turns SIGTERM and SIGINT into a call on the message thread, so a quit asked
    for by the system goes through the application's own quit sequence (and saves
    the processor state) instead of ending the process where it stands.

    The signal handler only sets a flag and writes one byte to a pipe, both
    async-signal safe; the message loop watches the pipe and calls onQuitRequest.
    At most one watcher exists at a time. Create and destroy it on the message
    thread while the message loop's event loop exists. */
class QuitSignalWatcher final
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequest);
    /** Puts back the handlers that were there before. */
    ~QuitSignalWatcher();

    /** False when the pipe could not be made; then the signals keep their old handlers. */
    bool isWatching() const noexcept { return readFd >= 0; }

private:
    void drainPipe();

    std::function<void()> onQuit;
    int readFd = -1;
    int writeFd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignalWatcher)
};

} // namespace kelvane
