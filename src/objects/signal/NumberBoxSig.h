#pragma once

#include "engine/SimpleObject.h"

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
