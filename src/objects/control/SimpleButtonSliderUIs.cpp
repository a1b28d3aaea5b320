// The views of the slider, button, bang and text button objects, and the
// attribute defaults each writes when its view is built.
#include "objects/control/SimpleControls.h"
#include "objects/control/SimpleTextControls.h"

#include "views/BangUI.h"
#include "views/ButtonUI.h"
#include "views/SliderUI.h"
#include "views/MultiTextButtonUI.h"
#include "views/TextButtonUI.h"
#include "views/juceTimer.h"

namespace
{
// The table is taken by reference, so the compiler works out N, the number of rows, from the table
// itself and there is no count to keep in step. Each row needs both strings: one with a key alone
// would pass a null pointer as its text.
template <size_t N>
void writeDefaults (SimpleObject& object, const char* const (&defaults)[N][2])
{
    for (const auto& d : defaults)
        object.initAttribute (d[0], d[1]);
}
} // namespace

// The view is built on the first call, and later calls return the host of that same view. Should
// view become null again, the next call builds a new one and goes through the defaults once more.
juce::Component* SimpleSliderUI::getUI()
{
    if (view == nullptr)
    {
        // The view's constructor runs before the table is written, so it can't count on these
        // defaults being present.
        view = new SliderUI (this);

        // Static, so one table serves every slider. Numbers and colours alike are given as text,
        // in the form initAttribute is passed below.
        static const char* const defaults[][2] = {
            { "handle_size", "0.05" }, { "handle_draw", "0" }, { "draw_value", "1" }, { "handle_colour", "000000" },
            { "handle_colour_2", "000000" }, { "handle_hl_draw", "0" }, { "handle_hl_size", "0.3" },
            { "handle_hl_colour", "ffffff" }, { "image_frames", "0" }, { "image_frames_flip", "0" },
            { "handle_inset", "0" }, { "handle_hl_inset", "0" }, { "handle_radius", "0" }, { "back_radius", "0" },
            { "draw_channel", "0" }, { "channel_style", "0" }, { "channel_width", "0" }, { "channel_y_inset", "0" },
            { "draw_lines", "0" }, { "num_lines", "5" }, { "lines_style", "1" }, { "lines_thickness", "1" },
            { "lines_x_padding", "0" }, { "lines_y_padding", "0" }, { "lines_colour", "ffffff" },
            { "line_length", "1" }, { "line_split", "0" }, { "shadow_size", "0" }, { "shadow_colour1", "000000" },
            { "shadow_colour2", "00000033" }, { "handle_topshine_size", "0" }, { "handle_topshine_colour", "ffffff" },
            { "handle_hl_shadow_size", "1" }, { "handle_hl_shadow_colour", "00000022" },
            { "handle_hl_topshine_size", "1" }, { "handle_hl_topshine_colour", "ffffff" }, { "value_padding", "0" },
            { "value_padding_y", "0" }, { "handle_frame_size", "0" }, { "handle_frame_colour", "ff0000" },
            { "horizontal", "0" }, { "sensitivity", "180" }, { "dir_ind_sep", "0.8" }, { "dir_ind_length", "4" },
            { "image_y_squeeze", "0.0" }, { "inset", "0" },
            // Kept among the attributes; nothing draws with them.
            { "lines_width", "1" }, { "grid_draw", "0" }, { "grid_size", "5" }, { "grid_thickness", "1" },
            { "handle_drawgrad", "0" },
        };

        // Kept inside the null check, so that asking for the component again doesn't go through
        // the whole table each time.
        writeDefaults (*this, defaults);
    }

    // The view exists here on both paths. Callers get the component that hosts it, not the view
    // object.
    return view->getHost();
}

juce::Component* SimpleButtonUI::getUI()
{
    if (view == nullptr)
    {
        view = new ButtonUI (this);

        // Each kind of view has its own table, so a shared key may start differently:
        // "image_frames" is "2" here but "0" for the slider.
        static const char* const defaults[][2] = {
            { "mouse_down", "0" }, { "round_rect", "0" }, { "horizontal", "0" }, { "gradient", "0" },
            { "gradient_color", "ffffff88" }, { "gradient_radial", "1" }, { "gradient_angle", "0" },
            { "fore_gradient", "0" }, { "fore_gradient_color", "ffffff88" }, { "top_highlight", "0" },
            { "top_highlight_size", "0" }, { "top_hl_color", "ffffff" }, { "top_hl_active_color", "ffcccc" },
            { "trigger", "0" }, { "image_react", "0" }, { "image_frames", "2" }, { "image_frames_invert", "0" },
            { "image_frames_animate", "0" }, { "image_value_offset", "0" },
        };

        writeDefaults (*this, defaults);
    }

    return view->getHost();
}

// This view has no table of defaults. Its timer is built first and handed over as a unique_ptr, so
// no pointer to it is kept here.
juce::Component* SimpleBangUI::getUI()
{
    if (view == nullptr)
        view = new BangUI (this, std::make_unique<juceTimer> (this, 200, false, "val"));

    return view->getHost();
}

juce::Component* SimpleTextButtonUI::getUI()
{
    if (view == nullptr)
    {
        view = new TextButtonUI (this);

        // "round_rect" starts at "3" here and at "0" for the plain button. Keys are matched as
        // text, so "text-separation" must be looked up with its hyphen.
        static const char* const defaults[][2] = {
            { "mouse_down", "0" }, { "text_inset_x", "4" }, { "text_inset_y", "2" }, { "font_name", "Menlo" },
            { "font_size", "11" }, { "font_colour", "00FFFF" }, { "font_colour_selected", "C71585" },
            { "round_rect", "3" }, { "text_allcaps", "1" }, { "gradient", "0" }, { "gradient_color", "ffffff88" },
            { "gradient_radial", "1" }, { "gradient_angle", "0" }, { "fore_gradient", "0" },
            { "fore_gradient_color", "ffffff88" }, { "top_highlight", "0" }, { "top_highlight_size", "0" },
            { "top_hl_color", "ffffff" }, { "top_hl_active_color", "ffcccc" }, { "label_back", "0" },
            { "label_back_colour", "666666" }, { "label_back_inset", "0.1" }, { "toggle", "1" },
            { "text-separation", "0" },
        };

        writeDefaults (*this, defaults);
    }

    return view->getHost();
}

juce::Component* SimpleMultiTextButtonUI::getUI()
{
    if (view == nullptr)
    {
        view = new MultiTextButtonUI (this);

        // These nine rows have the same values as in the text button's table. The gradient,
        // highlight and label keys are left out, so they get no default from here.
        static const char* const defaults[][2] = {
            { "mouse_down", "0" }, { "text_inset_x", "4" }, { "text_inset_y", "2" }, { "font_size", "11" },
            { "font_colour", "00FFFF" }, { "font_colour_selected", "C71585" }, { "round_rect", "3" },
            { "toggle", "1" }, { "font_name", "Menlo" },
        };

        writeDefaults (*this, defaults);
    }

    return view->getHost();
}
