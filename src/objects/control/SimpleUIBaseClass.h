#pragma once

#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleLifeToken.h"
#include "engine/SimpleObject.h"

#include <atomic>
#include <memory>
#include <utility>

//==============================================================================
/** Base of the models behind on-screen controls. A model holds a value and its
    attributes; its view (built later by the drawing layer) draws them and feeds
    user input back into inlet 0 on the message thread.

    Threads: views, editor and preset loading call on the message thread; the
    patch calls on the audio thread; a bound parameter may push from any thread.
    Only the message thread touches bound parameters, attributes and the view:
    every other thread stores the value, posts one coalesced refresh and emits. */
class SimpleUIBaseClass : public SimpleObject
{
public:
    SimpleUIBaseClass (int argc, const std::string* argv);
    ~SimpleUIBaseClass() override;

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}

    /** "hide" and "show" set the hidden flag and refresh; anything else goes to
        the object base (attribute messages, numbers). Any thread. */
    void stringvalue (int inlet, const char* text) override;

    /** Brings the value attribute and the view up to date with the value.
        Always runs on the message thread. */
    virtual void handleAsyncUpdate() {}

    /** The refresh step: handleAsyncUpdate now on the message thread, otherwise
        on the next tick of the request timer (repeated requests before it runs
        coalesce into one call; no lock, no allocation). */
    void refresh();

    /** Asks the view's host component to repaint, when there is one. Any thread. */
    void requestViewRepaint();

    bool isHidden() const noexcept { return hidden.load(); }

    /** True when a and b count as different values: unequal, or either is NaN. */
    static bool valuesDiffer (float a, float b) noexcept;

    /** The float brought through its six-decimal text form ("%f", then read back),
        as std::to_string and atof would, but without allocating. */
    static float roundToSixDecimals (float x) noexcept;

    /** Truncates toward zero (NaN and out-of-range values as the message objects do). */
    static float truncateValue (float x) noexcept;

    /** Six-decimal text of a value, as the value attributes store it. */
    static std::string valueText (float x);

protected:
    /** The commit of a value: when compared differs from the stored value,
        store candidate and publish it; then bang(0) in every case. */
    void commitValue (std::atomic<float>& stored, float candidate, float compared);

    /** Publishes a stored change: on the message thread the listener parameter, then
        the parameter (which also tells the host) when it differs, then handleAsyncUpdate;
        on any other thread only the posted refresh. A parameter that is feeding this
        model is left alone. Re-reads the value at each use, since a parameter that
        clamps feeds its own value back and may change it. */
    void publishChange (const std::atomic<float>& stored);

    /** The value emission: outlet 0 gets the value, through the real-time queue
        (read when the audio thread runs it) when realtime is set and the call comes
        from the message thread, at once otherwise. */
    void emitValue (const std::atomic<float>& stored);

    /** Queues work for the start of the next audio block; skipped when this object
        no longer exists by then. Message thread. */
    template <typename Work>
    void queueForAudioThread (Work work)
    {
        queueEvent (life.guard (std::move (work)));
    }

    /** The refresh of the models whose views follow "hide"/"show": writes the value
        attribute and the hidden flag, shows or hides the view and repaints it.
        Message thread. */
    void refreshValueAndVisibility (float currentValue);

    /** Set by "hide", cleared by "show"; applied on the message thread by the models
        whose views follow it. */
    std::atomic<bool> hidden { false };

private:
    std::unique_ptr<SimpleAsyncRequest> updater;
    SimpleLife life;
};
