// The voice lanes in AVX-512 registers: eight doubles or eight floats to one.
#include "objects/voice/qm7voiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
    #include <immintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC push_options
    #pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw,prefer-vector-width=512")

namespace
{
    #include "objects/voice/qm7voiceLaneBody.h"
    #include "objects/voice/qm7voiceAloneBody.h"
} // namespace

void qm7lanes::renderAvx512 (const Block* blocks, int count, int n) noexcept
{
    renderLanes (blocks, count, n);
}

void qm7lanes::renderAloneAvx512 (const Alone& chunk) noexcept
{
    renderAlone (chunk);
}

void qm7lanes::exp2ToFloatAvx512 (const double* x, float* out) noexcept
{
    exp2Lanes (x, out);
}
    #pragma GCC pop_options
#else
void qm7lanes::renderAvx512 (const Block*, int, int) noexcept {}
void qm7lanes::renderAloneAvx512 (const Alone&) noexcept {}
void qm7lanes::exp2ToFloatAvx512 (const double*, float*) noexcept {}
#endif
