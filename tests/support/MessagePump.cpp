#include "MessagePump.h"

#include "engine/SimpleAsyncRequest.h"

namespace juce
{
// JUCE's own per-message dispatch (defined in its Linux messaging code); with
// modal loops disabled there is no public way to run the queue from a test.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace test
{
void pumpMessages (int maxMessages)
{
    for (int i = 0; i < maxMessages; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;

    SimpleAsyncRequest::runPending();
}
} // namespace test
