// The views of the switch, label, number box and option menu objects, and the
// attribute defaults each writes when its view is built.
#include "objects/control/SimpleControls.h"
#include "objects/control/SimpleTextControls.h"

#include "views/LabelUI.h"
#include "views/NumberBoxUI.h"
#include "views/OptionMenuUI.h"
#include "views/SwitchUI.h"

namespace
{
// Taking the array by reference lets the compiler deduce the number of rows, so a table can grow
// without a count to maintain. Each row is an attribute name and its default text.
template <size_t N>
void writeViewDefaults (SimpleObject& object, const char* const (&defaults)[N][2])
{
    for (const auto& d : defaults)
        object.initAttribute (d[0], d[1]);
}
} // namespace

juce::Component* SimpleSwitchUI::getUI()
{
    // Built on the first request; later calls skip the defaults and return the host of the same
    // view.
    if (view == nullptr)
    {
        // The view's constructor runs before the defaults below are written, so it cannot count on
        // them.
        view = new SwitchUI (this);

        // One table of literals serves all instances. Numbers and colours are text because that is
        // how attributes take them.
        static const char* const defaults[][2] = {
            { "draw_value", "1" }, { "positions", "2" }, { "inset_colour", "000000" }, { "inset_size", "1" },
            { "back_colour2", "eeeeee" }, { "back_inset_x", "1" }, { "back_inset_y", "1" },
            { "handle_height", "0.6" }, { "handle_width", "0.8" }, { "handle_top_size", "0.2" },
            { "handle_rootdrift", "0.1" }, { "handle_color_dark", "ffcccc" }, { "handle_color_light", "550000" },
            { "handle_shad_size", "0.2" }, { "handle_shad_c1", "ffffff" }, { "handle_shad_c2", "000000" },
            // Kept among the attributes; nothing draws with them.
            { "handle_hl_top", "ffffff" }, { "handle_hl_bot", "000000" },
        };

        writeViewDefaults (*this, defaults);
    }

    // Callers get the host component, not the view object itself.
    return view->getHost();
}

juce::Component* SimpleLabel::getUI()
{
    if (view == nullptr)
    {
        view = new LabelUI (this);

        static const char* const defaults[][2] = {
            { "text_inset_x", "4" }, { "text_inset_y", "2" }, { "font_name", "Menlo" }, { "font_size", "11" },
        };

        // Runs in the same branch that builds the view, so the defaults are applied once per
        // label.
        writeViewDefaults (*this, defaults);
    }

    return view->getHost();
}

juce::Component* SimpleNumberBox::getUI()
{
    if (view == nullptr)
    {
        view = new NumberBoxUI (this);

        // The first four rows repeat the label's values; the tables are separate, so a change to
        // one font default does not reach the other objects.
        static const char* const defaults[][2] = {
            { "text_inset_x", "4" }, { "text_inset_y", "2" }, { "font_name", "Menlo" }, { "font_size", "11" },
            { "sensitivity", "0.2" }, { "text_centre", "0" }, { "scrollable", "0" },
        };

        writeViewDefaults (*this, defaults);
    }

    return view->getHost();
}

juce::Component* SimpleOptionMenu::getUI()
{
    if (view == nullptr)
    {
        view = new OptionMenuUI (this);

        // Holds the same font and inset defaults once more, in another order, beside the rows for
        // the menu's own look.
        static const char* const defaults[][2] = {
            { "text_inset_x", "4" }, { "text_inset_y", "2" }, { "font_size", "11" }, { "font_colour", "00FFFF" },
            { "round_rect", "3" }, { "scrollable", "0" }, { "dir_ind_sep", "0.8" }, { "dir_ind_length", "4" },
            { "font_name", "Menlo" },
        };

        writeViewDefaults (*this, defaults);
    }

    return view->getHost();
}
