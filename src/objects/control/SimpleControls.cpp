/*
 * Turns incoming numbers into the values held by number boxes, a slider, a knob, a switch and a
 * button. Each floatvalue works on a local copy, which it truncates, limits or rounds; the result
 * then goes to commitValue together with the number to compare, except in SimpleNumber, which
 * stores and passes on by itself. The slider and the knob catch up in handleAsyncUpdate, which
 * loads the atomic value again and so works with the newest number.
 */
#include "objects/control/SimpleControls.h"

#include "engine/SimpleObjectController.h"


#include <cstring>

namespace
{
/** Raises to the minimum first, then lowers to the maximum: a minimum above the
    maximum yields the maximum. */
float limitTo (float x, float minimum, float maximum) noexcept
{
    if (x < minimum)
        x = minimum;

    // The order of the two tests decides which limit wins: with minimum 5 and maximum 2, an x of 1
    // is raised to 5 and then lowered to 2.
    if (x > maximum)
        x = maximum;

    return x;
}
} // namespace

//==============================================================================
SimpleNumberBox::SimpleNumberBox (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "number")
{
    setTypeName ("numberbox");
    setDescription ("gui object for displaying and changing numbers");
    setCategories ("Basic, UI, Data");
    addInlet ("in", CONTYPE_FLOAT);
    addOutlet ("out", CONTYPE_FLOAT);

    initAttribute ("number", "0.0");
    initAttribute ("integer", "0");
    initAttribute ("size_width", "61");
}

// The answer and the versions it came from share one atomic word, so a reader on another thread
// can't pair an answer with the wrong counts, and relaxed order is enough.
bool SimpleNumberBox::truncates()
{
    // Asked on every number, so the answer is kept and read again only once the
    // object's attributes or, as the attribute may name one, the patch variables
    // have published anything since. The counts are taken before the read: a write
    // in between is seen by the next call.
    const auto* owner = getController();
    const uint64_t variables = owner != nullptr ? owner->getVariables().publishCount() : 0;
    // Bit 0 is left free for the answer, bit 1 is always set so that the initial 0 never matches,
    // bit 2 tells whether there is a controller, bits 3 to 31 hold the variable count and the
    // upper half the attribute count. Counts of 5 (attributes) and 3 (variables) with a controller
    // give a lower half of 24 + 4 + 2 = 30, stored as 31 when the answer is yes.
    const uint64_t from = ((uint64_t) getAttributes().publishCount() << 32) | ((variables & 0x1fffffffu) << 3)
                          | (owner != nullptr ? 4u : 0u) | 2u;
    const uint64_t kept = integerRead.load (std::memory_order_relaxed);

    if ((kept & ~uint64_t { 1 }) == from)
        return (kept & 1u) != 0;

    const bool on = getFloatAttribute ("integer") != 0.0f;
    integerRead.store (from | (on ? 1u : 0u), std::memory_order_relaxed);
    return on;
}

void SimpleNumberBox::floatvalue (int, const float* in)
{
    float x = *in;

    if (truncates())
        x = truncateValue (x);

    x = roundToSixDecimals (x);
    commitValue (value, x, x);
}

//==============================================================================
SimpleNumber::SimpleNumber (int argc, const std::string* argv) : SimpleNumberBox (argc, argv)
{
    // Replaces the type name and description the base constructor has just set; its inlet, outlet
    // and attributes stay.
    setTypeName ("number");
    setDescription ("gui object for reading and displaying numbers");
}

void SimpleNumber::floatvalue (int, const float* in)
{
    float x = *in;

    if (truncates())
        x = truncateValue (x);

    if (valuesDiffer (x, value.load()))
    {
        value.store (x);
        requestViewRepaint();
    }

    // Outside the test above, so a repeated number is still passed on though nothing is stored or
    // repainted.
    bang (0);
}

//==============================================================================
SimpleSliderUI::SimpleSliderUI (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "number")
{
    setTypeName ("sliderui");
    setDescription ("gui slider object");
    setCategories ("UI");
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

    // Read for each number, so a change of "integer" acts on the next one, unlike "min" and "max".
    if (getFloatAttribute ("integer") != 0.0f)
        x = truncateValue (x);

    // Limiting follows truncation, so a fractional limit can still come out: with "integer" set
    // and a minimum of 0.5, 0.9 becomes 0 and then 0.5.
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
    // Set after hidden, because handleAsyncUpdate takes this flag first and reads hidden second;
    // the other order could apply the old state and lose the new one.
    visibilityPending.store (true);
    refresh();
}

void SimpleSliderUI::handleAsyncUpdate()
{
    setAttribute ("number", valueText (value.load()));

    // Taking the flag leaves visibility alone when only the value changed. A "hide" followed by
    // "show" before the update runs applies just the "show".
    if (visibilityPending.exchange (false))
    {
        const bool hide = hidden.load();
        setAttribute ("hide", hide ? "1" : "0");

        if (getView() != nullptr)
            getView()->setHostVisible (! hide);
    }

    requestViewRepaint();
}

//==============================================================================
SimpleKnobUI::SimpleKnobUI (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "number")
{
    setTypeName ("knobui");
    setDescription ("gui knob object");
    setCategories ("UI");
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

void SimpleKnobUI::handleAsyncUpdate()
{
    refreshValueAndVisibility (value.load());
}

//==============================================================================
SimpleSwitchUI::SimpleSwitchUI (int argc, const std::string* argv) : SimpleValueModel (argc, argv, "value")
{
    setTypeName ("switchui");
    setDescription ("gui switch object");
    setCategories ("UI");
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
    setTypeName ("buttonui");
    setDescription ("gui toggle button object");
    setCategories ("UI");
    addInlet ("input", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_FLOAT);
}

void SimpleButtonUI::floatvalue (int, const float* in)
{
    float t = truncateValue (*in);

    // Truncated first, so 0.9 gives 0, while 7 gives 1 and -3 gives 0. The untouched input is what
    // gets compared below, so a 7 against a stored 1 still commits.
    if (t > 1.0f)
        t = 1.0f;

    if (t < 0.0f)
        t = 0.0f;

    commitValue (value, t, *in);
}
