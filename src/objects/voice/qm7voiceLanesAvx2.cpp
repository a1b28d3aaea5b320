// The voice lanes in AVX2 registers: eight floats to one, eight doubles to two.
#include "objects/voice/qm7voiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
    #include <immintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC push_options
    #pragma GCC target("avx2")

namespace
{
    #include "objects/voice/qm7voiceLaneBody.h"
} // namespace

void qm7lanes::renderAvx2 (const Block* blocks, int count, int n) noexcept
{
    renderLanes (blocks, count, n);
}

void qm7lanes::exp2ToFloatAvx2 (const double* x, float* out) noexcept
{
    exp2Lanes (x, out);
}
    #pragma GCC pop_options
#else
void qm7lanes::renderAvx2 (const Block*, int, int) noexcept {}
void qm7lanes::exp2ToFloatAvx2 (const double*, float*) noexcept {}
#endif
