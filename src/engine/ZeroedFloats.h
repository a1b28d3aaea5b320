#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

/** Floats from calloc: a large block arrives as fresh zero pages, which cost nothing
    until something writes them (a delay line, a ring, a recording). */
struct FreeFloats
{
    void operator() (float* p) const noexcept { std::free (p); }
};

using ZeroedFloats = std::unique_ptr<float[], FreeFloats>;

/** n zeroed floats; throws std::bad_alloc when there is no memory. */
inline ZeroedFloats makeZeroedFloats (size_t n)
{
    ZeroedFloats floats (static_cast<float*> (std::calloc (n, sizeof (float))));

    if (floats == nullptr)
        throw std::bad_alloc();

    return floats;
}
