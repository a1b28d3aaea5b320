#include "guikit/AlertWithThread.h"

namespace kelvane::gui
{

AlertWithThread::AlertWithThread() : juce::Thread ("KV_AlertWithThread")
{
}

AlertWithThread::~AlertWithThread()
{
    stopThread (stopTimeoutMs);
}

void AlertWithThread::run()
{
    if (work)
        work (this);
}

} // namespace kelvane::gui
