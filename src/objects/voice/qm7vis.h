#pragma once

#include "engine/SimpleObject.h"
#include "objects/control/PostedNumber.h"

#include <memory>

/** "qm7vis": shows an FM oscillator's settings (frequency, modulation index,
    LFO, detune, amplitude and timbre envelopes) as up to 50 concentric rings.
    Its fourteen inlets only store attributes for the view. */
class qm7vis final : public SimpleObject
{
public:
    qm7vis (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    /** Any thread: the attribute write and the repaint are posted to the message thread. */
    void floatvalue (int inlet, const float* value) override;

    static constexpr int numInlets = 14;

private:
    std::unique_ptr<PostedNumber> numbers[numInlets];
};
