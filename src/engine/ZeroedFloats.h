#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

/** Floats from calloc: a large block arrives as fresh zero pages, which cost nothing
    until something writes them (a delay line, a ring, a recording). */
struct FreeFloats
{
    void operator() (void* p) const noexcept { std::free (p); }
};

using ZeroedFloats = std::unique_ptr<float[], FreeFloats>;
using ZeroedDoubles = std::unique_ptr<double[], FreeFloats>;

/** n zeroed floats; throws std::bad_alloc when there is no memory. */
inline ZeroedFloats makeZeroedFloats (size_t n)
{
    ZeroedFloats floats (static_cast<float*> (std::calloc (n, sizeof (float))));

    if (floats == nullptr)
        throw std::bad_alloc();

    return floats;
}

/** n zeroed doubles; throws std::bad_alloc when there is no memory. */
inline ZeroedDoubles makeZeroedDoubles (size_t n)
{
    ZeroedDoubles doubles (static_cast<double*> (std::calloc (n, sizeof (double))));

    if (doubles == nullptr)
        throw std::bad_alloc();

    return doubles;
}
