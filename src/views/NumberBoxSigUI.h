#pragma once

#include "objects/signal/NumberBoxSig.h"
#include "views/KestroUIViewBase.h"

#include <atomic>
#include <cstdint>
#include <limits>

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

private:
    // Written by showValue on whichever thread the object shows it (its render, on
    // the audio thread); read when drawing on the message thread. Relaxed atomic.
    std::atomic<float> value { 0.0f };
};
