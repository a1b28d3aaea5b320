#pragma once

/** The history of a second-order direct-form-I section: the last two inputs
    and outputs. Shared by the band-pass and the "moog~" low-pass; render copies
    it into a local for the block and stores it back. Audio thread only. */
struct TwoPoleHistory
{
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    /** y = g0·x + g1·x1 + g2·x2 + f1·y1 + f2·y2, summed in that order; the
        history then moves on by one sample. */
    float step (float x, float g0, float g1, float g2, float f1, float f2) noexcept
    {
        const float y = g0 * x + g1 * x1 + g2 * x2 + f1 * y1 + f2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};
