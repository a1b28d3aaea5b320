#include "ProcessorSession.h"

#include "engine/SimpleAsyncRequest.h"

#include <algorithm>
#include <chrono>

namespace juce
{
// JUCE's own per-message dispatch (its Linux messaging code). Modal loops are off,
// so this is the one way to run the queue without handing the thread to JUCE.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace lumetra
{

ProcessorSession::ProcessorSession (KestroTestAudioProcessor::Options processorOptions, const Options& options)
    : processor (std::make_unique<KestroTestAudioProcessor> (std::move (processorOptions))),
      blocks (options.blocks),
      blockSize (juce::jlimit (1, 4096, options.blockSize)),
      buffer (2, blockSize),
      currentBlock (options.currentBlock),
      onBlock (options.onBlock)
{
    processor->setPlayConfigDetails (0, 2, options.sampleRate, blockSize);
    processor->prepareToPlay (options.sampleRate, blockSize);

    if (onBlock == nullptr)
    {
        leftChannel.reserve ((size_t) options.blocks * (size_t) blockSize);
        rightChannel.reserve ((size_t) options.blocks * (size_t) blockSize);
    }
}

ProcessorSession::~ProcessorSession()
{
    processor->releaseResources();
}

std::string ProcessorSession::checkActions (const std::vector<TimedAction>& actions)
{
    for (const auto& action : actions)
        if (const auto problem = action.check != nullptr ? action.check (*processor) : std::string(); ! problem.empty())
            return action.text + ": " + problem;

    return {};
}

void ProcessorSession::play (const std::vector<TimedAction>& actions, const std::vector<ScheduledMidiEvent>& events)
{
    for (int b = 0; b <= blocks; ++b)
    {
        if (currentBlock != nullptr)
            *currentBlock = b;

        const auto [from, to] = MidiPlayer::eventsOfBlock (events, b);
        const bool acted = std::any_of (actions.begin(), actions.end(), [b] (const TimedAction& a) { return a.block == b; });

        // Actions and MIDI events are what may post messages from this thread: the posted
        // messages of such a block and of the one after it are delivered at once.
        if (acted || from != to)
            eventfulDeliveries = 3;

        runDueActions (actions, b, *processor);
        deliverBetweenBlocks();

        if (b < blocks)
        {
            // processBlock hands the block's MIDI to the patch before it drains the
            // queue: what the options queued would otherwise come after the block's
            // first notes (a keyboard-mode change releasing the notes just started).
            // This thread is the audio thread as well, so it may drain the queue here.
            processor->getController().getEventQueue().process();
            renderBlock (b, events);
            // What the block asked of the message thread (a program change) runs before the next.
            deliverBetweenBlocks();
        }
    }
}

void ProcessorSession::renderBlock (int block, const std::vector<ScheduledMidiEvent>& events)
{
    midi.clear();

    // The events come ordered by offset. MidiBuffer::addEvent scans the whole buffer
    // for its place, which is quadratic in a block's events; each event is made in a
    // buffer of its own (JUCE's length rules) and its bytes appended, in the same order.
    const auto [from, to] = MidiPlayer::eventsOfBlock (events, block);

    for (auto e = from; e != to; ++e)
    {
        single.clear();
        single.addEvent (e->bytes.data(), (int) e->bytes.size(), e->offset);
        midi.data.addArray (single.data);
    }

    processor->processBlock (buffer, midi);

    if (onBlock != nullptr)
    {
        onBlock (buffer.getReadPointer (0), buffer.getReadPointer (1), blockSize);
        return;
    }

    leftChannel.insert (leftChannel.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    rightChannel.insert (rightChannel.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
}

void ProcessorSession::deliverBetweenBlocks()
{
    const auto now = std::chrono::steady_clock::now();

    if (eventfulDeliveries > 0 || now - lastSystemDelivery >= systemQueueInterval)
    {
        eventfulDeliveries = std::max (0, eventfulDeliveries - 1);
        deliverMessageThreadWork();
        return;
    }

    // The system queue's poll is a system call: between quiet blocks what other threads
    // and timers post waits a little, as it would for a real message thread. The flags
    // cost a load each when nothing is pending; the processor's own poll is among the
    // requests, so this runs its message-thread work too.
    SimpleAsyncRequest::runPending();
}

void ProcessorSession::deliverMessageThreadWork()
{
    lastSystemDelivery = std::chrono::steady_clock::now();

    // Bounded: a message that posts another must not keep the tool here.
    for (int k = 0; k < 10000; ++k)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;

    // Objects that defer to the message thread (a word drawn at load) deliver now, and
    // the processor's poll with them.
    SimpleAsyncRequest::runPending();
}

} // namespace lumetra
