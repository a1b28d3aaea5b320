#pragma once

#include "engine/SimpleObject.h"
#include "objects/control/PostedNumber.h"

/** "radiobuttons": stores every number (or text read as a number) and sends it on. */
class RadioButtons final : public SimpleObject
{
public:
    RadioButtons (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override;
    void floatvalue (int inlet, const float* value) override;
    /** Every text, attribute messages included, becomes a number. */
    void stringvalue (int inlet, const char* text) override;

    float value = 0.0f;
};

/** "simplebutton": a whole number clamped to "min".."max", mirrored in "number"
    and sent on. Its view shows a box filled with the fore colour when the
    number is exactly 1; clicks do nothing. */
class ToggleButton final : public SimpleObject
{
public:
    ToggleButton (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override;
    /** Any thread: sends at once; the attribute write and repaint are posted
        to the message thread. */
    void floatvalue (int inlet, const float* value) override;

    float value = 0.0f;

private:
    PostedNumber number { *this, "number" };
};
