#pragma once

#include "engine/SimpleObject.h"
#include "views/KestroUIViewBase.h"

#include <atomic>
#include <cstdint>
#include <limits>

/** What "numberboxsig" updates while it has a view: the number it shows. The
    view implements it; the object names no view. */
class SignalNumberDisplay
{
public:
    virtual ~SignalNumberDisplay() = default;
    /** Any thread, the audio thread included: the number to show. */
    virtual void showValue (float v) noexcept = 0;
    /** Any thread: asks for a repaint soon. */
    virtual void requestRefresh() = 0;
};

/** "numberboxsig": passes a signal through and shows its first sample of each
    block, or, fed numbers, outputs the last one as a constant signal. */
class Kestro_numberboxsig final : public SimpleObject
{
public:
    Kestro_numberboxsig (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void setSampleRate (float rate) override;

    float getValue() const noexcept { return value.load(); }
    float getDisplayInterval() const noexcept { return displayInterval.load(); }

    /** Attaches the display render updates; published whole, so call once it is built. Message thread. */
    void setDisplay (SignalNumberDisplay* display) noexcept { viewLink.store (display, std::memory_order_release); }

private:
    std::atomic<float> value { 0.0f };
    std::atomic<SignalNumberDisplay*> viewLink { nullptr };
    std::atomic<float> displayInterval { 1.0f };
    int64_t renderedSamples = 0;
    float shownValue = std::numeric_limits<float>::quiet_NaN(); // audio thread: the value last sent to the view
};

/** The view of "numberboxsig": a blue marker and the value as text; drags and
    (when "scrollable") the wheel send a new value into the object. */
class Kestro_numberboxsigUI final : public KestroUIViewBase,
                                    public SignalNumberDisplay
{
public:
    explicit Kestro_numberboxsigUI (SimpleObject* object);

    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int clicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint p) override;
    bool scrollWheel (CPoint deltas) override;
    /** Typed text goes to inlet 0 as a text message; ends a pending edit. */
    void textFieldCallback (const char* typed);

    void showValue (float v) noexcept override { value.store (v, std::memory_order_relaxed); }
    void requestRefresh() override { KestroUIViewBase::requestRefresh(); }

    /** The text drawn for the current value. */
    std::string valueText() const;

    int insetX = 0, insetY = 0;
    int fontSize = 11;
    bool editPending = false;
    float sensitivity = 0.2f;
    bool integer = false;
    std::atomic<float> value { 0.0f };
};
