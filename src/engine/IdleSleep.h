#pragma once

/** Whether objects may skip work whose result is already known: a reverb whose
    lines hold nothing but zeros, a display that nobody shows. The skipped work
    leaves every heard sample as it would have been; tests and benchmarks hold
    a ScopedAwake to render the same blocks the long way and compare. */
namespace lumetra::idleSleep
{
/** False while any ScopedAwake lives. Any thread; a plain atomic load. */
bool allowed() noexcept;

/** Keeps every object rendering all of its work while it lives. Any thread;
    nestable. */
class ScopedAwake
{
public:
    ScopedAwake() noexcept;
    ~ScopedAwake();

    ScopedAwake (const ScopedAwake&) = delete;
    ScopedAwake& operator= (const ScopedAwake&) = delete;
};
} // namespace lumetra::idleSleep
