#pragma once

#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleViewHandle.h"
#include "views/KestroDrawingTypes.h"

#include <atomic>
#include <memory>
#include <string>

namespace juce { class Component; }

class SimpleObject;

/** Base of every view of a patch object. A view draws its model through a
    host component; every hook does nothing here, so a view that overrides
    nothing draws nothing and answers no input.

    The engine owns views through SimpleViewHandle. The host is held as a plain
    juce::Component so that this header stays free of GUI headers; views of the
    drawing layer reach the typed host (and its drawing surface) through
    KestroGraphicsJUCEInterface::of (view).

    Threads: the hooks run on the message thread; setHostVisible and
    requestRefresh may be called from any thread. */
class KestroGraphics : public SimpleViewHandle
{
public:
    explicit KestroGraphics (SimpleObject* model);
    ~KestroGraphics() override;

    //==============================================================================
    // Hooks the host component calls. Positions are in view coordinates.
    virtual void init() {}
    virtual void refreshAttributes() {}
    virtual void drawRect (CRect) {}
    virtual void onMouseDown (CPoint, int /*numClicks*/) {}
    virtual void onMouseUp (CPoint) {}
    virtual void onMouseDragged (CPoint) {}
    virtual void onMouseEntered() {}
    virtual void onMouseExited() {}
    virtual void onMouseMoved (CPoint) {}
    /** The wheel deltas (times 100); true when the view used them. */
    virtual bool onScrollWheel (CPoint) { return false; }
    virtual void onRightMouseDown (CPoint, int) {}
    void toggleMidiLearn (bool) override {}
    void midiLearnSelect (bool) override {}

    //==============================================================================
    juce::Component* getHost() const noexcept override { return host; }

    /** Resizes the host to size (truncated) and writes "size_width" and
        "size_height" as six-decimal texts, unless the host already has that
        size. Message thread. */
    void setSize (CPoint size);

    /** atof of the model's attribute; 0 when empty or without a model. */
    float getFloatAttribute (const char* name) const;

    /** Shows or hides the host component, when there is one. Any thread: on the
        message thread at once, otherwise on the next tick of the request timer,
        without locking or allocating. */
    void setHostVisible (bool shouldBeVisible) override;

    /** Asks the host component to repaint (the paint re-reads changed
        attributes). Any thread, as setHostVisible. */
    void requestRefresh() override;

    /** Set by setSize when it resizes the host; views that lay out by size clear it. */
    bool sizeChanged = false;

    /** The component hosting this view; owned by the view, null for a view without a face. */
    juce::Component* host = nullptr;
    SimpleObject* model = nullptr;
    std::string text;

private:
    std::atomic<bool> hostShouldBeVisible { true };
    // Released before the host in the destructor, so no request can reach a deleted host.
    std::unique_ptr<SimpleAsyncRequest> repaintRequest, visibilityRequest;
};

/** The view every object gets by default: no face, no input. */
class KestroUIGenericView final : public KestroGraphics
{
public:
    using KestroGraphics::KestroGraphics;
    ~KestroUIGenericView() override = default;
};
