#pragma once

#include <memory>

namespace kelvane
{

/** A copyable handle to a re-pointable shared object: every copy shares one
    outer pointer, so set() re-points all copies at once (the browser hands its
    alert manager to its panels this way and moves it later). */
template <typename T>
class SharedPointerHandle
{
public:
    SharedPointerHandle() : pointer (std::make_shared<std::shared_ptr<T>>()) {}
    explicit SharedPointerHandle (std::shared_ptr<T> object)
        : pointer (std::make_shared<std::shared_ptr<T>> (std::move (object)))
    {
    }

    /** Points every copy of this handle at the object. */
    void set (std::shared_ptr<T> object) { *pointer = std::move (object); }

    std::shared_ptr<T> getShared() const { return *pointer; }
    T* get() const noexcept { return pointer->get(); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

private:
    std::shared_ptr<std::shared_ptr<T>> pointer;
};

} // namespace kelvane
