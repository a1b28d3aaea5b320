#pragma once

#include "engine/SimpleObject.h"

#include <atomic>
#include <memory>
#include <vector>

/** "keyboardui": an on-screen piano keyboard. Passes note, velocity and channel
    from its inlets to its outlets and keeps a table of the held notes, which
    its view lights. */
class Keyboard final : public SimpleObject
{
public:
    Keyboard (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    /** Any thread: the audio thread for notes from the patch, the message
        thread when the view plays. */
    void floatvalue (int inlet, const float* value) override;

    static constexpr int heldSlots = 16;
    /** A note number per slot, -1 for a free slot. Atomic: written where notes
        arrive, read by the view while it paints. */
    std::atomic<float> held[heldSlots];
    /** Written and read by floatvalue, on the thread that delivers the note. */
    int currentNote = 0;
};
