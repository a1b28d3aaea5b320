// The reverb's combs four at a time in SSE2 lanes, for processors without the wide
// bank: the read positions and the modulation of four combs move in one loop (their
// chains run side by side), and a block's reads, which lie behind everything the
// block writes, are worked out from those positions afterwards, two samples to a
// register. Every step is process's in its order and precision (contraction off),
// so each comb's bits are its own loop's.
#include "objects/signal/reverbCombSteps.h"

#include "engine/NumericHelpers.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)

namespace
{
using namespace reverb_comb_steps;
constexpr int groupLanes = rvb_comb::groupSize;
} // namespace

template <bool record>
void rvb_comb::movePositions (rvb_comb* const* group, const BlockSetup* setups, int count, int n, int* taps,
                              double* fractions) noexcept
{
    // Lanes past count hold still: no increment, no depth, no bounds.
    alignas (16) float phase[groupLanes] = {}, inc[groupLanes] = {};
    alignas (16) double d[groupLanes] = {}, ahead[groupLanes] = {}, down[groupLanes] = {}, pos[groupLanes] = {},
                        disp[groupLanes] = {};
    const float* table[groupLanes];

    for (int c = 0; c < groupLanes; ++c)
    {
        const rvb_comb& comb = *group[std::min (c, count - 1)];
        table[c] = comb.sine;

        if (c < count)
        {
            d[c] = setups[c].depth;
            ahead[c] = setups[c].ahead;
            down[c] = -setups[c].behind;
            inc[c] = comb.modIncrement;
            phase[c] = comb.modPhase;
            pos[c] = comb.readPosition;
            disp[c] = comb.displacement;
        }
    }

    const __m128 incs = _mm_load_ps (inc);
    const __m128 zero = _mm_setzero_ps(), oneF = _mm_set1_ps (1.0f), tableLength = _mm_set1_ps (65536.0f);
    const __m128d size = _mm_set1_pd ((double) bufferSize), one = _mm_set1_pd (1.0);
    const __m128d dLow = _mm_load_pd (d), dHigh = _mm_load_pd (d + 2);
    const __m128d upLow = _mm_load_pd (ahead), upHigh = _mm_load_pd (ahead + 2);
    const __m128d downLow = _mm_load_pd (down), downHigh = _mm_load_pd (down + 2);
    __m128 ph = _mm_load_ps (phase);
    __m128d posLow = _mm_load_pd (pos), posHigh = _mm_load_pd (pos + 2);
    __m128d dispLow = _mm_load_pd (disp), dispHigh = _mm_load_pd (disp + 2);

    // process's floor of two read positions (see there), in the low two ints
    const auto floorOf = [one] (__m128d p) noexcept {
        const __m128d truncated = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (p));
        return _mm_cvttpd_epi32 (_mm_sub_pd (truncated, _mm_and_pd (_mm_cmpgt_pd (truncated, p), one)));
    };

    for (int j = 0; j < n; ++j)
    {
        if (_mm_movemask_pd (_mm_or_pd (_mm_cmpge_pd (posLow, size), _mm_cmpge_pd (posHigh, size))) != 0)
        {
            posLow = _mm_sub_pd (posLow, _mm_and_pd (_mm_cmpge_pd (posLow, size), size));
            posHigh = _mm_sub_pd (posHigh, _mm_and_pd (_mm_cmpge_pd (posHigh, size), size));
        }

        if constexpr (record)
        {
            // sample-major: comb c's sample j at 4 j + c
            const __m128i k = _mm_and_si128 (_mm_unpacklo_epi64 (floorOf (posLow), floorOf (posHigh)), _mm_set1_epi32 (mask));
            _mm_store_si128 ((__m128i*) (taps + groupLanes * j), k);
            _mm_store_pd (fractions + groupLanes * j, _mm_sub_pd (posLow, _mm_cvtepi32_pd (floorOf (posLow))));
            _mm_store_pd (fractions + groupLanes * j + 2, _mm_sub_pd (posHigh, _mm_cvtepi32_pd (floorOf (posHigh))));
        }

        // numeric::wrapCycle leaves a phase within [0, 1) as it is; a lane outside
        // takes it lane by lane.
        ph = _mm_add_ps (ph, incs);

        if (_mm_movemask_ps (_mm_and_ps (_mm_cmpge_ps (ph, zero), _mm_cmplt_ps (ph, oneF))) != 0xf)
        {
            _mm_store_ps (phase, ph);

            for (float& p : phase)
                p = numeric::wrapCycle (p);

            ph = _mm_load_ps (phase);
        }

        // sineOfCycles in every lane: the phase is in [0, 1), so x fits an int.
        const __m128 x = _mm_mul_ps (ph, tableLength);
        const __m128i index = _mm_cvttps_epi32 (x);
        const __m128 f = _mm_sub_ps (x, _mm_cvtepi32_ps (index));
        alignas (16) int i[groupLanes];
        _mm_store_si128 ((__m128i*) i, index);
        __m128 s0, s1;

        if (std::max ({ i[0], i[1], i[2], i[3] }) < mask)
        {
            // each lane's entries i and i + 1 side by side: (s0, s1) pairs, then apart
            const __m128 pairs01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (table[0] + i[0])),
                                                 (const __m64*) (table[1] + i[1]));
            const __m128 pairs23 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (table[2] + i[2])),
                                                 (const __m64*) (table[3] + i[3]));
            s0 = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
            s1 = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
        }
        else
        {
            s0 = _mm_setr_ps (table[0][i[0] & mask], table[1][i[1] & mask], table[2][i[2] & mask], table[3][i[3] & mask]);
            s1 = _mm_setr_ps (table[0][(i[0] + 1) & mask], table[1][(i[1] + 1) & mask], table[2][(i[2] + 1) & mask],
                              table[3][(i[3] + 1) & mask]);
        }

        const __m128 sine = _mm_add_ps (s0, _mm_mul_ps (f, _mm_sub_ps (s1, s0)));

        const __m128d mLow = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_mul_pd (dLow, _mm_cvtps_pd (sine))));
        const __m128d mHigh = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_mul_pd (dHigh, _mm_cvtps_pd (_mm_movehl_ps (sine, sine)))));
        moveTwo (posLow, dispLow, mLow, upLow, downLow);
        moveTwo (posHigh, dispHigh, mHigh, upHigh, downHigh);
    }

    _mm_store_ps (phase, ph);
    _mm_store_pd (pos, posLow);
    _mm_store_pd (pos + 2, posHigh);
    _mm_store_pd (disp, dispLow);
    _mm_store_pd (disp + 2, dispHigh);

    for (int c = 0; c < count; ++c)
    {
        group[c]->modPhase = phase[c];
        group[c]->readPosition = pos[c];
        group[c]->displacement = disp[c];
    }
}

