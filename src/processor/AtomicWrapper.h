#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace kelvane
{

/** A value behind a std::atomic that copies and converts like the value itself,
    so a juce::CachedValue over it can be read on the audio thread without a lock
    while the message thread updates it. */
template <typename T>
class AtomicWrapper
{
public:
    AtomicWrapper() = default;
    AtomicWrapper (const T& v) noexcept : value (v) {}
    AtomicWrapper (const AtomicWrapper& other) noexcept : value (other.value.load()) {}

    AtomicWrapper& operator= (const AtomicWrapper& other) noexcept
    {
        value.store (other.value.load());
        return *this;
    }

    bool operator== (const AtomicWrapper& other) const noexcept { return value.load() == other.value.load(); }
    bool operator!= (const AtomicWrapper& other) const noexcept { return ! operator== (other); }

    operator T() const noexcept { return value.load(); }
    T get() const noexcept { return value.load(); }

private:
    std::atomic<T> value { T() };
};

} // namespace kelvane

namespace juce
{
template <typename T>
struct VariantConverter<kelvane::AtomicWrapper<T>>
{
    static kelvane::AtomicWrapper<T> fromVar (const var& v) { return kelvane::AtomicWrapper<T> (VariantConverter<T>::fromVar (v)); }
    static var toVar (const kelvane::AtomicWrapper<T>& w) { return VariantConverter<T>::toVar (w.get()); }
};
} // namespace juce
