/*
 * Draws images through a small store of ready-scaled copies. Both drawImage overloads reduce their
 * arguments to a source area and a transform for draw, which either hands the work to JUCE or asks
 * renderingFor for a rendering and copies it. renderingFor looks in the cache's own list, then at
 * the process-wide offer, and renders only when both fail. prepare can make the same rendering on
 * another thread; it reaches a cache through adopt or through offer.
 */
#include "views/ScaledImageCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace
{
std::atomic<bool> cachingEnabled { true };

/** The software renderer keeps its transform in its current saved state, which
    JUCE does not hand out; a member pointer formed in a derived class reaches it. */
struct SoftwareRendererState final : juce::LowLevelGraphicsSoftwareRenderer
{
    // The pointer to member has the base class as its type, so it applies to a plain renderer
    // without a cast. The reference is to the state current at the call; draw asks again after
    // saveState.
    static juce::RenderingHelpers::SoftwareRendererSavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer) noexcept
    {
        auto stackMember = &SoftwareRendererState::stack;
        return *((renderer.*stackMember).operator->());
    }
};

bool sameLinearPart (const juce::AffineTransform& a, const juce::AffineTransform& b) noexcept
{
    return a.mat00 == b.mat00 && a.mat01 == b.mat01 && a.mat10 == b.mat10 && a.mat11 == b.mat11;
}

bool sameMapping (const juce::AffineTransform& a, const juce::AffineTransform& b) noexcept
{
    return sameLinearPart (a, b) && a.mat02 == b.mat02 && a.mat12 == b.mat12;
}

bool movesByWholePixels (const juce::AffineTransform& t) noexcept
{
    return t.isOnlyTranslation() && t.mat02 == std::floor (t.mat02) && t.mat12 == std::floor (t.mat12);
}

/** The mapping a rendering is kept under: the device transform less the whole-pixel
    part of its translation, which only moves the copy. */
juce::AffineTransform withoutWholePixels (const juce::AffineTransform& toDevice) noexcept
{
    // Floor, not truncation, keeps the rest between 0 and 1 on both sides of zero: 10.75 leaves
    // 0.75, and -2.25 less -3 leaves 0.75 too.
    return toDevice.translated (-std::floor (toDevice.mat02), -std::floor (toDevice.mat12));
}

/** The rendering offered to the first draw that matches it. */
struct Offer
{
    juce::Point<int> imageSize;
    juce::AffineTransform mapping;
    juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
    std::future<ScaledImageCache::Prepared> rendering;
};

// One offer for the process, shared by every cache. Its future is valid from offer until someone
// calls get, which empties it, so a rendering is taken at most once.
Offer& offered()
{
    static Offer offer;
    return offer;
}

/** Bands of rows of an ARGB image, each as wide as the pixels in it that are not
    entirely zero (premultiplied: not fully transparent). */
juce::RectangleList<int> nonBlankBands (const juce::Image& image)
{
    constexpr int bandHeight = 16;
    juce::RectangleList<int> bands;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int w = data.width, h = data.height;

    // Rows are read below as one 32-bit word per pixel; for another layout the whole image counts
    // as one band.
    if (data.pixelFormat != juce::Image::ARGB || data.pixelStride != (int) sizeof (juce::uint32))
    {
        bands.add (image.getBounds());
        return bands;
    }

    for (int top = 0; top < h; top += bandHeight)
    {
        const int bottom = std::min (h, top + bandHeight);
        // An empty extent to start with. A row is searched only outside what earlier rows found:
        // in a width of 100, a row filled from 40 to 60 leaves x 0 to 39 and 99 down to 61 to
        // search. A blank band keeps right at -1 and is not added.
        int left = w, right = -1;

        for (int y = top; y < bottom; ++y)
        {
            const auto* row = reinterpret_cast<const juce::uint32*> (data.getLinePointer (y));

            for (int x = 0; x < left; ++x)
                if (row[x] != 0)
                {
                    left = x;
                    break;
                }

            for (int x = w - 1; x > right; --x)
                if (row[x] != 0)
                {
                    right = x;
                    break;
                }
        }

        if (right >= left)
            bands.addWithoutMerging ({ left, top, right + 1 - left, bottom - top });
    }

    return bands;
}
} // namespace

void ScaledImageCache::setEnabled (bool shouldBeEnabled) noexcept { cachingEnabled.store (shouldBeEnabled); }
bool ScaledImageCache::isEnabled() noexcept { return cachingEnabled.load(); }

