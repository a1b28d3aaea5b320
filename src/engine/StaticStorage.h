#pragma once

#include <cstddef>
#include <new>

/** A table of N values in the library's own static storage, filled by the first call
    (thread-safe, as any function-local static) and never destroyed: the values are
    plain numbers, so exit has nothing to run for them. A host's audio thread may go
    on rendering while the process exits and runs the static destructors; a table
    held by a std::vector would be freed under it. It takes no heap either, so a
    plug-in's library that unloads leaves nothing behind.

    Each call site passes a lambda of its own, whose type gives it a table of its own:
        const float* sine() { return staticTable<float, 65536> ([] (float* t) { ... }); } */
template <typename T, size_t N, typename Fill>
const T* staticTable (Fill fill) noexcept
{
    // Cache-line aligned, as the heap's blocks were at least 16-byte aligned for
    // the vector loads that read them.
    alignas (64) static T values[N];
    [[maybe_unused]] static const bool filled = (fill (values), true);
    return values;
}

/** An object of type T built in static storage on first use and never destroyed,
    for what the audio side reads but cannot be a fixed table (a map that grows):
        static NeverDestroyed<std::map<int, Curve>> curves;
    What T holds on the heap stays reachable through it; a plug-in's library that
    unloads leaves that behind, so keep it small. */
template <typename T>
class NeverDestroyed
{
public:
    template <typename... Args>
    explicit NeverDestroyed (Args&&... args) : object (new (storage) T (static_cast<Args&&> (args)...))
    {
    }

    T& operator*() const noexcept { return *object; }
    T* operator->() const noexcept { return object; }

private:
    alignas (T) unsigned char storage[sizeof (T)];
    T* const object;
};
