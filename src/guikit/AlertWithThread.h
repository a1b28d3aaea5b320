#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace kelvane::gui
{

/** Background work with a progress value and a stop request, for tasks such as a
    rescan of the preset folders. This is only the worker part: the in-window alert
    with its progress bar and overlay builds on it.

    The work function runs on the thread "KV_AlertWithThread"; it writes the
    progress (0 to 1) and polls threadShouldExit(). Any thread may read the
    progress or ask the work to stop. */
class AlertWithThread : public juce::Thread
{
public:
    AlertWithThread();
    /** Asks the work to stop and waits up to stopTimeoutMs for it. */
    ~AlertWithThread() override;

    /** Runs on the worker thread, given this alert. */
    std::function<void (AlertWithThread*)> work;

    /** Worker thread: the share of the work done, 0 to 1. */
    void setProgress (double newProgress) noexcept { progress.store (newProgress); }
    double getProgress() const noexcept { return progress.load(); }

    int stopTimeoutMs = 3000;

private:
    void run() override;

    std::atomic<double> progress { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertWithThread)
};

} // namespace kelvane::gui
