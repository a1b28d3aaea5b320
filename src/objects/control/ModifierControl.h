#pragma once

#include "engine/SimpleObject.h"
#include "objects/control/PostedNumber.h"

/** "modifierui": a small round control beside a main one, for the amount of a
    modifier (velocity, aftertouch, ...). Holds one number in "min".."max",
    whole when "integer" is set, mirrors it into its bindings and sends it on
    outlet 0; outlet 1 reports hovering (1/0). */
class ModifierControl final : public SimpleObject
{
public:
    ModifierControl (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override;
    /** Any thread: the value, the bindings and the output are immediate; the
        "number" write and the repaint are posted to the message thread. */
    void floatvalue (int inlet, const float* value) override;

    float value = 0.0f;

private:
    PostedNumber number { *this, "number" };
};
