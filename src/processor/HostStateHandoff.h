#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

/** Carries a state that a host set off the message thread over to the message
    thread, which restores it. Until that restore has finished, the waiting state
    counts as the processor's current one, so a host that reads the state back at
    once, on any thread, gets what it set.

    Any thread but the audio thread: the lock is held only while bytes are copied. */
class HostStateHandoff final
{
public:
    HostStateHandoff() = default;

    /** Keeps a copy of the state as the one waiting for the message thread; a state
        still waiting is replaced. Returns its number, for finished(). */
    std::uint64_t offer (const juce::MemoryBlock& state);

    /** Drops the waiting state: the message thread restores a newer one itself. */
    void withdraw();

    /** The waiting state and its number; nothing when none waits. */
    std::optional<std::pair<juce::MemoryBlock, std::uint64_t>> waiting() const;

    /** The state of that number has been restored. A state offered since stays waiting. */
    void finished (std::uint64_t number);

    /** Copies the waiting state into destination; false, leaving it alone, when none waits. */
    bool copyWaitingTo (juce::MemoryBlock& destination) const;

private:
    mutable std::mutex lock;
    juce::MemoryBlock state;
    std::uint64_t number = 0; // of the last state offered
    bool isWaiting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostStateHandoff)
};
