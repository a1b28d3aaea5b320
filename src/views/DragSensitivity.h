#pragma once

#include <cmath>

/** The fewest pixels of drag a control's whole range may take: every pixel then
    moves the value by at most a tenth of the range. */
constexpr float minDragSensitivity = 10.0f;

/** The pixels of drag a control's whole range takes, from its "sensitivity"
    attribute. A drag divides by it, so a sensitivity nearer zero than
    minDragSensitivity (zero itself included) is taken as that, keeping its sign;
    a value that is not a number falls back to the control's default. Any thread. */
inline float usableDragSensitivity (float sensitivity, float fallback) noexcept
{
    if (std::isnan (sensitivity))
        return fallback;

    if (std::abs (sensitivity) < minDragSensitivity)
        return sensitivity < 0.0f ? -minDragSensitivity : minDragSensitivity;

    return sensitivity;
}
