#include "views/KestroDrawingTypes.h"

#include <cstdlib>

const CFontDesc gSystemFont { "Lucida Grande", 12, 0 };

namespace
{
/** One pair of characters through strtoul, kept in 8 bits: a pair that starts
    with a non-digit gives 0, "-1" wraps to 255, as the attribute texts always have. */
uint8_t hexPair (const std::string& text, size_t start)
{
    const char pair[3] = { text[start], text[start + 1], 0 };
    return (uint8_t) std::strtoul (pair, nullptr, 16);
}
} // namespace

CColor MakeCColorFromHex (const std::string& text)
{
    if (text.size() < 6)
        return kBlackCColor;

    CColor c { hexPair (text, 0), hexPair (text, 2), hexPair (text, 4), 255 };

    if (text.size() >= 8)
        c.alpha = hexPair (text, 6);

    return c;
}
