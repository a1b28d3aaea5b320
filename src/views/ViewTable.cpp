// The view factory of every UI object type, and the table that registers them.
// A factory makes the view and writes the drawing attributes' defaults that
// the view reads into its model.
#include "views/ViewRegistry.h"

#include "objects/control/EnvelopeControls.h"
#include "objects/control/PatchBrowser.h"
#include "objects/control/SimpleContainer.h"
#include "objects/control/SimpleControls.h"
#include "objects/control/SimpleMessage.h"
#include "objects/control/SimpleRouting.h"
#include "objects/control/SimpleTextControls.h"
#include "objects/signal/DoubleScope.h"
#include "views/BangUI.h"
#include "views/ButtonUI.h"
#include "views/ContainerUI.h"
#include "views/DoubleScopeUI.h"
#include "views/DrawingTestUI.h"
#include "views/EmptyViews.h"
#include "views/EnvelopeGraphControlUI.h"
#include "views/FilterViewUI.h"
#include "views/GraphUI.h"
#include "views/ImageMeterTriangle.h"
#include "views/KestroPatchBrowserUI.h"
#include "views/KeyboardUI.h"
#include "views/KnobUI.h"
#include "views/LabelUI.h"
#include "views/ModifierControlUI.h"
#include "views/MultiTextButtonUI.h"
#include "views/NumberBoxSigUI.h"
#include "views/NumberBoxUI.h"
#include "views/OptionMenuUI.h"
#include "views/PitchEnvelopeControlUI.h"
#include "views/RadioToggleUI.h"
#include "views/ScopeUI.h"
#include "views/SimpleFFTUI.h"
#include "views/SliderUI.h"
#include "views/SwitchUI.h"
#include "views/TextButtonUI.h"
#include "views/juceTimer.h"
#include "views/qm7visUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumetra
{
namespace
{
// Taking the table by reference lets the compiler deduce its row count, so a new row needs no
// other change. Rows are name and value, both text, and are applied from top to bottom.
template <size_t N>
void writeDefaults (SimpleObject& object, const char* const (&defaults)[N][2])
{
    for (const auto& d : defaults)
        object.initAttribute (d[0], d[1]);
}

//==============================================================================
// Controls: slider, knob, switch, buttons, bang, label, number box, option menu
SimpleViewHandle* makeSliderView (SimpleObject& o)
{
    // The view is built before its defaults are written, here and in most factories below. A
    // view's constructor therefore must not count on finding these attributes; they are there by
    // the time the factory returns.
    auto* view = new SliderUI (&o);

    // The names are plain strings that the compiler cannot match against the view's reads: a
    // misspelt one compiles and leaves the intended attribute without its default.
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

    writeDefaults (o, defaults);
    return view;
}

SimpleViewHandle* makeKnobView (SimpleObject& o)
{
    // Value direction 225 degrees at the start of the range, sweeping 270 clockwise.
    auto* view = new KnobUI (&o, 225.0f, 270.0f);

    // corona_startangle repeats the 225 passed to the constructor above. They are two separate
    // values, so whoever moves the start of the range has to look at both.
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

    writeDefaults (o, defaults);
    return view;
}

SimpleViewHandle* makeSwitchView (SimpleObject& o)
{
    auto* view = new SwitchUI (&o);

    // SwitchUI::refreshAttributes replaces its fields' initial values with these, so where the two
    // differ this table wins: back_colour2 starts as white in the class but is "eeeeee" here. With
    // draw_value at 1 the switch is a block; the handle rows show once it is 2. Handle height,
    // width, top size, drift and shadow size are fractions of the view, so 0.8 on a width of 50
    // gives a lever 40 wide.
    static const char* const defaults[][2] = {
        { "draw_value", "1" }, { "positions", "2" }, { "inset_colour", "000000" }, { "inset_size", "1" },
        { "back_colour2", "eeeeee" }, { "back_inset_x", "1" }, { "back_inset_y", "1" },
        { "handle_height", "0.6" }, { "handle_width", "0.8" }, { "handle_top_size", "0.2" },
        { "handle_rootdrift", "0.1" }, { "handle_color_dark", "ffcccc" }, { "handle_color_light", "550000" },
        { "handle_shad_size", "0.2" }, { "handle_shad_c1", "ffffff" }, { "handle_shad_c2", "000000" },
        // Kept among the attributes; nothing draws with them.
        { "handle_hl_top", "ffffff" }, { "handle_hl_bot", "000000" },
    };

    writeDefaults (o, defaults);
    return view;
}

SimpleViewHandle* makeButtonView (SimpleObject& o)
{
    auto* view = new ButtonUI (&o);

    // The gradient and top_highlight rows also stand, with equal values, in the text button's
    // table below. The tables are not linked: a default changed here stays as it was there.
    // round_rect differs on purpose of neither table being shared, 0 here and 3 there.
    static const char* const defaults[][2] = {
        { "mouse_down", "0" }, { "round_rect", "0" }, { "horizontal", "0" }, { "gradient", "0" },
        { "gradient_color", "ffffff88" }, { "gradient_radial", "1" }, { "gradient_angle", "0" },
        { "fore_gradient", "0" }, { "fore_gradient_color", "ffffff88" }, { "top_highlight", "0" },
        { "top_highlight_size", "0" }, { "top_hl_color", "ffffff" }, { "top_hl_active_color", "ffcccc" },
        { "trigger", "0" }, { "image_react", "0" }, { "image_frames", "2" }, { "image_frames_invert", "0" },
        { "image_frames_animate", "0" }, { "image_value_offset", "0" },
    };

    writeDefaults (o, defaults);
    return view;
}

SimpleViewHandle* makeTextButtonView (SimpleObject& o)
{
    auto* view = new TextButtonUI (&o);

    // Values arrive as text and the view decides how to read them. label_back_inset passes through
    // a cast to int in TextButtonUI, so "0.1" acts as 0 and whole numbers are what moves the
    // plate. text_inset_x counts on both sides: with 4, a view 60 wide leaves 52 for the label
    // before it wraps. text-separation is spelt with a hyphen, unlike its neighbours, and
    // layoutLabel asks for it in that form.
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

    writeDefaults (o, defaults);
    return view;
}

SimpleViewHandle* makeMultiTextButtonView (SimpleObject& o)
{
    auto* view = new MultiTextButtonUI (&o);

    // All nine rows occur with the same values in the text button's table. To keep both kinds of
    // button alike, change a default in both places.
    static const char* const defaults[][2] = {
        { "mouse_down", "0" }, { "text_inset_x", "4" }, { "text_inset_y", "2" }, { "font_size", "11" },
        { "font_colour", "00FFFF" }, { "font_colour_selected", "C71585" }, { "round_rect", "3" },
        { "toggle", "1" }, { "font_name", "Menlo" },
    };

    writeDefaults (o, defaults);
    return view;
}

SimpleViewHandle* makeBangView (SimpleObject& o)
{
    // The view takes ownership of the timer through the unique_ptr. Both are given the same
    // object, and no attribute defaults are written for this type here.
    return new BangUI (&o, std::make_unique<juceTimer> (&o, 200, false, "val"));
}

SimpleViewHandle* makeLabelView (SimpleObject& o)
{
    auto* view = new LabelUI (&o);

    // These four rows also open the number box's table with the same values, so labels and number
    // boxes start with equal insets and font.
    static const char* const defaults[][2] = {
        { "text_inset_x", "4" }, { "text_inset_y", "2" }, { "font_name", "Menlo" }, { "font_size", "11" },
    };

    writeDefaults (o, defaults);
    return view;
}

SimpleViewHandle* makeNumberBoxView (SimpleObject& o)
{
    // This factory serves two model types, SimpleNumberBox and SimpleNumber, so it passes the
    // object on as a SimpleObject. A cast to either class here would be wrong for the other.
    auto* view = new NumberBoxUI (&o);

    // sensitivity is 0.2 here but 180 for the slider and the knob: the name is shared, the scale
    // is not, so a value cannot be carried from one to the other.
    static const char* const defaults[][2] = {
        { "text_inset_x", "4" }, { "text_inset_y", "2" }, { "font_name", "Menlo" }, { "font_size", "11" },
        { "sensitivity", "0.2" }, { "text_centre", "0" }, { "scrollable", "0" },
    };

    writeDefaults (o, defaults);
    return view;
}

SimpleViewHandle* makeOptionMenuView (SimpleObject& o)
{
    auto* view = new OptionMenuUI (&o);

    // Font, text colour, insets and corner radius match the text buttons' defaults, while
    // dir_ind_sep and dir_ind_length match the slider's. Each is a copy, to be changed table by
    // table.
    static const char* const defaults[][2] = {
        { "text_inset_x", "4" }, { "text_inset_y", "2" }, { "font_size", "11" }, { "font_colour", "00FFFF" },
        { "round_rect", "3" }, { "scrollable", "0" }, { "dir_ind_sep", "0.8" }, { "dir_ind_length", "4" },
        { "font_name", "Menlo" },
    };

    writeDefaults (o, defaults);
    return view;
}

//==============================================================================
// Envelope editors
/** The attribute defaults both envelope views share. */
void writeEnvelopeViewDefaults (SimpleObject& o)
{
    // Editing a row here changes the envelope graph and the pitch envelope alike. A default meant
    // for one of them belongs in that view's own factory.
    static const char* const defaults[][2] = {
        { "mouse_sensitivity", "113" }, { "section_padding", "0.2" }, { "section_highlight_col", "d0d0f0" },
        { "line_highlight_col", "33d0f0" }, { "x_padding", "3" }, { "y_padding", "4" },
        { "draw_vert_lines", "0" }, { "draw_vert_lines_col", "000000" },
    };

    writeDefaults (o, defaults);
}

SimpleViewHandle* makeEnvelopeGraphView (SimpleObject& o)
{
    // The static_cast is not checked at run time. It holds because fillViewTable registers this
    // factory under EnvelopeGraphControl and makeView looks up the exact type; registered under
    // another class, it would give undefined behaviour. The same rule binds every factory below
    // that casts.
    auto* view = new EnvelopeGraphControlUI (&static_cast<EnvelopeGraphControl&> (o));
    writeEnvelopeViewDefaults (o);
    return view;
}

SimpleViewHandle* makePitchEnvelopeView (SimpleObject& o)
{
    // Differs from the graph's factory in the concrete model and view classes alone; the defaults
    // come from the same helper.
    auto* view = new PitchEnvelopeControlUI (&static_cast<PitchEnvelopeControl&> (o));
    writeEnvelopeViewDefaults (o);
    return view;
}

//==============================================================================
// Message box, split and join, line, graph, container, name strip
SimpleViewHandle* makeMessageView (SimpleObject& o) { return new KestroUIMessage (&o); }
// Used for SimpleSplit and for SimpleJoin, hence no cast to either: the view receives the general
// SimpleObject.
SimpleViewHandle* makeSplitView (SimpleObject& o) { return new KestroUISplit (&o); }

SimpleViewHandle* makeDrawLineView (SimpleObject& o)
{
    // Written ahead of the constructor, so the attribute is already in the model when DrawLineUI
    // is built.
    o.initAttribute ("type", "0");
    return new DrawLineUI (&o);
}

SimpleViewHandle* makeGraphView (SimpleObject& o)
{
    // Unlike most tables here, this one is applied before the view exists, because the factory
    // itself refreshes the view straight away and that refresh needs the values in place.
    static const char* const defaults[][2] = {
        { "colour_fore", "222222" }, { "colour_back", "eeeeee" }, { "colour_frame", "595959" },
        { "frame_width", "1" }, { "mouseable", "1" }, { "draw_mode", "0" }, { "range_min", "-1" },
        { "range_max", "1" }, { "integer", "0" }, { "size_width", "20" }, { "size_height", "20" },
        { "ui", "0" }, { "ui_x", "0" }, { "ui_y", "0" }, { "hide", "0" },
    };

    writeDefaults (o, defaults);

    auto* view = new GraphUI (&o);
    view->refreshAttributes();
    // Runs last, on a view that has already taken in its attributes. arg1 has no row in the table
    // above, so the name is whatever the object itself carries.
    view->findArray (o.getAttribute ("arg1"));
    return view;
}

SimpleViewHandle* makeContainerView (SimpleObject& o)
{
    // The container's view gets the concrete class rather than SimpleObject, and no defaults are
    // written at this point.
    return new ContainerUI (&static_cast<SimpleContainer&> (o));
}

SimpleViewHandle* makePatchNameStripView (SimpleObject& o)
{
    // The view writes its attribute defaults itself.
    auto* strip = new KestroPatchBrowserUI (&static_cast<PatchBrowser&> (o));
    // The two callbacks below outlive this function, so they copy this pointer. It does not own
    // the object: the strip must not call them once the model is gone.
    auto* model = &o;

    // The triangles step through the browser the editor holds.
    strip->selectPrevious = [model] (bool)
    {
        // Controller and editor are looked up at each click, not when the view is made, so an
        // editor that appears later is found. If either is missing, the click does nothing. The
        // bool argument is ignored.
        if (auto* editor = model->getController() != nullptr ? model->getController()->getEditor() : nullptr)
            editor->selectPreviousPatch();
    };
    strip->selectNext = [model] (bool)
    {
        if (auto* editor = model->getController() != nullptr ? model->getController()->getEditor() : nullptr)
            editor->selectNextPatch();
    };

    return strip;
}

//==============================================================================
// Scopes, number display, spectrum
SimpleViewHandle* makeDoubleScopeView (SimpleObject& o)
{
    // The object goes in twice, once as the general model and once as its concrete class; both
    // pointers refer to the same object.
    auto* view = new Kestro_doublescopeUI (&o, &static_cast<Kestro_doublescope&> (o));

    // With both flags false, neither the host component nor its children take mouse clicks, so
    // these reach whatever lies behind the scope. A view without a host skips the step.
    if (auto* host = view->getHost())
        host->setInterceptsMouseClicks (false, false);

    return view;
}

SimpleViewHandle* makeScopeView (SimpleObject& o)
{
    // The link runs both ways: the view is built on the scope, and the scope is then told of the
    // view. Leave out the second half and the view exists but the scope has no trace to feed.
    auto& scope = static_cast<Kestro_scope&> (o);
    auto* view = new Kestro_scopeUI (&scope);
    // Attached last: render may feed only a complete view.
    scope.setTrace (view);
    return view;
}

SimpleViewHandle* makeNumberBoxSigView (SimpleObject& o)
{
    auto& box = static_cast<Kestro_numberboxsig&> (o);
    auto* view = new Kestro_numberboxsigUI (&box);
    // Comes after the constructor for the same reason as in the scope's factory: the box must not
    // be handed a half-built display.
    box.setDisplay (view);
    return view;
}

SimpleViewHandle* makeSpectrumView (SimpleObject& o)
{
    // The view is tied to the model by its constructor alone; there is no call back into the model
    // as with the scope and the number display.
    return new simpleFFTUI (&static_cast<simpleFFT&> (o));
}

//==============================================================================
// The periphery: keyboard, radio and toggle, image and triangle, drawing tests,
// modifier control, filter view, FM oscillator visualiser
SimpleViewHandle* makeKeyboardView (SimpleObject& o)
{
    auto* view = new KeyboardUI (&o);

    // 49 keys counted up from 36 end at 84, which is four octaves with both end notes included.
    // Change keys and keys_min together to keep the range starting and ending on the same note
    // name.
    static const char* const defaults[][2] = {
        { "keys", "49" }, { "keys_min", "36" }, { "keys_spacing", "1" }, { "ebony_height", "0.6" },
        { "ebony_width", "0.6" }, { "ebony_roundness", "2" }, { "ebony_colour", "171717" },
        { "ebony_colour_texture_top", "393939" }, { "ebony_colour_texture_bot", "777777" },
        { "ebony_colour_texture_on", "2a2a2a" }, { "ebony_texture_width", "0.9" },
        { "ebony_texture_distance", "0.96" }, { "ivory_colour", "eeeeee" },
        { "ivory_colour_texture_off", "F2F1E7" }, { "ivory_colour_texture_on", "CDCDCD" },
        { "ivory_roundness", "2" }, { "draw_style", "1" }, { "top_shad_top", "00000088" },
        { "top_shad_bot", "00000000" }, { "top_shad_stop", "0.5" }, { "ebony_side_colour", "dddddd" },
        { "ebony_side_height", "0.8" }, { "ebony_side_width", "1" }, { "ebony_semi_height", "0.1" },
        { "ebony_semi_width", "0.9" },
    };

    writeDefaults (o, defaults);
    // KeyboardUI is constructed with the general SimpleObject, so the member that belongs to
    // Keyboard has to be handed over separately. Without this line the view would not receive the
    // model's held notes here.
    view->heldNotes = static_cast<Keyboard&> (o).held;
    return view;
}

// Needs the concrete RadioButtons, so it must stay registered for that type alone. It writes no
// defaults.
SimpleViewHandle* makeRadioButtonsView (SimpleObject& o) { return new RadioButtonsUI (&static_cast<RadioButtons&> (o)); }

SimpleViewHandle* makeToggleView (SimpleObject& o)
{
    auto* view = new ToggleButtonUI (&o);
    // No defaults are written here, so this first refresh works from what the object already
    // holds, and the view is returned with its attributes read.
    view->refreshAttributes();
    return view;
}

SimpleViewHandle* makeImageView (SimpleObject& o) { return new ImageViewUI (&static_cast<ImageView&> (o)); }

SimpleViewHandle* makeTriangleView (SimpleObject& o)
{
    auto* view = new TriangleObjectUI (&static_cast<TriangleObject&> (o));
    o.initAttribute ("angle", "0");
    // The field is set directly rather than read back from the attribute, so the "0" above and
    // this 0 are two values to keep in step.
    view->angle = 0.0f;
    return view;
}

SimpleViewHandle* makeInterfaceTestView (SimpleObject& o)
{
    // Refreshed once, as the other test object's view is: its init does
    // nothing, so without this the host would stay without a size.
    auto* view = new KestroUITest (&o);
    view->refreshAttributes();
    return view;
}

SimpleViewHandle* makeTestSliderView (SimpleObject& o)
{
    // Constructed from the general object and refreshed at once, with no defaults written in
    // between.
    auto* view = new TestUISliderUI (&o);
    view->refreshAttributes();
    return view;
}

SimpleViewHandle* makeModifierControlView (SimpleObject& o)
{
    auto* view = new ModifierControlUI (&static_cast<ModifierControl&> (o));

    // dir_ind_sep is 10 here but 0.8 for the slider and the option menu. Equal names do not mean
    // equal defaults, so these tables cannot be merged by name.
    static const char* const defaults[][2] = {
        { "inset_back", "1" }, { "inset_fore", "3" }, { "inset_frame", "1" }, { "mouse_sensitivity", "113" },
        { "draw_dir_ind_hov", "0" }, { "dir_ind_sep", "10" }, { "dir_ind_length", "4" },
        { "dir_ind_colour", "222222" }, { "hover_frame_col", "000000" }, { "hover_fore_col", "cceecc" },
        { "hover_back_col", "ffffff" },
    };

    writeDefaults (o, defaults);
    return view;
}

SimpleViewHandle* makeFilterView (SimpleObject& o)
{
    auto* view = new FilterViewUI (&static_cast<FilterView&> (o));

    static const char* const defaults[][2] = {
        { "control-point-x", "0" }, { "control-point-y", "0" }, { "peak_start", "0" }, { "peak_width", "0.5" },
        { "slope_width", "0.5" }, { "slope_min", "0.1" }, { "x_padding", "0" }, { "y_padding", "0" },
        { "scale", "1" }, { "cutoff_scale", "1" },
    };

    writeDefaults (o, defaults);
    // The table has no row for display, so its value comes from the object. It is read as a float
    // and cut to a whole number, so 2.9 would select 2. This line runs once, when the view is
    // made; a later change of the attribute does not pass through it.
    view->displayType = (int) o.getFloatAttribute ("display");
    return view;
}

SimpleViewHandle* makeOscillatorVisualiserView (SimpleObject& o)
{
    // Here too the cast relies on the registration under qm7vis at the end of the table below. The
    // defaults follow the constructor, so the view must read them later.
    auto* view = new qm7visUI (&static_cast<qm7vis&> (o));

    static const char* const defaults[][2] = {
        { "ring_off_colour", "dddddd" }, { "ring_colour", "DAA520" }, { "ring_res", "20" }, { "ring_inset", "2" },
        { "detune_basefreq", "4" }, { "detune_scaler", "5" }, { "mod_index_max", "10" },
    };

    writeDefaults (o, defaults);
    return view;
}
} // namespace

// All factories share one signature, so the compiler accepts any pairing: check by hand that the
// type named in each line is the one its factory casts to. The order of the lines does not matter,
// but a type entered twice keeps the later factory without notice, and a type left out gets no
// view, as makeView returns null for it.
void fillViewTable (ViewRegistry& r)
{
    // One line per UI object type: a grep for a model's class finds its view here.

    // -- controls
    r.add<SimpleSliderUI> (&makeSliderView);
    r.add<SimpleKnobUI> (&makeKnobView);
    r.add<SimpleSwitchUI> (&makeSwitchView);
    r.add<SimpleButtonUI> (&makeButtonView);
    r.add<SimpleTextButtonUI> (&makeTextButtonView);
    r.add<SimpleMultiTextButtonUI> (&makeMultiTextButtonView);
    r.add<SimpleBangUI> (&makeBangView);
    r.add<SimpleLabel> (&makeLabelView);
    r.add<SimpleNumberBox> (&makeNumberBoxView);
    // Lookup goes by exact type, so SimpleNumber needs a line of its own even though it shares the
    // number box's factory.
    r.add<SimpleNumber> (&makeNumberBoxView);
    r.add<SimpleOptionMenu> (&makeOptionMenuView);

    // -- envelope editors
    r.add<EnvelopeGraphControl> (&makeEnvelopeGraphView);
    r.add<PitchEnvelopeControl> (&makePitchEnvelopeView);

    // -- message box, split and join, line, graph, container, name strip
    r.add<SimpleMessage> (&makeMessageView);
    r.add<SimpleSplit> (&makeSplitView);
    // A second key for the split's factory: splits and joins get the same kind of view.
    r.add<SimpleJoin> (&makeSplitView);
    r.add<SimpleDrawLineUI> (&makeDrawLineView);
    r.add<SimpleGraph> (&makeGraphView);
    r.add<SimpleContainer> (&makeContainerView);
    r.add<PatchBrowser> (&makePatchNameStripView);

    // -- scopes, number display, spectrum
    r.add<Kestro_doublescope> (&makeDoubleScopeView);
    r.add<Kestro_scope> (&makeScopeView);
    r.add<Kestro_numberboxsig> (&makeNumberBoxSigView);
    r.add<simpleFFT> (&makeSpectrumView);

    // -- the periphery
    r.add<Keyboard> (&makeKeyboardView);
    r.add<RadioButtons> (&makeRadioButtonsView);
    r.add<ToggleButton> (&makeToggleView);
    r.add<ImageView> (&makeImageView);
    r.add<TriangleObject> (&makeTriangleView);
    r.add<SimpleInterfaceTest> (&makeInterfaceTestView);
    r.add<TestUISlider> (&makeTestSliderView);
    r.add<ModifierControl> (&makeModifierControlView);
    r.add<FilterView> (&makeFilterView);
    // A new object type takes two additions: its factory above and one line here.
    r.add<qm7vis> (&makeOscillatorVisualiserView);
}

} // namespace lumetra
