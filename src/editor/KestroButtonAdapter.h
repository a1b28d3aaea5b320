#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SimpleObject;

/** Listens to the mouse on the view host of one patch button and calls a function
    when the button is pressed or released (the editor opens its settings list on
    release). Message thread. */
class KestroButtonAdapter final : public juce::MouseListener
{
public:
    /** Adds itself as a mouse listener of the model's view host, when it has one. */
    explicit KestroButtonAdapter (SimpleObject* model);
    /** Stops listening to the host, if the host still exists. */
    ~KestroButtonAdapter() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onMouseDown;
    std::function<void()> onMouseUp;
    SimpleObject* model = nullptr;

private:
    // Held apart from the model: a reload may delete the model and its view before the editor goes.
    juce::Component::SafePointer<juce::Component> host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroButtonAdapter)
};
