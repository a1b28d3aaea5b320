#pragma once

#include "engine/KFParameter.h"
#include "views/KestroGraphics.h"
#include "views/KestroGraphicsInterface.h"

#include <atomic>
#include <memory>
#include <string>

class KestroGraphicsJUCEInterface;

/** Base of the usual views of UI objects. Writes the common attribute defaults
    into its object, creates its host, reads colours, frame, background, image,
    value range, visibility, mouse-ability and the parameter bindings from the
    object's attributes, draws the common background, image, frame, MIDI-learn
    overlay and parameter dot, and routes mouse events through its checks to a
    second set of hooks (mouseDown, mouseUp, ...) that subclasses override.

    Threads: message thread, except midiLearnSelect and requestRefresh, which
    any thread may call (learn selected is atomic). */
class KestroUIViewBase : public KestroGraphics
{
public:
    explicit KestroUIViewBase (SimpleObject* object);
    ~KestroUIViewBase() override;

    //==============================================================================
    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    /** Background, image and frame over r, as drawRect draws them, without the overlays. */
    void drawPlainFace (KestroGraphicsInterface& g, CRect r);
    void onMouseDown (CPoint p, int numClicks) override;
    void onMouseUp (CPoint p) override;
    void onMouseDragged (CPoint p) override;
    void onMouseEntered() override;
    void onMouseExited() override;
    void onMouseMoved (CPoint p) override;
    bool onScrollWheel (CPoint deltas) override;
    void onRightMouseDown (CPoint, int) override {}
    void toggleMidiLearn (bool on) override;
    /** Clears the learn selection whatever the argument, and repaints. Any thread. */
    void midiLearnSelect (bool) override;
    /** Whether the view is the learn target. Any thread. */
    bool isLearnSelected() const noexcept { return learnSelected.load(); }
    void setLearnSelected (bool on) noexcept { learnSelected.store (on); }

    //==============================================================================
    // The hooks subclasses override; the base ones do nothing.
    virtual void mouseDown (CPoint, int) {}
    virtual void mouseUp (CPoint) {}
    virtual void mouseDragged (CPoint) {}
    virtual void mouseEntered() {}
    virtual void mouseExited() {}
    virtual void mouseMoved (CPoint) {}
    virtual bool scrollWheel (CPoint) { return false; }
    /** Size from "size_width" and "size_height" (values up to 1 become 20 and are written back). */
    virtual void resetSize();

    //==============================================================================
    /** Dims the view and shows the MIDI controller number of each bound
        parameter (parameter, then listener) while learn mode is on. */
    void drawMidiLearn();

    /** The attribute's number brought into 0..1 by the view's range (0 for an
        empty range). Without parameter, a bound listener that differs first
        takes the attribute's number. */
    float getValueNormalised (const char* attribute, KFParameter* p);
    /** As getValueNormalised, without the normalising. */
    float getValue (const char* attribute, KFParameter* p);

    /** The drawing surface: the host's, unless drawing is set (tests draw on a recording fake). */
    KestroGraphicsInterface* graphics() const;
    KestroGraphicsJUCEInterface* juceHost() const;
    /** Held while a face change goes into the model when the view host's valueChanged
        follows: the parameter then leaves the host to valueChanged, so the host hears
        the change once. Holds nothing for a parameter the view host does not report. */
    KFParameter::HostAnnouncementHold holdHostAnnouncement (const KFParameter* p) const;

    //==============================================================================
    bool learnMode = false;
    float startValue = 0.0f;
    bool pressed = false;
    CPoint downPoint;
    CPoint lastPoint;
    CColor foreColour = kWhiteCColor;
    CColor backColour = kWhiteCColor;
    CColor frameColour = kWhiteCColor;
    int drawBackground = 0;
    int drawFrame = 0;
    int frameWidth = 0;
    std::string imageName;
    std::unique_ptr<CBitmap> bitmap;
    KFParameter* parameter = nullptr;
    KFParameter* listener = nullptr;
    bool resetOnDoubleClick = false;
    bool mouseable = true;
    CPoint size;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float range = 1.0f;
    CFontDesc font { "Arial", 11, 0 };

    /** When set, drawing and image loading go here instead of to the host's surface. */
    KestroGraphicsInterface* drawing = nullptr;

protected:
    // Atomic: set on the message thread by a press in learn mode; cleared there and by
    // midiLearnSelect, which may run on the audio thread; read when drawing.
    std::atomic<bool> learnSelected { false };

private:
    CFontDesc savedFont;

    KFParameter* rebind (KFParameter* current, const char* key, bool declared);
    void loadImage (const std::string& name);
    void forgetLearntController (KFParameter* target);
    void drawLearnOverlay (KFParameter* binding);
};