void ScaledImageCache::drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> destination,
                                  juce::Rectangle<int> source)
{
    // Tested before draw, so an image outside the clip costs no rendering.
    if (! image.isValid() || ! g.getInternalContext().clipRegionIntersects (destination))
        return;

    draw (g, image, source,
          juce::AffineTransform::scale ((float) destination.getWidth() / (float) source.getWidth(),
                                        (float) destination.getHeight() / (float) source.getHeight())
              .translated ((float) destination.getX(), (float) destination.getY()));
}

void ScaledImageCache::drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> destination,
                                  juce::RectanglePlacement placement)
{
    if (image.isValid())
        draw (g, image, image.getBounds(), placement.getTransformToFit (image.getBounds().toFloat(), destination));
}

void ScaledImageCache::draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source,
                             const juce::AffineTransform& toUser)
{
    auto& context = g.getInternalContext();
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);

    if (context.isClipEmpty())
        return;

    if (renderer == nullptr || ! isEnabled())
    {
        g.drawImageTransformed (image.getClippedImage (source), toUser);
        return;
    }

    auto& state = SoftwareRendererState::of (*renderer);
    const auto toDevice = state.transform.getTransformWith (toUser);

    if (movesByWholePixels (toDevice) || toDevice.isSingularity())
    {
        g.drawImageTransformed (image.getClippedImage (source), toUser);
        return;
    }

    // The whole-pixel part of the translation moves the rendering; the rest is resampled into it.
    const float wholeX = std::floor (toDevice.mat02), wholeY = std::floor (toDevice.mat12);
    const auto mapping = withoutWholePixels (toDevice);
    // The reference points into renderings and holds until the list changes; the drawing below
    // does not change it.
    const auto& rendering = renderingFor (image, source, mapping, state.interpolationQuality);

    if (! rendering.pixels.isValid() || rendering.nonBlank.isEmpty())
        return;

    // Copied in device pixels: the context's transform is set aside for this one draw.
    const juce::Point<int> at ((int) wholeX + rendering.origin.x, (int) wholeY + rendering.origin.y);
    context.saveState();
    // Clip and transform both belong to the saved state, so restoreState undoes this line and the
    // clipping below.
    SoftwareRendererState::of (*renderer).transform = juce::RenderingHelpers::TranslationOrTransform();

    // Mostly blank artwork (a reflection over the whole face) would otherwise be
    // blended pixel by pixel wherever anything beneath it is repainted.
    if (! rendering.nearlyAllNonBlank)
    {
        auto parts = rendering.nonBlank;
        parts.offsetAll (at);
        context.clipToRectangleList (parts);
    }

    if (! context.isClipEmpty())
        context.drawImage (rendering.pixels, juce::AffineTransform::translation ((float) at.x, (float) at.y));

    context.restoreState();
}

// Returns a kept rendering, a matching offer's, or a new one, which joins the list. The reference
// lasts until the next call that changes the list.
const ScaledImageCache::Rendering& ScaledImageCache::renderingFor (const juce::Image& image, juce::Rectangle<int> source,
                                                                   const juce::AffineTransform& mapping,
                                                                   juce::Graphics::ResamplingQuality quality)
{
    // Images compare by their shared pixel data, so a copied handle matches, while pixels changed
    // in place go unnoticed until clear. Holding drawnImage keeps that data alive, so a new image
    // cannot take its address.
    if (image != drawnImage)
    {
        renderings.clear();
        drawnImage = image;
    }

    for (const auto& r : renderings)
        if (r.source == source && r.quality == quality && sameMapping (r.mapping, mapping))
            return r;

    // A new scale makes the renderings of the old one useless.
    renderings.erase (std::remove_if (renderings.begin(), renderings.end(),
                                      [&mapping] (const Rendering& r) { return ! sameLinearPart (r.mapping, mapping); }),
                      renderings.end());

    auto& offer = offered();

    // getBounds starts at 0, 0, so its bottom right corner is the image size. Which image the
    // worker rendered is unknown until get returns, hence the second check below; on a mismatch
    // the offer is used up and the draw renders for itself.
    if (offer.rendering.valid() && source == image.getBounds() && offer.imageSize == source.getBottomRight()
        && offer.quality == quality && sameMapping (offer.mapping, mapping))
    {
        // Being made for this very draw, most likely: waiting costs less than resampling again.
        auto prepared = offer.rendering.get();

        if (prepared.isValid() && prepared.image == image && prepared.rendering.source == source
            && prepared.rendering.quality == quality && sameMapping (prepared.rendering.mapping, mapping))
        {
            renderings.push_back (std::move (prepared.rendering));
            return renderings.back();
        }
    }

    renderings.push_back (render (image, source, mapping, quality));
    return renderings.back();
}

