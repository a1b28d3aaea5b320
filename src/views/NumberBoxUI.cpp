/*
 * Prints the model's number and edits it by drag, wheel or typed text. Drags and the wheel compute
 * a float and send it to the model, while a double click opens an editor whose text goes through
 * textFieldCallback. textEntryPending ties the text path together: mouseDown sets it, and either
 * outcome of closeEditor clears it. The editor's callbacks capture this view, so the destructor
 * detaches them before the editor goes away.
 */
#include "views/NumberBoxUI.h"

#include "engine/SimpleObject.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <cmath>
#include <string>

NumberBoxUI::NumberBoxUI (SimpleObject* object) : KestroUIViewBase (object)
{
    resetOnDoubleClick = false;
}

NumberBoxUI::~NumberBoxUI()
{
    if (editor != nullptr)
    {
        // Destroying an editor that holds the focus could fire a callback, which would then run
        // closeEditor on a view being torn down.
        editor->onReturnKey = nullptr;
        editor->onEscapeKey = nullptr;
        editor->onFocusLost = nullptr;
    }

    editor.reset();
}

void NumberBoxUI::init()
{
    KestroUIViewBase::init();
}

void NumberBoxUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
    // Repeated after the base refresh, so that double clicks stay reserved for the editor whatever
    // that refresh does.
    resetOnDoubleClick = false;

    if (model == nullptr)
        return;

    fontSize = (int) getFloatAttribute ("font_size");
    textInsetX = (int) getFloatAttribute ("text_inset_x");
    textInsetY = (int) getFloatAttribute ("text_inset_y");
    numberFont = { model->getAttribute ("font_name"), fontSize, numberFont.style };

    if (auto* g = graphics())
    {
        g->setFont (&numberFont, fontSize, -1);
        g->setFontColor (foreColour);
    }

    sensitivity = getFloatAttribute ("sensitivity");
    integer = getFloatAttribute ("integer") != 0.0f;
    textCentre = getFloatAttribute ("text_centre") != 0.0f;
}

std::string NumberBoxUI::formatValue (float value, bool asInteger)
{
    // The editor is filled through this method too, so it uses the display format: -2.7 gives "-2"
    // in integer mode and "-2.700000" otherwise.
    return asInteger ? std::to_string ((int) value) : std::to_string (value);
}

void NumberBoxUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr || model == nullptr)
        return;

    auto& g = *gp;
    const float v = getValue ("number", parameter);
    const CRect r = g.getRect();

    if (drawBackground != 0)
    {
        g.setFillColor (backColour);
        g.drawRect (r, kDrawFilled);
    }

    const std::string shown = formatValue (v, integer);
    CPoint at { (double) textInsetX, (double) textInsetY };

    // Centring applies in integer mode only; otherwise the insets stay in force. Text too large
    // for the view starts at 0 on that axis.
    if (integer && textCentre)
    {
        const CPoint s = g.getStringSize (shown.c_str());
        const CPoint view = g.getSize();
        at = { s.x < view.x ? (view.x - s.x) / 2.0 : 0.0, s.y < view.y ? (view.y - s.y) / 2.0 : 0.0 };
    }

    g.drawString (shown.c_str(), at, true);

    if (drawFrame != 0)
    {
        const double k = frameWidth / 2;
        g.setLineWidth (frameWidth);
        g.setFrameColor (frameColour);
        g.drawRect ({ r.x + k, r.y + k, r.width - 2.0 * k, r.height - 2.0 * k }, kDrawStroked);
    }

    if (parameter != nullptr)
    {
        const CPoint view = g.getSize();
        g.setFillColor (kRedCColor);
        g.drawEllipse ({ view.x - 4.0, view.y - 4.0, 3.0, 3.0 }, kDrawFilled);
    }
}

void NumberBoxUI::mouseDown (CPoint p, int numClicks)
{
    if (numClicks == 2 && ! textEntryPending)
    {
        textEntryPending = true;
        // Returns without touching the drag start or opening a host edit, since typing replaces
        // the drag.
        openEditor();
        return;
    }

    downPoint = p;
    startValue = getFloatAttribute ("number");

    if (auto* h = juceHost())
        h->beginEdit (parameter);
}

void NumberBoxUI::mouseDragged (CPoint p)
{
    lastPoint = p;

    // Stays 0 when a non-integer box has no surface to measure, so the drag then sends startValue
    // unchanged.
    float step = 0.0f;

    if (getFloatAttribute ("integer") != 0.0f)
        step = sensitivity;
    else if (auto* g = graphics())
        step = downPoint.x <= g->getSize().x / 2.0 ? 0.01f : 0.0001f;

    // Relative to the press, so going back to the starting height restores the starting number. In
    // integer mode a sensitivity of 0.2 needs 5 units per whole number.
    const float value = startValue + step * (float) (p.y - downPoint.y);

    // A "sensitivity" that is not a finite number gives nothing to send.
    if (model != nullptr && std::isfinite (value))
        model->floatvalue (0, &value);
}

void NumberBoxUI::mouseUp (CPoint p)
{
    lastPoint = p;

    if (auto* h = juceHost())
        h->endEdit (parameter);
}

bool NumberBoxUI::scrollWheel (CPoint deltas)
{
    if (model == nullptr || getFloatAttribute ("scrollable") == 0.0f)
        return false;

    // Only the non-integer step is scaled: a delta of 2 subtracts 2 in integer mode and 0.01
    // otherwise.
    const float step = getFloatAttribute ("integer") != 0.0f ? (float) deltas.y : (float) deltas.y * 0.005f;
    const float value = getFloatAttribute ("number") - step;
    model->floatvalue (0, &value);
    return true;
}

void NumberBoxUI::textFieldCallback (const char* typed)
{
    if (model != nullptr && typed != nullptr)
        model->stringvalue (0, typed);

    // Cleared even for null text, so the box does not stay locked in the pending state.
    textEntryPending = false;
}

void NumberBoxUI::openEditor()
{
    auto* h = juceHost();

    if (h == nullptr)
        return;

    // Assigning here deletes the hidden editor of the previous entry. That must not happen inside
    // that editor's own callbacks; this call comes from mouseDown.
    editor = std::make_unique<juce::TextEditor>();
    // The entry rectangle: the view moved by 1 unit and shrunk by 3 (y flipped for the component).
    editor->setBounds (1, 2, juce::jmax (0, h->getWidth() - 3), juce::jmax (0, h->getHeight() - 3));
    // Passing false sets the text without a change notification.
    editor->setText (formatValue (getFloatAttribute ("number"), integer), false);
    editor->selectAll();
    editor->onReturnKey = [this] { closeEditor (true); };
    editor->onEscapeKey = [this] { closeEditor (false); };
    editor->onFocusLost = [this] { closeEditor (false); };
    h->addAndMakeVisible (*editor);
    // Comes last because a component has to be showing before it can take the keyboard focus.
    editor->grabKeyboardFocus();
}

void NumberBoxUI::closeEditor (bool commit)
{
    // Hiding the editor can make it lose focus and re-enter here with commit false. The visibility
    // test stops that second call, so Return is not followed by a cancel.
    if (editor == nullptr || ! editor->isVisible())
        return;

    // Copied before hiding, so the text is in hand whatever the focus change sets off.
    const std::string typed = editor->getText().toStdString();
    editor->setVisible (false);

    if (commit)
        textFieldCallback (typed.c_str());
    else
        textEntryPending = false;
}
