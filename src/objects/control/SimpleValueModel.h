#pragma once

#include "objects/control/SimpleUIBaseClass.h"

#include <atomic>
#include <string>

/** Base of the models that hold one number: the value, its getter, the bang that
    emits it and the refresh that writes it to its attribute and repaints the
    view. A model whose bang or refresh does more overrides that one.

    Threads as for every model: the value is written on the message thread and by
    pushes from other threads, and read by queued emissions on the audio thread. */
class SimpleValueModel : public SimpleUIBaseClass
{
public:
    /** Emits the value (see emitValue). */
    void bang (int inlet) override;

    /** Writes the value to its attribute and repaints the view. Message thread. */
    void handleAsyncUpdate() override;

    float getValue() const noexcept { return value.load(); }

protected:
    /** The value starts as the number in valueAttribute ("number" or "value"),
        which must outlive the model (a literal); "realtime" (default 0) sets
        whether the message thread's emissions go through the audio thread. */
    SimpleValueModel (int argc, const std::string* argv, const char* valueAttribute);

    std::atomic<float> value { 0.0f };

private:
    const char* const valueAttribute;
};
