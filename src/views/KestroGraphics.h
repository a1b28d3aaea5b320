#pragma once

#include "engine/SimpleViewHandle.h"

#include <string>

namespace juce { class Component; }

class SimpleObject;

/** Base of every view of a patch object. A view draws its model through a
    host component; every operation does nothing here, so a view that overrides
    nothing draws nothing and answers no input.

    The engine owns views through SimpleViewHandle; this header stays free of
    GUI headers all the same. */
class KestroGraphics : public SimpleViewHandle
{
public:
    explicit KestroGraphics (SimpleObject* model);
    ~KestroGraphics() override;

    // The drawing and mouse operations join these with the drawing layer.
    virtual void init() {}
    virtual void refreshAttributes() {}
    void toggleMidiLearn (bool) override {}
    void midiLearnSelect (bool) override {}

    juce::Component* getHost() const noexcept override { return host; }

    /** Shows or hides the host component, when there is one. Any thread: from
        another thread the change is posted to the message thread. */
    void setHostVisible (bool shouldBeVisible) override;

    /** Asks the host component to repaint (and re-read attributes) soon. Any thread. */
    void requestRefresh() override;

    /** The component hosting this view; owned by the view, null for a view without a face. */
    juce::Component* host = nullptr;
    SimpleObject* model = nullptr;
    std::string text;
};

/** The view every object gets by default: no face, no input. */
class KestroUIGenericView final : public KestroGraphics
{
public:
    using KestroGraphics::KestroGraphics;
    ~KestroUIGenericView() override = default;
};
