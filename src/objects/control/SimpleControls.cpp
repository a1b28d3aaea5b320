#include "objects/control/SimpleControls.h"

#include "views/KestroGraphics.h"
#include "views/KnobUI.h"

#include <cstring>

namespace
{
/** Raises to the minimum first, then lowers to the maximum: a minimum above the
    maximum yields the maximum. */
float limitTo (float x, float minimum, float maximum) noexcept
{
    if (x < minimum)
        x = minimum;

    if (x > maximum)
        x = maximum;

    return x;
}
} // namespace

//==============================================================================
SimpleNumberBox::SimpleNumberBox (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "number")
{
    typeName = "numberbox";
    description = "gui object for displaying and changing numbers";
    categories = "Basic, UI, Data";
    addInlet ("in", CONTYPE_FLOAT);
    addOutlet ("out", CONTYPE_FLOAT);

    initAttribute ("number", "0.0");
    initAttribute ("integer", "0");
    initAttribute ("size_width", "61");
}

void SimpleNumberBox::floatvalue (int, const float* in)
{
    float x = *in;

    if (getFloatAttribute ("integer") != 0.0f)
        x = truncateValue (x);

    x = roundToSixDecimals (x);
    commitValue (value, x, x);
}

//==============================================================================
SimpleNumber::SimpleNumber (int argc, const std::string* argv) : SimpleNumberBox (argc, argv)
{
    typeName = "number";
    description = "gui object for reading and displaying numbers";
}

void SimpleNumber::floatvalue (int, const float* in)
{
    float x = *in;

    if (getFloatAttribute ("integer") != 0.0f)
        x = truncateValue (x);

    if (valuesDiffer (x, value.load()))
    {
        value.store (x);
        requestViewRepaint();
    }

    bang (0);
}

//==============================================================================
SimpleSliderUI::SimpleSliderUI (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "number")
{
    typeName = "sliderui";
    description = "gui slider object";
    categories = "UI";
    addInlet ("in", CONTYPE_FLOAT);
    addOutlet ("out", CONTYPE_FLOAT);

    initAttribute ("integer", "0");
    initAttribute ("min", "0");
    initAttribute ("max", "1");
    initAttribute ("size_width", "100");
    initAttribute ("size_height", "20");

    minimum = getFloatAttribute ("min");
    maximum = getFloatAttribute ("max");
}

void SimpleSliderUI::floatvalue (int, const float* in)
{
    float x = *in;

    if (getFloatAttribute ("integer") != 0.0f)
        x = truncateValue (x);

    x = roundToSixDecimals (limitTo (x, minimum, maximum));
    commitValue (value, x, x);
}

void SimpleSliderUI::stringvalue (int inlet, const char* text)
{
    const bool isHide = text != nullptr && std::strcmp (text, "hide") == 0;
    const bool isShow = text != nullptr && std::strcmp (text, "show") == 0;

    if (! isHide && ! isShow)
    {
        SimpleObject::stringvalue (inlet, text);
        return;
    }

    // The attribute and the component are the message thread's: apply there.
    hidden.exchange (isHide);
    visibilityPending.store (true);
    refresh();
}

void SimpleSliderUI::handleAsyncUpdate()
{
    setAttribute ("number", valueText (value.load()));

    if (visibilityPending.exchange (false))
    {
        const bool hide = hidden.load();
        setAttribute ("hide", hide ? "1" : "0");

        if (view != nullptr)
            view->setHostVisible (! hide);
    }

    requestViewRepaint();
}

//==============================================================================
SimpleKnobUI::SimpleKnobUI (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "number")
{
    typeName = "knobui";
    description = "gui knob object";
    categories = "UI";
    addInlet ("input number", CONTYPE_FLOAT);
    addOutlet ("output number", CONTYPE_FLOAT);

    initAttribute ("integer", "0");
    initAttribute ("min", "0");
    initAttribute ("max", "1");
    initAttribute ("size_width", "30");
    initAttribute ("size_height", "30");

    integer = getFloatAttribute ("integer") != 0.0f;
    minimum = getFloatAttribute ("min");
    maximum = getFloatAttribute ("max");
}

void SimpleKnobUI::floatvalue (int, const float* in)
{
    float x = *in;

    if (integer)
        x = truncateValue (x);

    x = roundToSixDecimals (limitTo (x, minimum, maximum));
    commitValue (value, x, x);
}

juce::Component* SimpleKnobUI::getUI()
{
    if (view == nullptr)
    {
        // Value direction 225 degrees at the start of the range, sweeping 270 clockwise.
        view = new KnobUI (this, 225.0f, 270.0f);

        static const char* const defaults[][2] = {
            { "inset", "1" }, { "value_inset", "2" }, { "handle_size", "1" }, { "handle_inset", "2" },
            { "value_draw_mode", "0" }, { "colour_corona", "ff0000" }, { "colour_corona_frame", "ff6600" },
            { "draw_corona", "1" }, { "draw_corona_back", "0" }, { "corona_inset", "0" }, { "corona_width", "2" },
            { "corona_startangle", "225" }, { "horizontal", "0" }, { "image_frames", "0" },
            { "image_frame_inset", "0" }, { "image_frames_flip", "0" }, { "d_tex", "0" }, { "d_tex_back", "ffffff" },
            { "d_tex_r_top_col", "0066bb" }, { "d_tex_r_bot_col", "003399" }, { "d_tex_r_inset", "3" },
            { "d_tex_t_top_col", "bb6600" }, { "d_tex_t_bot_col", "993300" }, { "d_tex_t_inset", "5" },
            { "d_tex_v_high", "ffffff" }, { "d_tex_v_shad", "000000" }, { "line_style", "0" },
            { "frame_inset", "0" }, { "frame_gap", "3" }, { "draw_range_indicators", "0" },
            { "indicator_inset", "0" }, { "draw_middle_indicator", "0" }, { "draw_lines_indic", "0" },
            { "draw_lines_indic_length", "5" }, { "draw_lines_indic_inset", "5" },
            { "draw_lines_indic_colour", "000000" }, { "sensitivity", "180" },
        };

        for (const auto& d : defaults)
            initAttribute (d[0], d[1]);
    }

    return view->getHost();
}

void SimpleKnobUI::handleAsyncUpdate()
{
    refreshValueAndVisibility (value.load());
}

//==============================================================================
SimpleSwitchUI::SimpleSwitchUI (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "value")
{
    typeName = "switchui";
    description = "gui switch object";
    categories = "UI";
    addInlet ("in", CONTYPE_FLOAT);
    addOutlet ("out", CONTYPE_FLOAT);

    initAttribute ("size_width", "20");
    initAttribute ("size_height", "40");
}

void SimpleSwitchUI::floatvalue (int, const float* in)
{
    // Compared before truncation: 1.5 against a stored 1 still commits (and stores 1).
    commitValue (value, truncateValue (*in), *in);
}

//==============================================================================
SimpleButtonUI::SimpleButtonUI (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "value")
{
    typeName = "buttonui";
    description = "gui toggle button object";
    categories = "UI";
    addInlet ("input", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);
}

void SimpleButtonUI::floatvalue (int, const float* in)
{
    float t = truncateValue (*in);

    if (t > 1.0f)
        t = 1.0f;

    if (t < 0.0f)
        t = 0.0f;

    commitValue (value, t, *in);
}
