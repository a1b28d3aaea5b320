/*
 * Computes the shared sine, triangle and FM sine tables on first request, writing them through
 * fill callbacks into storage obtained from staticTable. The FM set is one contiguous block plus a
 * static array of start pointers, so the fill loop and the pointer loop have to walk the block in
 * the same order and by the same sizes.
 */
#include "objects/signal/SharedTables.h"

#include "engine/NumericHelpers.h"
#include "engine/StaticStorage.h"

#include <cmath>

namespace shared_tables
{
namespace
{
using numeric::twoPi;

// The eight tables one after the other: 65536 + 32768 + ... + 512 entries.
constexpr size_t fmTotal (int k = 0) noexcept
{
    return k == numFmTables ? 0 : (size_t) fmTableSize (k) + fmTotal (k + 1);
}

struct FmTables
{
    const float* tables[numFmTables] {};
};
} // namespace

const float* sine()
{
    return staticTable<float, size> ([] (float* t)
    {
        for (int i = 0; i < size; ++i)
            t[i] = (float) std::sin (twoPi * (double) i / (double) size);
    });
}

const float* triangle()
{
    return staticTable<float, size> ([] (float* t)
    {
        for (int i = 0; i < size; ++i)
        {
            // The peaks fall in the middle branch: 16384 gives (32768 - 16384) / 16384 = 1, and
            // 49152 gives -1. After that the ramp climbs back, ending at -1/16384.
            if (i < 16384)
                t[i] = (float) i / 16384.0f;
            else if (i <= 49152)
                t[i] = (float) (32768 - i) / 16384.0f;
            else
                t[i] = -(float) (65536 - i) / 16384.0f;
        }
    });
}

const float* const* fmSine()
{
    const float* all = staticTable<float, fmTotal()> ([] (float* t)
    {
        for (int k = 0; k < numFmTables; ++k)
        {
            const int n = fmTableSize (k);

            for (int i = 0; i < n; ++i)
                t[i] = (float) std::sin (twoPi * i / (double) (n - 1));

            t += n;
        }
    });

    // Pointers into that block: trivially destroyed as well.
    static const FmTables fm = [all]
    {
        FmTables made;
        const float* next = all;

        for (int k = 0; k < numFmTables; ++k)
        {
            made.tables[k] = next;
            next += fmTableSize (k);
        }

        return made;
    }();

    return fm.tables;
}
} // namespace shared_tables
