#include "objects/signal/SharedTables.h"

#include "engine/NumericHelpers.h"

#include <cmath>
#include <vector>

namespace shared_tables
{
namespace
{
using numeric::twoPi;

struct FmTables
{
    std::vector<float> storage[numFmTables];
    const float* tables[numFmTables] {};

    FmTables()
    {
        for (int k = 0; k < numFmTables; ++k)
        {
            const int n = fmTableSize (k);
            auto& t = storage[k];
            t.resize ((size_t) n);

            for (int i = 0; i < n; ++i)
                t[(size_t) i] = (float) std::sin (twoPi * i / (double) (n - 1));

            tables[k] = t.data();
        }
    }
};
} // namespace

const float* sine()
{
    static const std::vector<float> table = []
    {
        std::vector<float> t ((size_t) size);

        for (int i = 0; i < size; ++i)
            t[(size_t) i] = (float) std::sin (twoPi * (double) i / (double) size);

        return t;
    }();

    return table.data();
}

const float* sineQuarter()
{
    static const std::vector<float> table = []
    {
        const float* full = sine();
        std::vector<float> t (full, full + size / 4 + 1);
        t.push_back (-full[size / 2]);
        return t;
    }();

    return table.data();
}

const float* triangle()
{
    static const std::vector<float> table = []
    {
        std::vector<float> t ((size_t) size);

        for (int i = 0; i < size; ++i)
        {
            if (i < 16384)
                t[(size_t) i] = (float) i / 16384.0f;
            else if (i <= 49152)
                t[(size_t) i] = (float) (32768 - i) / 16384.0f;
            else
                t[(size_t) i] = -(float) (65536 - i) / 16384.0f;
        }

        return t;
    }();

    return table.data();
}

const float* const* fmSine()
{
    static const FmTables fm;
    return fm.tables;
}
} // namespace shared_tables
