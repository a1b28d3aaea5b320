#pragma once

#include "browser/GUI_Base.h"

#include <functional>

namespace kelvane::zbr
{

/** The browser's text field: multi-line with word wrap, a hint while empty, an
    optional limit of characters and an owner callback after each change.
    Return and Escape end editing. A right click offers no menu. A bar the user
    focused keeps the focus when its window's own focus arrives late (see
    globalFocusChanged). Message thread. */
class TextBar : public GUI_Base, public juce::TextEditor, private juce::FocusChangeListener
{
public:
    TextBar();
    ~TextBar() override;

    // juce::Component has a private member of the same name.
    using GUI_Base::lookAndFeel;

    /** The editor takes the look-and-feel's regular font. */
    void lookAndFeelApplied() override;
    /** Keeps the text off the character count's strip (keepTextOffCount). */
    void resized() override;
    /** With a count drawn (a limit above 0, and not a search bar), the editor's
        text ends above the count, so a wrapped line scrolls instead of running
        over it; other bars keep the editor's own border. Call again after the
        font changes, as the count's height follows it. */
    void keepTextOffCount();
    /** Whether the background draws the count of characters. */
    virtual bool showsCount() const { return maxLength > 0; }
    /** The background comes from the look-and-feel; the text is the editor's. */
    void paint (juce::Graphics&) override;
    void addPopupMenuItems (juce::PopupMenu&, const juce::MouseEvent*) override;
    /** The caret exists only while the bar has the focus: an unfocused caret never
        shows, but its blink timer would wake the idle program for nothing. */
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void performPopupMenuAction (int) override;
    /** The editor's keys; a key that changed the text marks it editedByUser. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Typing that reaches the editor by another way than its keys marks it too. */
    void insertTextAtCaret (const juce::String& text) override;

    /** Called after a change that kept within maxLength. */
    std::function<void()> textChangedCallback;
    bool textIsEmpty = true;
    /** Owners store the hint with a blank in front of it. */
    juce::String placeholderText;
    /** 0: no limit. */
    int maxLength = 0;
    /** Set when the user changed the text (typing, deleting, pasting); only
        the owner clears it. Text set from code leaves it as it is. */
    bool editedByUser = false;

private:
    void handleTextChange();
    /** JUCE gives a window that receives the keyboard focus the component that last
        had it there, without telling the one that has it now. A plug-in's window,
        embedded in a host's, receives the focus only after the click into a bar has
        focused the bar, so the click's bar would lose it to the one before. Such a
        change comes with no focusLost here: the bar takes the focus back. */
    void globalFocusChanged (juce::Component* focused) override;
    void stopWatchingFocus();

    // Between focusGained and focusLost: the bar holds the focus and listens to the
    // desktop's focus changes.
    bool holdsFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextBar)
};

} // namespace kelvane::zbr
