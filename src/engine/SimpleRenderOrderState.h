#pragma once

#include "engine/SimpleObject.h"

#include <cstddef>
#include <new>

/*  State that batch renders read every pass, kept apart from the objects.

    A kept order renders thousands of small objects of a few classes each pass. Were
    each one's phase or factor inside the object, every render would touch a cache
    line of its own for a few bytes; held in slots taken side by side from shared
    chunks, the objects of one graph keep theirs in a few lines. */

namespace state_slots
{
/** A zeroed slot of size bytes (rounded up to a power of two, at most 64), aligned
    to that. Where objects are made: never on the audio thread. */
void* take (size_t size);

/** Returns a slot take gave, of the same size, for another object to take. Where
    objects are destroyed: never on the audio thread. */
void giveBack (void* slot, size_t size) noexcept;
} // namespace state_slots

/** One object's slot of State, held for the object's life; it never moves. */
template <typename State>
class SimpleStateSlot final
{
public:
    static_assert (sizeof (State) <= 64, "a slot holds at most one cache line");

    SimpleStateSlot() : state (new (state_slots::take (sizeof (State))) State()) {}

    ~SimpleStateSlot()
    {
        state->~State();
        state_slots::giveBack (state, sizeof (State));
    }

    SimpleStateSlot (const SimpleStateSlot&) = delete;
    SimpleStateSlot& operator= (const SimpleStateSlot&) = delete;

    State* get() const noexcept { return state; }
    State& operator*() const noexcept { return *state; }
    State* operator->() const noexcept { return state; }

private:
    State* const state;
};

/** An object whose batch render can take its state from slots: a planned pass hands
    it each member's slot beside its blocks, so the render need not reach into the
    objects at all. */
class SimpleSlotBatch
{
public:
    /** Renders count objects as their batchRender does, state k being entry k's
        batchSlot. Audio thread. */
    using Render = void (*) (const SimpleObject::SignalPorts* entries, void* const* states, int count, int n) noexcept;

    /** The render on slots, for every object whose batchRender is this class's. */
    virtual Render slotBatchRender() const noexcept = 0;

    /** This object's state, fixed for its life. */
    virtual void* batchSlot() const noexcept = 0;

    /** The most objects of this kind a planned pass puts in one batch: a render that
        takes many in one go asks for more; every batch's blocks live at once. */
    virtual int mostInBatch() const noexcept { return 8; }

protected:
    ~SimpleSlotBatch() = default;
};
