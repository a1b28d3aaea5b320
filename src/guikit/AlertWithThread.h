#pragma once

#include "guikit/AlertComponentBase.h"

#include <atomic>
#include <functional>

namespace kelvane::gui
{

/** An alert with a progress bar whose work runs on the thread
    "KV_AlertWithThread". The work writes its progress (0 to 1) through
    setProgress, an atomic, and polls threadShouldExit(); it must not touch
    components. Every 100 ms the alert's timer copies the progress into the
    value the bar shows, on the message thread. Once the work has returned the
    timer stops the thread, calls onFinished and tells its listeners
    threadFinished (the alert manager then removes the alert). */
class AlertWithThread : public AlertWithProgressBar,
                        public juce::Thread,
                        private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void threadStarted (AlertWithThread*) {}
        virtual void threadFinished (AlertWithThread*) = 0;
    };

    explicit AlertWithThread (juce::String alertTitle = {}, std::function<void (AlertWithThread*)> workToRun = {},
                              std::function<void()> whenFinished = {});
    /** Asks the work to stop and waits up to stopTimeoutMs for it. */
    ~AlertWithThread() override;

    /** Message thread: starts the work and the 100 ms timer. */
    void start();

    /** Worker thread: the share of the work done, 0 to 1. */
    void setProgress (double newProgress) noexcept { progress.store (newProgress); }
    /** Any thread: the last progress the work wrote. */
    double getProgress() const noexcept { return progress.load(); }
    /** Message thread: the value the bar shows, copied by the timer. */
    double getShownProgress() const noexcept { return shownProgress; }

    std::function<void (AlertWithThread*)> work;
    std::function<void()> onFinished;
    juce::ListenerList<Listener> listeners;
    int stopTimeoutMs = 3000;

private:
    void run() override;
    void timerCallback() override;

    std::atomic<double> progress { 0.0 };
    double shownProgress = 0.0; // the bar's value: message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertWithThread)
};

} // namespace kelvane::gui