// Uses no member of a cache, which lets prepare call it from another thread. When the source
// misses the image or the mapped area is empty, pixels stays invalid; draw then copies nothing.
ScaledImageCache::Rendering ScaledImageCache::render (const juce::Image& image, juce::Rectangle<int> source,
                                                      const juce::AffineTransform& mapping, juce::Graphics::ResamplingQuality quality)
{
    Rendering r { source, mapping, quality, {}, {}, {}, true };
    const auto clipped = image.getClippedImage (source);

    if (clipped.isValid())
    {
        // A width of 100 scaled by 0.5 and moved by 0.75 covers 0.75 to 50.75, so the area runs
        // from 0 to 51. Scaled by -0.5 it covers -49.25 to 0.75: the origin is -50.
        const auto area = clipped.getBounds().toFloat().transformedBy (mapping).getSmallestIntegerContainer();

        if (! area.isEmpty())
        {
            // Cleared to zero, which nonBlankBands takes as blank.
            r.pixels = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
            r.origin = area.getPosition();
            {
                juce::Graphics pixels (r.pixels);
                pixels.setImageResamplingQuality (quality);
                pixels.drawImageTransformed (clipped, mapping.translated ((float) -area.getX(), (float) -area.getY()));
            }

            r.nonBlank = nonBlankBands (r.pixels);
            std::int64_t nonBlankArea = 0;
            for (const auto& band : r.nonBlank)
                nonBlankArea += (std::int64_t) band.getWidth() * band.getHeight();
            // True from nine tenths up, where clipping to the bands would save little: 900 of 1000
            // pixels gives 9000 >= 9000. The 64-bit sums keep the factor 10 from overflowing on a
            // big image.
            r.nearlyAllNonBlank = nonBlankArea * 10 >= (std::int64_t) area.getWidth() * area.getHeight() * 9;
        }
    }

    return r;
}

ScaledImageCache::Prepared ScaledImageCache::prepare (const juce::Image& image, const juce::AffineTransform& toDevice,
                                                      juce::Graphics::ResamplingQuality quality)
{
    Prepared prepared;

    // What draw would copy; it draws anything else directly, and keeps nothing.
    if (! image.isValid() || movesByWholePixels (toDevice) || toDevice.isSingularity())
        return prepared;

    prepared.rendering = render (image, image.getBounds(), withoutWholePixels (toDevice), quality);
    prepared.image = image;
    return prepared;
}

void ScaledImageCache::offer (juce::Point<int> imageSize, const juce::AffineTransform& toDevice,
                              juce::Graphics::ResamplingQuality quality, std::future<Prepared> rendering)
{
    auto& offer = offered();
    offer.imageSize = imageSize;
    offer.mapping = withoutWholePixels (toDevice);
    offer.quality = quality;
    // Lets go of an offer no draw took; a future from std::async makes this assignment wait for
    // its task.
    offer.rendering = std::move (rendering);
}

bool ScaledImageCache::isOffered()
{
    return offered().rendering.valid();
}

void ScaledImageCache::withdrawOffer()
{
    if (auto& offer = offered(); offer.rendering.valid())
        offer.rendering.get();
}

void ScaledImageCache::adopt (Prepared prepared)
{
    if (! prepared.isValid())
        return;

    if (prepared.image != drawnImage)
    {
        renderings.clear();
        drawnImage = prepared.image;
    }

    const auto& r = prepared.rendering;
    // Drops the other scales as renderingFor does, and also an equal rendering, so that no draw
    // could match two.
    renderings.erase (std::remove_if (renderings.begin(), renderings.end(),
                                      [&r] (const Rendering& kept)
                                      {
                                          return ! sameLinearPart (kept.mapping, r.mapping)
                                                 || (kept.source == r.source && kept.quality == r.quality && sameMapping (kept.mapping, r.mapping));
                                      }),
                      renderings.end());
    // r refers to what is moved here, so nothing may use it afterwards.
    renderings.push_back (std::move (prepared.rendering));
}
