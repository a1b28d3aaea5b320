/*
 * Starts and ends the audition note on the message thread, sending each change both to
 * keyboardState and into a fifo that the audio thread empties into its block. A preset load starts
 * the note and its timer; the timer or switching off ends it through releaseNote.
 */
#include "presets/AuditionProcessor.h"

namespace kelvane::zbr
{

AuditionProcessor::~AuditionProcessor()
{
    stopTimer();
}

void AuditionProcessor::push (const juce::MidiMessage& message)
{
    // A full queue (no audio running) drops the note rather than wait.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
        return;

    // At most one of the two blocks is non-empty for a single slot. The reader sees the slot only
    // when scope ends, after the bytes are written.
    const int index = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
    auto& slot = queue[(size_t) index];
    const auto* raw = message.getRawData();

    // Shorter messages are padded with zeros, because drainInto passes on three bytes per slot.
    for (size_t i = 0; i < slot.size(); ++i)
        slot[i] = i < (size_t) message.getRawDataSize() ? raw[i] : 0;
}

void AuditionProcessor::timerCallback()
{
    if (isActive.load())
        releaseNote();
}

void AuditionProcessor::releaseNote()
{
    if (juce::isPositiveAndBelow (noteNumber, 128))
    {
        keyboardState.noteOff (1, noteNumber, 0.0f);
        push (juce::MidiMessage::noteOff (1, noteNumber, (uint8_t) 0));
    }

    isNoteOn.store (false);
    stopTimer();
}

void AuditionProcessor::playAfterLoad()
{
    if (! isActive.load())
        return;

    const bool validNote = juce::isPositiveAndBelow (noteNumber, 128);

    // The old note's off must be queued before the new note's on, or it would cut the new note at
    // the same pitch.
    if (isTimerRunning())
        releaseNote();

    if (validNote)
    {
        keyboardState.noteOn (1, noteNumber, 0.5f);
        push (juce::MidiMessage::noteOn (1, noteNumber, (uint8_t) 64));
    }

    startTimer (getNoteLengthMS());
    isNoteOn.store (true);
}

void AuditionProcessor::switchOff()
{
    isActive.exchange (false);

    // releaseNote does not look at isActive, so the note still ends with the flag already cleared.
    if (isNoteOn.load())
        releaseNote();
}

void AuditionProcessor::drainInto (juce::MidiBuffer& midi) noexcept
{
    const auto scope = fifo.read (fifo.getNumReady());

    auto add = [&] (int start, int count)
    {
        for (int i = start; i < start + count; ++i)
            midi.addEvent (queue[(size_t) i].data(), 3, 0);
    };

    // Messages that wrap round the ring come in two parts, oldest first: three starting at slot 62
    // are read from 62, 63 and then 0.
    add (scope.startIndex1, scope.blockSize1);
    add (scope.startIndex2, scope.blockSize2);
}

} // namespace kelvane::zbr
