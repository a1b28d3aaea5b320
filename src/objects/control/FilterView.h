#pragma once

#include "engine/SimpleObject.h"
#include "objects/control/PostedNumber.h"

/** "filterview": keeps a filter's cutoff, resonance, level and display type as
    attributes for its view, which draws a stylised response curve. */
class FilterView final : public SimpleObject
{
public:
    FilterView (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    /** Any thread: the attribute write and the repaint are posted to the message thread. */
    void floatvalue (int inlet, const float* value) override;

private:
    PostedNumber cutoff { *this, "cutoff" };
    PostedNumber resonance { *this, "resonance" };
    PostedNumber level { *this, "level" };
    PostedNumber display { *this, "display" };
};
