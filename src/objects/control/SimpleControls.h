#pragma once

#include "objects/control/SimpleValueModel.h"

#include <atomic>
#include <cstdint>
#include <string>

/** "numberbox": holds any number (truncated while "integer" is set), brought to
    six decimals. Its view's text entry arrives as text on inlet 0. */
class SimpleNumberBox : public SimpleValueModel
{
public:
    SimpleNumberBox (int argc, const std::string* argv);

    void floatvalue (int inlet, const float* value) override;

protected:
    /** True while "integer" is set. Any thread. */
    bool truncates();

private:
    /** "integer" as last read, with the counts of the attribute and variable versions
        it was read from (see truncates); 0 before the first read. */
    std::atomic<uint64_t> integerRead { 0 };
};

/** "number": a display-only number box. Stores and passes on; it touches no
    parameter and leaves its attribute "number" as it was. */
class SimpleNumber final : public SimpleNumberBox
{
public:
    SimpleNumber (int argc, const std::string* argv);

    void floatvalue (int inlet, const float* value) override;
};

/** "sliderui": a value limited to the "min" and "max" read at construction.
    "hide" and "show" take effect on the slider's view directly (on the message
    thread; posted there from any other thread). */
class SimpleSliderUI final : public SimpleValueModel
{
public:
    SimpleSliderUI (int argc, const std::string* argv);

    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
    void handleAsyncUpdate() override;

private:
    float minimum = 0.0f, maximum = 1.0f;
    std::atomic<bool> visibilityPending { false };
};

/** "knobui": like the slider, but whether it truncates is fixed at construction;
    its view follows "hide" and "show" through the refresh. */
class SimpleKnobUI final : public SimpleValueModel
{
public:
    SimpleKnobUI (int argc, const std::string* argv);

    void floatvalue (int inlet, const float* value) override;
    void handleAsyncUpdate() override;

private:
    bool integer = false;
    float minimum = 0.0f, maximum = 1.0f;
};

/** "switchui": stores the incoming number truncated; commits whenever the number
    itself differs from the stored value. */
class SimpleSwitchUI final : public SimpleValueModel
{
public:
    SimpleSwitchUI (int argc, const std::string* argv);

    void floatvalue (int inlet, const float* value) override;
};

/** "buttonui": a toggle holding 0 or 1 (the incoming number truncated and limited). */
class SimpleButtonUI final : public SimpleValueModel
{
public:
    SimpleButtonUI (int argc, const std::string* argv);

    void floatvalue (int inlet, const float* value) override;
};
