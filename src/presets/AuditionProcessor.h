#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace kelvane::zbr
{

/** Plays a short note after each preset load while audition mode is on, so the
    new sound is heard at once. The notes go through keyboardState (whose listeners
    hear them) and through a lock-free queue that the audio thread drains into the
    next block. Message thread, except drainInto. */
class AuditionProcessor : public juce::Timer
{
public:
    AuditionProcessor() = default;
    ~AuditionProcessor() override;

    /** Ends the sounding note. */
    void timerCallback() override;

    virtual int getNoteLengthMS() { return 1000; }

    /** After a successful load: restarts the note when one still sounds. */
    void playAfterLoad();

    /** Switches audition mode off: isActive cleared and, when a note sounds, its
        note-off sent (keyboard state and queue) and the note timer stopped, so no
        note is left hanging once timerCallback stops acting. Message thread. */
    void switchOff();

    /** Audio thread: moves the queued notes into the block at its start. Neither
        locks nor allocates (beyond what the buffer already holds). */
    void drainInto (juce::MidiBuffer& midi) noexcept;

    juce::MidiKeyboardState keyboardState;
    /** Written by the bottom bar and switchOff, read by loads and the timer: message thread. */
    std::atomic<bool> isActive { false };
    /** Written and read on the message thread (the note's start and its release). */
    std::atomic<bool> isNoteOn { false };
    /** Written by the bottom bar's note chooser, read by the note's start and release: message thread. */
    int noteNumber = 60;

private:
    void push (const juce::MidiMessage& message);
    /** The sounding note off, through the keyboard state and the queue; the timer stops. */
    void releaseNote();

    static constexpr int queueSize = 64;
    juce::AbstractFifo fifo { queueSize };
    std::array<std::array<uint8_t, 3>, (size_t) queueSize> queue {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionProcessor)
};

} // namespace kelvane::zbr