void rvb_comb::skipSilenceGroup (rvb_comb* const* group, int count, int n) noexcept
{
    BlockSetup setups[groupLanes] {};

    for (int c = 0; c < count; ++c)
        setups[c] = group[c]->startBlock();

    movePositions<false> (group, setups, count, n, nullptr, nullptr);

    for (int c = 0; c < count; ++c)
    {
        group[c]->state = 0.0f;

        // process reduces the index before each write and counts it up after.
        if (n > 0)
            group[c]->writeIndex = (group[c]->writeIndex + n - 1) % bufferSize + 1;
    }
}

namespace
{
inline float lane (__m128 x, int c) noexcept
{
    alignas (16) float v[4];
    _mm_store_ps (v, x);
    return v[c];
}
} // namespace

void rvb_comb::processChunk (rvb_comb* const* group, const BlockSetup* setups, const float* const* in,
                             float* const* out, int count, int done, int n) noexcept
{
    // sample-major: comb c's sample j at 4 j + c
    alignas (16) int taps[groupLanes * chunkLength];
    alignas (16) double fractions[groupLanes * chunkLength];

    // the positions before the chunk, for a comb that takes its own loop
    double pos[groupLanes], disp[groupLanes];
    float phase[groupLanes];
    alignas (16) int w[groupLanes] = {};

    for (int c = 0; c < count; ++c)
    {
        pos[c] = group[c]->readPosition;
        disp[c] = group[c]->displacement;
        phase[c] = group[c]->modPhase;
        w[c] = (int) (group[c]->writeIndex >= bufferSize ? group[c]->writeIndex - bufferSize : group[c]->writeIndex);
    }

    movePositions<true> (group, setups, count, n, taps, fractions);

    // A comb's reads come before its writes where each read lies behind every
    // sample the chunk writes: the four taps at k - 1 .. k + 2 outside w .. w + n - 1,
    // that is (k - 1 - w) & mask within n .. bufferSize - 4.
    __m128i outside = _mm_setzero_si128();
    {
        const __m128i from = _mm_add_epi32 (_mm_load_si128 ((const __m128i*) w), _mm_set1_epi32 (1));
        const __m128i lowest = _mm_set1_epi32 (n), highest = _mm_set1_epi32 (bufferSize - 4);

        for (int j = 0; j < n; ++j)
        {
            const __m128i r = _mm_and_si128 (_mm_sub_epi32 (_mm_load_si128 ((const __m128i*) (taps + groupLanes * j)), from),
                                             _mm_set1_epi32 (mask));
            outside = _mm_or_si128 (outside, _mm_or_si128 (_mm_cmplt_epi32 (r, lowest), _mm_cmpgt_epi32 (r, highest)));
        }
    }
    const int misses = _mm_movemask_ps (_mm_castsi128_ps (outside)) & ((1 << count) - 1);

    if (misses == 0)
    {
        // Lanes past count read the last comb's line where they stand still and write nothing.
        const float* line[groupLanes];
        const float* x[groupLanes];

        for (int c = 0; c < groupLanes; ++c)
        {
            line[c] = group[std::min (c, count - 1)]->line;
            x[c] = in[std::min (c, count - 1)] + done;
        }

        // state, feedback, damping's complement, damping, dry and mix, a comb per lane
        alignas (16) float v[6][groupLanes] = {};

        for (int c = 0; c < count; ++c)
        {
            const rvb_comb& comb = *group[c];
            v[0][c] = comb.state;
            v[1][c] = comb.feedback;
            v[2][c] = comb.dampingComplement;
            v[3][c] = comb.damping;
            v[4][c] = setups[c].dry;
            v[5][c] = setups[c].mix;
        }

        __m128 st = _mm_load_ps (v[0]);
        const __m128 fb = _mm_load_ps (v[1]), keep = _mm_load_ps (v[2]), damp = _mm_load_ps (v[3]);
        const __m128 dry = _mm_load_ps (v[4]), mix = _mm_load_ps (v[5]);
        alignas (16) float states[groupLanes * chunkLength], outputs[groupLanes * chunkLength];

        for (int j = 0; j < n; ++j)
        {
            const int* k = taps + groupLanes * j;
            const double* mu = fractions + groupLanes * j;
            const __m128 delayed = _mm_movelh_ps (readTwo (line[0], line[1], k[0], k[1], _mm_load_pd (mu)),
                                                  readTwo (line[2], line[3], k[2], k[3], _mm_load_pd (mu + 2)));
            const __m128 input = _mm_setr_ps (x[0][j], x[1][j], x[2][j], x[3][j]);
            st = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (input, _mm_mul_ps (fb, delayed)), keep), _mm_mul_ps (damp, st));
            _mm_store_ps (states + groupLanes * j, st);
            _mm_store_ps (outputs + groupLanes * j, _mm_add_ps (_mm_mul_ps (input, dry), _mm_mul_ps (delayed, mix)));
        }

        // each comb's writes into its line and its outputs
        for (int c = 0; c < count; ++c)
        {
            float* const to = group[c]->line;
            float* const o = out[c] + done;

            for (int j = 0, at = w[c]; j < n; ++j, at = (at + 1) & mask)
            {
                to[at] = states[groupLanes * j + c];
                o[j] = outputs[groupLanes * j + c];
            }
        }

        for (int c = 0; c < count; ++c)
        {
            rvb_comb& comb = *group[c];
            comb.state = lane (st, c);
            comb.writeIndex += n;

            if (comb.writeIndex > bufferSize)
                comb.writeIndex -= bufferSize;
        }

        return;
    }

    // Some comb's reads reach into the chunk's writes (a delay within a chunk of the
    // write): every comb of the group takes its own loop from where it was.
    for (int c = 0; c < count; ++c)
    {
        rvb_comb& comb = *group[c];
        comb.readPosition = pos[c];
        comb.displacement = disp[c];
        comb.modPhase = phase[c];
        comb.processWith (setups[c], in[c] + done, out[c] + done, n);
    }
}

void rvb_comb::processGroup (rvb_comb* const* group, const float* const* in, float* const* out, int count,
                             int n) noexcept
{
    BlockSetup setups[groupLanes] {};

    for (int c = 0; c < count; ++c)
        setups[c] = group[c]->startBlock();

    for (int done = 0; done < n; done += chunkLength)
        processChunk (group, setups, in, out, count, done, std::min (chunkLength, n - done));
}

template void rvb_comb::movePositions<false> (rvb_comb* const*, const BlockSetup*, int, int, int*, double*) noexcept;
template void rvb_comb::movePositions<true> (rvb_comb* const*, const BlockSetup*, int, int, int*, double*) noexcept;

#else

void rvb_comb::skipSilenceGroup (rvb_comb* const* group, int count, int n) noexcept
{
    for (int c = 0; c < count; ++c)
        group[c]->skipSilence (n);
}

void rvb_comb::processGroup (rvb_comb* const* group, const float* const* in, float* const* out, int count,
                             int n) noexcept
{
    for (int c = 0; c < count; ++c)
        group[c]->process (in[c], out[c], n);
}
#endif
