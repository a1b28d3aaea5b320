#pragma once

namespace juce { class Component; }

/** What the engine knows of an object's view: the few calls it and the objects
    make on it. The drawing layer's views (KestroGraphics) derive from it, so the
    engine owns views without depending on any view or GUI code. Every call does
    nothing here. */
class SimpleViewHandle
{
public:
    SimpleViewHandle() = default;
    virtual ~SimpleViewHandle() = default;

    SimpleViewHandle (const SimpleViewHandle&) = delete;
    SimpleViewHandle& operator= (const SimpleViewHandle&) = delete;

    /** The component hosting the view; null for a view without a face. Message thread. */
    virtual juce::Component* getHost() const noexcept { return nullptr; }

    /** Shows or hides the host component, when there is one. Any thread. */
    virtual void setHostVisible (bool) {}

    /** Asks the host component to repaint (and re-read attributes) soon. Any thread. */
    virtual void requestRefresh() {}

    /** Shows or hides the MIDI-learn overlay. Message thread. */
    virtual void toggleMidiLearn (bool) {}

    /** Marks the view as the MIDI-learn selection, or unmarks it. Message thread. */
    virtual void midiLearnSelect (bool) {}
};

/** The view every object gets by default: no face, no input. */
class SimpleGenericViewHandle final : public SimpleViewHandle
{
};
