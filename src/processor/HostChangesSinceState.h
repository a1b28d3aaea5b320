#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

/** The host parameter values a host set since it last set a state. A restore
    takes a while and may wait for the message thread, and hosts keep delivering
    automation meanwhile: those values are newer than the state, so they are set
    again once it has been restored instead of being undone by it.

    note() takes no lock and allocates nothing (hosts deliver automation on the
    audio thread); clear() runs on the thread that sets the state, take() on the
    message thread. */
class HostChangesSinceState final
{
public:
    explicit HostChangesSinceState (int numParameters);

    /** A state has just been set: values noted before it are older and are forgotten. */
    void clear() noexcept;

    /** The host set the parameter of that index to a normalised value. Any thread;
        an index out of range is ignored. */
    void note (int index, float normalisedValue) noexcept;

    /** The last value noted for each parameter since the last clear or take, by
        ascending index; they are forgotten. */
    std::vector<std::pair<int, float>> take();

private:
    struct Slot
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> changed { false };
    };

    const int size;
    const std::unique_ptr<Slot[]> slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostChangesSinceState)
};
