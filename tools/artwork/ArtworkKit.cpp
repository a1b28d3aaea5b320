/*
 * Gives the picture code its caption text, readable shades and stacked film strips. Captions are
 * drawn at once, and while a list is set in notedCaptions their measured boxes go there too.
 * legibleOn searches for a shade by testing each candidate with contrast, which rests on
 * luminance.
 */
#include "ArtworkKit.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>

namespace lumetra::artwork
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using Box = juce::Rectangle<float>;

juce::Typeface::Ptr typeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Font captionFont (float height)
{
    static auto face = typeface (BinaryData::OswaldSemiBold_ttf, BinaryData::OswaldSemiBold_ttfSize);
    return juce::Font (face).withHeight (height);
}

double luminance (Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        // Undoes the sRGB curve, as light adds up linearly: 255 gives 1.0, 128 about 0.216.
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}
} // namespace

juce::Font boldFont (float height)
{
    static auto face = typeface (BinaryData::OswaldBold_ttf, BinaryData::OswaldBold_ttfSize);
    return juce::Font (face).withHeight (height);
}

std::vector<Caption>* notedCaptions = nullptr;

void caption (Graphics& g, const juce::String& text, Box box, Colour colour, float height, juce::Justification where)
{
    g.setColour (colour);
    g.setFont (captionFont (height));
    g.drawText (text, box, where, false);

    if (notedCaptions != nullptr)
    {
        // drawText reports no positions, so the text is laid out again in the same font and box;
        // -1 takes in all its glyphs.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (captionFont (height), text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), where, 1, 1.0f);
        notedCaptions->push_back ({ text, glyphs.getBoundingBox (0, -1, true), colour });
    }
}

double contrast (Colour a, Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

Colour legibleOn (Colour colour, std::initializer_list<Colour> grounds)
{
    // The first ground alone sets the direction, so the list must not be empty. Near 0.18 black
    // and white contrast equally with a ground.
    const bool lightGround = luminance (*grounds.begin()) > 0.18;
    const Colour target = lightGround ? Colour (0xff000000) : Colour (0xffffffff);

    // Goes in 1% steps, so the first shade that passes is the closest to the original.
    for (int step = 0; step <= 100; ++step)
    {
        const auto shade = colour.interpolatedWith (target, (float) step / 100.0f);
        bool readable = true;

        for (auto ground : grounds)
            readable = readable && contrast (shade, ground) >= 4.5;

        if (readable)
            return shade;
    }

    return target;
}

Image strip (int width, int height, int frames, const std::function<void (Graphics&, Box, int)>& drawFrame)
{
    Image image (Image::ARGB, width, height * frames, true);
    Graphics g (image);

    for (int k = 0; k < frames; ++k)
    {
        // Restores the full clip after each frame; otherwise the next band would be cut to nothing
        // by the last.
        juce::Graphics::ScopedSaveState state (g);
        const juce::Rectangle<int> band (0, k * height, width, height);
        g.reduceClipRegion (band);
        drawFrame (g, band.toFloat(), k);
    }

    return image;
}
} // namespace lumetra::artwork
