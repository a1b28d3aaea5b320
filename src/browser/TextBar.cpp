#include "browser/TextBar.h"

#include "browser/LookAndFeel.h"

namespace kelvane::zbr
{

TextBar::TextBar()
{
    setMultiLine (true, true);
    setIndents (10, 4);
    onEscapeKey = [this] { giveAwayKeyboardFocus(); };
    onReturnKey = [this] { giveAwayKeyboardFocus(); };
    onTextChange = [this] { handleTextChange(); };
    setCaretVisible (false);
}

TextBar::~TextBar()
{
    stopWatchingFocus();
}

void TextBar::lookAndFeelApplied()
{
    if (lookAndFeel != nullptr)
        setFont (lookAndFeel->getRegularFont());
    keepTextOffCount();
}

void TextBar::resized()
{
    keepTextOffCount();
    juce::TextEditor::resized();
}

void TextBar::keepTextOffCount()
{
    // JUCE's own border leaves a pixel at the bottom.
    const auto bottom = lookAndFeel != nullptr && showsCount()
                            ? lookAndFeel->getTextBarCountStripHeight (*this, getLocalBounds())
                            : 1;

    // setBorder lays the editor out again, which comes back here with nothing to change.
    auto border = getBorder();
    if (border.getBottom() != bottom)
    {
        border.setBottom (bottom);
        setBorder (border);
    }
}

void TextBar::paint (juce::Graphics& g)
{
    if (lookAndFeel != nullptr)
        lookAndFeel->fillTextBarBackground (g, *this, getLocalBounds(), textIsEmpty, placeholderText, maxLength);
}

void TextBar::focusGained (FocusChangeType cause)
{
    if (! holdsFocus)
        juce::Desktop::getInstance().addFocusChangeListener (this);

    holdsFocus = true;
    setCaretVisible (true);
    juce::TextEditor::focusGained (cause);
}

void TextBar::focusLost (FocusChangeType cause)
{
    stopWatchingFocus();
    juce::TextEditor::focusLost (cause);
    setCaretVisible (false);
}

void TextBar::stopWatchingFocus()
{
    if (! holdsFocus)
        return;

    holdsFocus = false;
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void TextBar::globalFocusChanged (juce::Component* focused)
{
    // Every other way the focus leaves the bar tells it first (focusLost).
    if (! holdsFocus || focused == this || hasKeyboardFocus (false))
        return;

    if (isShowing() && isEnabled())
        grabKeyboardFocus();
    else
        stopWatchingFocus();
}

void TextBar::addPopupMenuItems (juce::PopupMenu&, const juce::MouseEvent*) {}

void TextBar::performPopupMenuAction (int) {}

bool TextBar::keyPressed (const juce::KeyPress& key)
{
    const auto before = getText();
    const bool used = juce::TextEditor::keyPressed (key);
    editedByUser = editedByUser || getText() != before;
    return used;
}

void TextBar::insertTextAtCaret (const juce::String& text)
{
    juce::TextEditor::insertTextAtCaret (text);
    editedByUser = true;
}

void TextBar::handleTextChange()
{
    // Pasted text takes the bar's font too.
    applyFontToAllText (getFont());

    textIsEmpty = isEmpty();
    repaint();

    if (maxLength > 0 && getTotalNumChars() > maxLength)
    {
        // The shortened text comes back through this handler, which then calls the owner.
        setText (getText().substring (0, maxLength), true);
        return;
    }

    if (textChangedCallback)
        textChangedCallback();
}

} // namespace kelvane::zbr
