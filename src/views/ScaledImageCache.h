#pragma once

#include <juce_graphics/juce_graphics.h>

#include <future>
#include <vector>

/** Draws an image mapped onto an area of a graphics context, resampling each
    mapping once instead of at every paint.

    On JUCE's software renderer (every window and snapshot on this platform),
    when the context's transform together with the mapping scales the image,
    the first draw renders the mapped image, with JUCE's own resampling, into
    an image of device pixels; that and every later draw of the same mapping
    copy it unscaled into the context. The copy lands on the same pixels JUCE's
    direct drawing would write, with the same values apart from rounding in the
    last bit at the edges of the clip. On any other context, and for mappings
    that only move the image by whole pixels, it is JUCE's direct drawing.

    A cache serves one image at a time: it keeps a rendering per source area and
    mapping (so a film strip's frames are each resampled once), and forgets
    those of an earlier scale when the scale changes. Message thread. */
class ScaledImageCache
{
public:
    ScaledImageCache() = default;

    /** As juce::Graphics::drawImage (image, dx, dy, dw, dh, sx, sy, sw, sh). */
    void drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> destination, juce::Rectangle<int> source);

    /** As juce::Graphics::drawImage (image, destination, placement), the whole image. */
    void drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> destination, juce::RectanglePlacement placement);

    /** A rendering made ahead of the draw that wants it, on any thread; see prepare. */
    class Prepared;

    /** Renders, on the calling thread (any thread), what a draw of the whole image
        mapped by toDevice (image pixels to device pixels, the context's transform
        included) would render, so that a big image's resampling can run on a
        worker before the first paint. The rendering goes to a cache with adopt. */
    static Prepared prepare (const juce::Image& image, const juce::AffineTransform& toDevice,
                             juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality);

    /** Keeps a prepared rendering, as if a draw had made it: a later draw of the
        same image, area and mapping copies it instead of resampling. Replaces the
        renderings of another image, as a draw does. Message thread. */
    void adopt (Prepared prepared);

    /** Offers a rendering a worker prepares (see prepare) to the first draw, by any
        cache, of a whole image of imageSize mapped by toDevice with quality (the
        whole-pixel part of the translation aside): that draw waits for it and keeps
        it when it is of the very image drawn, and resamples as usual when not. For
        artwork whose first draw can be foreseen before the component that draws it
        exists. One offer at a time: a new one replaces one that no draw took.
        Message thread. */
    static void offer (juce::Point<int> imageSize, const juce::AffineTransform& toDevice,
                       juce::Graphics::ResamplingQuality quality, std::future<Prepared> rendering);

    /** Whether an offer still waits for its draw. Message thread. */
    static bool isOffered();

    /** Drops the offer no draw took, waiting for its worker. Message thread. */
    static void withdrawOffer();

    /** Drops every rendering. A draw of another image than the last does it too. */
    void clear() noexcept
    {
        renderings.clear();
        drawnImage = {};
    }

    /** The number of renderings kept. */
    int size() const noexcept { return (int) renderings.size(); }

    /** Off, every cache draws directly with JUCE (how the drawing is compared
        with the cached one). On by default. Process-wide; message thread. */
    static void setEnabled (bool shouldBeEnabled) noexcept;
    static bool isEnabled() noexcept;

private:
    struct Rendering
    {
        juce::Rectangle<int> source;
        /** Source area to device pixels, less the whole-pixel part of the translation. */
        juce::AffineTransform mapping;
        juce::Graphics::ResamplingQuality quality;
        juce::Image pixels;
        /** Where pixels lies relative to the whole-pixel part of the translation. */
        juce::Point<int> origin;
        /** The parts of pixels that hold anything (in pixels' own coordinates), and
            whether they are nearly all of it. A copy leaves the rest out: blank
            pixels blend into nothing. */
        juce::RectangleList<int> nonBlank;
        bool nearlyAllNonBlank = true;
    };

    static Rendering render (const juce::Image& image, juce::Rectangle<int> source, const juce::AffineTransform& mapping,
                             juce::Graphics::ResamplingQuality quality);
    void draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source, const juce::AffineTransform& toUser);
    const Rendering& renderingFor (const juce::Image& image, juce::Rectangle<int> source, const juce::AffineTransform& mapping,
                                   juce::Graphics::ResamplingQuality quality);

    std::vector<Rendering> renderings;
    /** The image the renderings are of. */
    juce::Image drawnImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledImageCache)
};

class ScaledImageCache::Prepared
{
public:
    Prepared() = default;

    /** Whether it holds a rendering a draw can use. */
    bool isValid() const noexcept { return image.isValid() && rendering.pixels.isValid(); }

private:
    friend class ScaledImageCache;
    juce::Image image;
    Rendering rendering;
};
