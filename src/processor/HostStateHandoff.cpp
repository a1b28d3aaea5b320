/*
 * Holds one state under a mutex; an offer replaces the last and raises the number that finished
 * compares.
 */
#include "processor/HostStateHandoff.h"

std::uint64_t HostStateHandoff::offer (const juce::MemoryBlock& newState)
{
    const std::lock_guard<std::mutex> held (lock);
    state = newState;
    isWaiting = true;
    return ++number;
}

void HostStateHandoff::withdraw()
{
    const std::lock_guard<std::mutex> held (lock);
    isWaiting = false;
    state.reset();
}

std::optional<std::pair<juce::MemoryBlock, std::uint64_t>> HostStateHandoff::waiting() const
{
    const std::lock_guard<std::mutex> held (lock);

    if (! isWaiting)
        return std::nullopt;

    // Returned as a copy, so the restore runs without the lock.
    return std::make_pair (state, number);
}

void HostStateHandoff::finished (std::uint64_t restored)
{
    const std::lock_guard<std::mutex> held (lock);

    // If state 2 is offered while state 1 is being restored, finished (1) finds number at 2 and
    // leaves state 2 waiting.
    if (isWaiting && restored == number)
    {
        isWaiting = false;
        state.reset();
    }
}

bool HostStateHandoff::copyWaitingTo (juce::MemoryBlock& destination) const
{
    const std::lock_guard<std::mutex> held (lock);

    if (! isWaiting)
        return false;

    destination = state;
    return true;
}
