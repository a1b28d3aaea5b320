#pragma once

#include "engine/SimpleObject.h"
#include "objects/control/PostedNumber.h"

/** "interfacetest": a view that paints a fixed gallery of what the drawing
    interface draws, with a small box that the mouse drags and lights. */
class SimpleInterfaceTest final : public SimpleObject
{
public:
    SimpleInterfaceTest (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}
};

/** "testuislider": a number clamped to "min".."max", shown as a horizontal bar;
    the view pushes the shown number into the framework parameter that its
    "parameter" attribute names. */
class TestUISlider final : public SimpleObject
{
public:
    TestUISlider (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override;
    /** Any thread: sends at once; the attribute write and repaint are posted
        to the message thread. */
    void floatvalue (int inlet, const float* value) override;

    float value = 0.0f;

private:
    PostedNumber number { *this, "number" };
};
