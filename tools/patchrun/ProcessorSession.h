#pragma once

#include "MidiPlayer.h"
#include "TimedActions.h"

#include "processor/KestroTestAudioProcessor.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumetra
{

/** The audio processor built and prepared as a host would, driven one block at a
    time from this thread, which is the message thread as well: the tool delivers
    the message thread's work between blocks. Needs JUCE initialised on this thread. */
class ProcessorSession
{
public:
    struct Options
    {
        int blocks = 0;
        int blockSize = 512;
        double sampleRate = 44100.0;
        /** When set, play() writes the block about to run here (the last value is blocks). */
        int* currentBlock = nullptr;
        /** When set, each rendered block (left, right, frames) goes here as it is made
            and nothing is kept: left() and right() stay empty. */
        std::function<void (const float*, const float*, int)> onBlock;
    };

    ProcessorSession (KestroTestAudioProcessor::Options processorOptions, const Options& options);
    ~ProcessorSession();

    ProcessorSession (const ProcessorSession&) = delete;
    ProcessorSession& operator= (const ProcessorSession&) = delete;

    KestroTestAudioProcessor& getProcessor() noexcept { return *processor; }

    /** Empty when every action can run on this processor's patch, else the first
        problem, as "<option>: <why>". */
    std::string checkActions (const std::vector<TimedAction>& actions);

    /** Plays the whole run: before block b (and, with b == blocks, after the last one)
        the actions due there in their order, then the message thread's due work, then
        the real-time event queue, so that what they set is in force before the block's
        first event, then block b with its events, then the message thread's due work again. */
    void play (const std::vector<TimedAction>& actions, const std::vector<ScheduledMidiEvent>& events);

    /** Renders block b through processBlock with the events that fall in it (events
        ordered by block and offset, as MidiPlayer::parseEvents gives them) and keeps the
        output, or hands it to the options' onBlock. */
    void renderBlock (int block, const std::vector<ScheduledMidiEvent>& events);

    /** Runs what is due on the message thread: posted messages (asynchronous calls,
        updates, due timers), then the processor's own message-thread work. */
    void deliverMessageThreadWork();

    const std::vector<float>& left() const noexcept { return leftChannel; }
    const std::vector<float>& right() const noexcept { return rightChannel; }

private:
    /** Between blocks: the processor's work and flagged requests always; the system
        queue only around blocks with actions or MIDI events, and otherwise once
        systemQueueInterval of wall-clock time has passed since it was last run. */
    void deliverBetweenBlocks();

    static constexpr std::chrono::milliseconds systemQueueInterval { 2 };

    std::unique_ptr<KestroTestAudioProcessor> processor;
    std::chrono::steady_clock::time_point lastSystemDelivery {};
    int eventfulDeliveries = 0;
    int blocks = 0;
    int blockSize = 512;
    juce::AudioBuffer<float> buffer;
    int* currentBlock = nullptr;
    std::function<void (const float*, const float*, int)> onBlock;
    juce::MidiBuffer midi, single;
    std::vector<float> leftChannel, rightChannel;
};

} // namespace lumetra
