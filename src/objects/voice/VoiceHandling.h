#pragma once

#include "engine/SimpleObject.h"

#include <array>
#include <cstdint>

/*  Note allocation: "poly" hands notes to up to 16 voices, "mono" turns key
    events into one voice's pitch, velocity and start offset.

    A note event arrives as separate numbers, in this order: note, velocity,
    channel, sample offset. A velocity above 0 is a key-down, 0 or below a
    key-up, -1 all notes off. Both objects keep no lock: they act on the thread
    that delivers their messages (the audio thread in the instrument). */

/** "poly": chooses a voice for each key-down and sends that voice's note,
    velocity and offset on the voice's own five outlets (note, velocity,
    aftertouch, pitchbend, offset) when the sample offset arrives.

    A voice is free, playing or releasing. A key-down takes, in this order, the
    voice already holding the note, the lowest free voice, or the next releasing
    voice after the round-robin pointer; otherwise the note is dropped, so a held
    voice is never taken from its key. A voice becomes free again when its reset
    inlet is banged (the voice's end-of-sound report).

    Input style 0 is polyphonic; 2 is legato and any other value mono, both on
    voice 1 only with a stack of ten held keys (last-note priority). */
class PolyVoiceHandler final : public SimpleObject
{
public:
    /** Size of the per-voice tables: more voices than this are not made. */
    static constexpr int maxVoices = 16;
    static constexpr int stackSize = 10;
    static constexpr int outletsPerVoice = 5;
    static constexpr int firstResetInlet = 9;

    PolyVoiceHandler (int argc, const std::string* argv);

    void render (int) override {}
    /** A reset inlet frees its voice (poly style only). */
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    /** "allnotesoff": the same as -1 on the velocity inlet. */
    void notify (const std::string& name, void* payload) override;

    int getVoiceCount() const noexcept { return voiceCount; }
    /** The note voice k holds, -1 when it is free. */
    int getNoteOfVoice (int k) const noexcept;
    /** The velocity voice k holds, 0 while it is free or releasing. */
    int getVelocityOfVoice (int k) const noexcept;
    int getChannelOfVoice (int k) const noexcept;
    int getHeldCount() const noexcept { return heldCount; }
    int getRoundRobinPointer() const noexcept { return roundRobin; }

private:
    void chooseVoice (float note) noexcept;
    void takeVelocity (float v) noexcept;
    void releaseNote() noexcept;
    void sendNoteOn (float offset) noexcept;
    void allNotesOff() noexcept;
    void setInputStyle (float s) noexcept;
    void endSoundingNotes() noexcept;
    void monoKeyDown (float v) noexcept;
    void monoKeyUp (float v) noexcept;
    void setAftertouchChannel (float c) noexcept;
    void sendAftertouch (float a) noexcept;
    void setPitchBendChannel (float c) noexcept;
    void sendPitchBend (float b) noexcept;
    /** The channel a channel number selects: -1 (none) outside the poly style and
        for a number below 0. */
    int32_t usableChannel (float c) const noexcept;
    /** Sends value on outlet kind of every voice on channel (and, when
        onlyCurrentNote is set, holding the current note). */
    void sendToChannel (const int32_t& channel, int kind, float value, const bool& onlyCurrentNote) noexcept;
    bool isPolyStyle() const noexcept { return inputStyle == 0; }

    int outletOf (int voice, int k) const noexcept { return voice * outletsPerVoice + k; }

    std::array<int32_t, maxVoices> notes;
    std::array<int32_t, maxVoices> velocities;
    std::array<int32_t, maxVoices> channels;
    // Whether the voice's note-on went out: a key-up before it has no sound to end.
    std::array<bool, maxVoices> started;

    int32_t voiceCount = 0;
    int32_t heldCount = 0;
    float currentNote = -1.0f;
    float lastSentNote = -1.0f;
    float currentVelocity = 0.0f;
    float noteOnVelocity = 0.0f;
    float aftertouchValue = 0.0f;
    int32_t aftertouchChannel = 0;
    int32_t chosenVoice = -1;
    int32_t pitchBendChannel = 0;
    float pitchBendValue = 0.0f;
    int32_t roundRobin = 0;
    int32_t inputStyle = 0;
    bool aftertouchPending = false;
    bool aftertouchNote = false;
};

/** "mono": last-note priority over a stack of ten held keys. The note and
    velocity inlets update the stack; the sample-offset inlet sends pitch,
    velocity, number of keys down and offset. With legato on, only the first
    key of a phrase sends a velocity, so later keys glide without a new attack. */
class MonoVoiceHandler final : public SimpleObject
{
public:
    static constexpr int stackSize = 10;

    MonoVoiceHandler (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    /** "allnotesoff" ends the sounding note and empties the stack. */
    void notify (const std::string& name, void* payload) override;

    int getHeldCount() const noexcept { return heldCount; }

private:
    void takeVelocity (float v) noexcept;
    void sendOnOffset (float offset) noexcept;

    std::array<int32_t, stackSize> held {};
    int32_t heldCount = 0;
    float currentNote = 0.0f;
    float lastSentPitch = -1.0f;
    float velocity = 0.0f;
    float noteOnVelocity = 0.0f;
    bool legato = false;
};
