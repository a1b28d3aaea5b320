#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::gui
{

class GlobalLookAndFeel;

/** The base of every in-window alert: a title and a message drawn by the
    look-and-feel the alert manager gives it when it shows it. Message thread. */
class AlertComponentBase : public juce::Component
{
public:
    AlertComponentBase (juce::String alertTitle, juce::String alertMessage);
    ~AlertComponentBase() override;

    void paint (juce::Graphics&) override;

    GlobalLookAndFeel* lookAndFeel = nullptr;
    juce::String title;
    juce::String message;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertComponentBase)
};

/** A row of buttons under the title and message. A click calls the callback
    with the alert and the button (whose name is its text), then hides the
    alert; the manager deletes it on the next turn of the message loop, so the
    callback may still use the alert, and hiding it itself is harmless. */
class AlertWithButtons : public AlertComponentBase
{
public:
    using Callback = std::function<void (AlertWithButtons*, juce::TextButton*)>;

    AlertWithButtons (juce::String alertTitle, juce::String alertMessage, Callback onButton,
                      juce::StringArray texts);

    void resized() override;

    juce::OwnedArray<juce::TextButton> buttons;
    juce::StringArray buttonTexts;
    Callback callback;
};

/** Buttons and a one-line text field; a button callback casts the alert to
    this class and reads textEditor. */
class AlertWithTextbox : public AlertWithButtons
{
public:
    AlertWithTextbox (juce::String alertTitle, juce::String alertMessage, Callback onButton, juce::StringArray texts);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextEditor textEditor;
};

/** A progress bar under the title, showing a value the derived class owns. */
class AlertWithProgressBar : public AlertComponentBase
{
public:
    AlertWithProgressBar (juce::String alertTitle, double& progressToShow);

    void resized() override;

    juce::ProgressBar progressBar;
};

} // namespace kelvane::gui
