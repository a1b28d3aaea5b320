/*
 * Runs the work on a background thread while a 100 ms timer copies its progress for the bar and
 * notices when the thread has ended.
 */
#include "guikit/AlertWithThread.h"

namespace kelvane::gui
{

AlertWithThread::AlertWithThread (juce::String alertTitle, std::function<void (AlertWithThread*)> workToRun,
                                  std::function<void()> whenFinished)
    : AlertWithProgressBar (std::move (alertTitle), shownProgress),
      juce::Thread ("KV_AlertWithThread"),
      work (std::move (workToRun)),
      onFinished (std::move (whenFinished))
{
}

AlertWithThread::~AlertWithThread()
{
    stopTimer();
    stopThread (stopTimeoutMs);
}

void AlertWithThread::start()
{
    // Started before the timer, because a tick that finds no running thread ends the alert.
    startThread();
    startTimer (100);
}

void AlertWithThread::run()
{
    if (work)
        work (this);
}

void AlertWithThread::timerCallback()
{
    // Copied before the check below, so the last tick still takes over the final value.
    shownProgress = progress.load();

    if (isThreadRunning())
        return;

    stopTimer();
    stopThread (stopTimeoutMs);

    if (onFinished)
        onFinished();

    listeners.call ([this] (Listener& l) { l.threadFinished (this); });
}

} // namespace kelvane::gui
