#include "guikit/EmbeddedResources.h"
#include "views/EmbeddedImageStore.h"
#include "views/ScaledImageCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
const juce::Colour background (0xff203040);

/** The largest difference of one channel between two images of one size, and how many pixels differ. */
struct Difference
{
    int largest = 0;
    int pixels = 0;
    juce::Point<int> where; // of the largest
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int largest = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                            std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            if (largest > d.largest)
            {
                d.largest = largest;
                d.where = { x, y };
            }

            d.pixels += largest > 0 ? 1 : 0;
        }

    return d;
}

struct Case
{
    const char* name;
    const char* image;
    juce::AffineTransform context;
    juce::Rectangle<int> destination, source;
    float opacity;
    juce::Rectangle<int> clip;
};

/** Draws as a view does: the context already scaled and moved, the mapping given in its user space. */
juce::Image draw (const Case& c, ScaledImageCache* cache)
{
    juce::Image target (juce::Image::ARGB, 160, 120, true);
    juce::Graphics g (target);
    g.fillAll (background);
    g.reduceClipRegion (c.clip);
    g.addTransform (c.context);
    g.setOpacity (c.opacity);
    const auto artwork = EmbeddedImageStore::get (c.image);

    if (cache != nullptr)
        cache->drawImage (g, artwork, c.destination, c.source);
    else
        g.drawImage (artwork, c.destination.getX(), c.destination.getY(), c.destination.getWidth(), c.destination.getHeight(),
                     c.source.getX(), c.source.getY(), c.source.getWidth(), c.source.getHeight());

    return target;
}

const juce::Rectangle<int> everywhere (0, 0, 160, 120);

const Case mappings[] = {
    Case { "a strip's frame, scaled down", "RatioOPR1-120x72.png", juce::AffineTransform::scale (0.4f).translated (8.0f, 4.0f),
           { 40, 30, 240, 144 }, { 0, 216, 120, 72 }, 1.0f, everywhere },
    Case { "the whole strip at a third of a pixel", "RatioOPR1-120x72.png",
           juce::AffineTransform::scale (0.37f).translated (0.33f, 0.71f), { 20, 10, 120, 250 }, { 0, 0, 120, 648 }, 1.0f, everywhere },
    Case { "scaled up", "PlusCrossButton-48x48.png", juce::AffineTransform::scale (1.5f).translated (3.5f, 2.25f),
           { 10, 10, 48, 48 }, { 0, 48, 48, 48 }, 1.0f, everywhere },
    Case { "half opaque", "SparkMacroDark-76x46.png", juce::AffineTransform::scale (0.55f).translated (1.2f, 0.4f),
           { 30, 20, 152, 92 }, { 0, 46, 76, 46 }, 0.5f, everywhere },
    Case { "cut by the clip", "RatioOPR2-120x72.png", juce::AffineTransform::scale (0.45f).translated (2.6f, 1.3f),
           { 20, 20, 240, 144 }, { 0, 72, 120, 72 }, 1.0f, { 30, 25, 50, 40 } },
    Case { "stretched", "LFOShape-72x72.png", juce::AffineTransform::scale (0.8f, 0.6f).translated (5.5f, 7.0f),
           { 12, 14, 144, 72 }, { 0, 144, 72, 72 }, 1.0f, everywhere }
};

class CachedDrawing : public ::testing::TestWithParam<Case>
{
};

// The cached copy lands where JUCE's own drawing does, with the same pixels but
// for a step or two in 255 where the resampler rounds differently (a region
// repainted directly varies as much, see below); drawn again it is the same copy.
TEST_P (CachedDrawing, MatchesJucesOwnDrawing)
{
    const auto& c = GetParam();
    ScaledImageCache cache;
    const auto direct = draw (c, nullptr);
    const auto first = draw (c, &cache);
    const auto again = draw (c, &cache);

    const auto d = compare (direct, first);
    EXPECT_LE (d.largest, 2) << c.name << " at " << d.where.toString() << ": " << direct.getPixelAt (d.where.x, d.where.y).toString()
                             << " drawn, " << first.getPixelAt (d.where.x, d.where.y).toString() << " copied";
    EXPECT_LE (d.pixels, 160 * 120 / 50) << c.name; // a few edge pixels at most
    EXPECT_EQ (compare (first, again).pixels, 0) << c.name;
    EXPECT_EQ (cache.size(), 1) << c.name;
    EXPECT_GT (compare (direct, draw ({ c.name, c.image, c.context, {}, c.source, c.opacity, c.clip }, nullptr)).pixels, 0)
        << c.name << ": the case draws nothing";
}

INSTANTIATE_TEST_SUITE_P (Mappings, CachedDrawing, ::testing::ValuesIn (mappings),
                          [] (const auto& param) { return "case" + std::to_string (param.index); });

// JUCE's resampler steps through each run of pixels the clip leaves, so its own
// drawing of one mapping already differs by a step or two in 255 between
// repaints of different regions: the cached copy's differences are of that size.
TEST (ScaledImageCache, JucesOwnDrawingVariesAsMuchWithTheRepaintedRegion)
{
    int largest = 0;

    for (auto c : { mappings[0], mappings[4] })
    {
        c.clip = everywhere;
        const auto whole = draw (c, nullptr);
        c.clip = { 81, 0, 79, 120 }; // a repaint starting inside the image
        const auto part = draw (c, nullptr);
        const auto d = compare (whole.getClippedImage (c.clip), part.getClippedImage (c.clip));
        largest = std::max (largest, d.largest);
    }

    EXPECT_GE (largest, 1);
    EXPECT_LE (largest, 2);
}

// Artwork that is blank but for a few marks (a reflection over the face) is
// copied only where it holds anything: every mark still lands as JUCE draws it,
// whether the repaint covers the whole target or a part of it.
TEST (ScaledImageCache, MostlyBlankArtworkKeepsEveryMark)
{
    juce::Image artwork (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (artwork);
        g.setColour (juce::Colours::white);
        for (const auto& dot : { juce::Point<int> (0, 0), { 399, 0 }, { 0, 299 }, { 399, 299 }, { 200, 150 }, { 37, 211 }, { 311, 17 } })
            g.fillRect (dot.x, dot.y, 1, 1);
        g.setColour (juce::Colours::orange.withAlpha (0.6f));
        g.drawLine (20.0f, 280.0f, 380.0f, 40.0f, 1.5f);
    }

    const juce::Rectangle<int> clips[] = { everywhere, { 70, 10, 60, 100 }, { 0, 90, 160, 30 } };

    for (const auto& clip : clips)
    {
        auto drawArtwork = [&] (ScaledImageCache* cache)
        {
            juce::Image target (juce::Image::ARGB, 160, 120, true);
            juce::Graphics g (target);
            g.fillAll (background);
            g.reduceClipRegion (clip);
            g.addTransform (juce::AffineTransform::scale (0.37f).translated (0.4f, 0.7f));
            if (cache != nullptr)
                cache->drawImage (g, artwork, { 0.0f, 0.0f, 400.0f, 300.0f }, juce::RectanglePlacement::fillDestination);
            else
                g.drawImage (artwork, { 0.0f, 0.0f, 400.0f, 300.0f }, juce::RectanglePlacement::fillDestination);
            return target;
        };

        ScaledImageCache cache;
        const auto direct = drawArtwork (nullptr);
        const auto copied = drawArtwork (&cache);
        ASSERT_EQ (cache.size(), 1);

        const auto d = compare (direct, copied);
        EXPECT_LE (d.largest, 2) << clip.toString() << " at " << d.where.toString();
        juce::Image bare (juce::Image::ARGB, 160, 120, true);
        juce::Graphics (bare).fillAll (background);
        EXPECT_GT (compare (direct, bare).pixels, 0) << clip.toString() << ": the case draws nothing";
    }
}

TEST (ScaledImageCache, KeepsOneRenderingPerFrameUntilTheScaleChanges)
{
    ScaledImageCache cache;
    Case c { "", "RatioOPR1-120x72.png", juce::AffineTransform::scale (0.4f), { 0, 0, 120, 72 }, { 0, 0, 120, 72 }, 1.0f, everywhere };

    for (int frame = 0; frame < 3; ++frame)
    {
        c.source = { 0, 72 * frame, 120, 72 };
        draw (c, &cache);
        draw (c, &cache);
    }

    EXPECT_EQ (cache.size(), 3);

    c.context = juce::AffineTransform::scale (0.5f);
    draw (c, &cache);
    EXPECT_EQ (cache.size(), 1); // the renderings of 0.4 are gone
}

TEST (ScaledImageCache, WholePixelMovesAndOtherContextsDrawDirectly)
{
    ScaledImageCache cache;
    draw ({ "", "PlusCrossButton-48x48.png", juce::AffineTransform::translation (3.0f, 4.0f), { 0, 0, 48, 96 }, { 0, 0, 48, 96 }, 1.0f,
            everywhere },
          &cache);
    EXPECT_EQ (cache.size(), 0);

    ScaledImageCache::setEnabled (false);
    draw ({ "", "PlusCrossButton-48x48.png", juce::AffineTransform::scale (0.4f), { 0, 0, 48, 96 }, { 0, 0, 48, 96 }, 1.0f, everywhere },
          &cache);
    ScaledImageCache::setEnabled (true);
    EXPECT_EQ (cache.size(), 0);
}

// A rendering made ahead on another thread is the one a draw would make: the
// draw that matches its mapping copies it as is, with exactly the pixels of a
// cache that resampled on the spot; a draw of any other mapping resamples anew.
TEST (ScaledImageCache, ARenderingPreparedOnAWorkerDrawsAsTheDrawsOwn)
{
    struct AheadCase
    {
        const char* name;
        const char* image;
        juce::AffineTransform context;
        juce::Rectangle<float> destination;
        juce::RectanglePlacement placement;
        juce::AffineTransform preparedContext; // what the worker was told the context would be
        int renderingsAfterTheDraw;            // 1 when the draw copied the prepared one
    };

    const auto scaleDown = juce::AffineTransform::scale (0.4f);
    const auto moved = juce::AffineTransform::translation (3.0f, 5.0f);
    const AheadCase cases[] = {
        { "the whole face, at whole pixels", "Reflection.png", moved, { 0.0f, 0.0f, 150.0f, 100.0f },
          juce::RectanglePlacement::fillDestination, moved, 1 },
        { "another size than the image's aspect", "Reflection.png", moved, { 0.0f, 0.0f, 157.0f, 96.0f },
          juce::RectanglePlacement::fillDestination, moved, 1 },
        { "scaled by the context, at a fraction of a pixel", "RatioOPR1-120x72.png", scaleDown.translated (0.3f, 0.6f),
          { 10.0f, 20.0f, 120.0f, 250.0f }, juce::RectanglePlacement::stretchToFit, scaleDown.translated (0.3f, 0.6f), 1 },
        { "told another fraction of a pixel", "RatioOPR1-120x72.png", scaleDown.translated (0.3f, 0.6f),
          { 10.0f, 20.0f, 120.0f, 250.0f }, juce::RectanglePlacement::stretchToFit, scaleDown.translated (0.5f, 0.6f), 2 },
        { "told another scale", "Reflection.png", moved, { 0.0f, 0.0f, 150.0f, 100.0f },
          juce::RectanglePlacement::fillDestination, moved.scaled (1.25f), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto artwork = EmbeddedImageStore::get (c.image);
        ASSERT_TRUE (artwork.isValid());

        auto drawArtwork = [&] (ScaledImageCache& cache)
        {
            juce::Image target (juce::Image::ARGB, 160, 120, true);
            juce::Graphics g (target);
            g.fillAll (background);
            g.addTransform (c.context);
            cache.drawImage (g, artwork, c.destination, c.placement);
            return target;
        };

        ScaledImageCache onTheSpot;
        const auto expected = drawArtwork (onTheSpot);
        ASSERT_EQ (onTheSpot.size(), 1);

        ScaledImageCache::Prepared prepared;
        std::thread worker ([&]
        {
            const auto toUser = c.placement.getTransformToFit (artwork.getBounds().toFloat(), c.destination);
            prepared = ScaledImageCache::prepare (artwork, toUser.followedBy (c.preparedContext));
        });
        worker.join();
        ASSERT_TRUE (prepared.isValid());

        ScaledImageCache ahead;
        ahead.adopt (std::move (prepared));
        EXPECT_EQ (ahead.size(), 1);
        const auto drawn = drawArtwork (ahead);

        // Unused, the draw made the rendering it needed: beside it at the same scale,
        // instead of it at another.
        EXPECT_EQ (ahead.size(), c.renderingsAfterTheDraw);
        EXPECT_EQ (compare (expected, drawn).pixels, 0);
        juce::Image bare (juce::Image::ARGB, 160, 120, true);
        juce::Graphics (bare).fillAll (background);
        EXPECT_GT (compare (expected, bare).pixels, 0) << "the case draws nothing";
    }

    // Nothing to prepare where a draw would not resample: whole-pixel moves and empty images.
    EXPECT_FALSE (ScaledImageCache::prepare (EmbeddedImageStore::get ("Reflection.png"), moved).isValid());
    EXPECT_FALSE (ScaledImageCache::prepare ({}, scaleDown).isValid());
}

// A rendering offered before any cache exists goes to the first draw of the very
// image, area, quality and mapping (the whole-pixel part of the move aside); a
// draw of another image of its size waits for it and leaves it, and draws that
// differ in the mapping or the area leave it to a later draw.
TEST (ScaledImageCache, AnOfferedRenderingGoesOnlyToTheDrawItWasMadeFor)
{
    struct OfferCase
    {
        const char* name;
        const char* offeredImage;
        juce::AffineTransform offeredContext;
        juce::Rectangle<int> drawnSource; // empty: the whole image
        bool stillOffered;
    };

    const char* const drawnImage = "RatioOPR1-120x72.png";
    // Fractions that add up exactly, so that only the whole pixels differ where they should.
    const auto context = juce::AffineTransform::scale (0.4f).translated (0.25f, 0.5f);
    const juce::Rectangle<int> destination (10, 20, 120, 250);
    const OfferCase cases[] = {
        { "this very draw", drawnImage, context, {}, false },
        { "moved by whole pixels more", drawnImage, context.translated (3.0f, -2.0f), {}, false },
        { "another image of its size", "RatioOPR2-120x72.png", context, {}, false },
        { "another fraction of a pixel", drawnImage, juce::AffineTransform::scale (0.4f).translated (0.5f, 0.5f), {}, true },
        { "another scale", drawnImage, context.scaled (1.25f), {}, true },
        { "a part of the image drawn", drawnImage, context, { 0, 72, 120, 72 }, true },
    };

    const auto artwork = EmbeddedImageStore::get (drawnImage);
    ASSERT_TRUE (artwork.isValid());

    auto drawArtwork = [&] (const juce::Image& image, juce::Rectangle<int> source)
    {
        juce::Image target (juce::Image::ARGB, 160, 120, true);
        juce::Graphics g (target);
        g.fillAll (background);
        g.addTransform (context);
        ScaledImageCache cache;
        cache.drawImage (g, image, destination, source.isEmpty() ? image.getBounds() : source);
        return target;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto offered = EmbeddedImageStore::get (c.offeredImage);
        ASSERT_EQ (offered.getBounds(), artwork.getBounds());
        const auto expected = drawArtwork (artwork, c.drawnSource);

        const auto toUser = juce::AffineTransform::scale ((float) destination.getWidth() / (float) artwork.getWidth(),
                                                          (float) destination.getHeight() / (float) artwork.getHeight())
                                .translated ((float) destination.getX(), (float) destination.getY());
        const auto toDevice = toUser.followedBy (c.offeredContext);
        ScaledImageCache::offer (offered.getBounds().getBottomRight(), toDevice, juce::Graphics::mediumResamplingQuality,
                                 std::async (std::launch::async, [offered, toDevice] { return ScaledImageCache::prepare (offered, toDevice); }));
        ASSERT_TRUE (ScaledImageCache::isOffered());

        const auto drawn = drawArtwork (artwork, c.drawnSource);
        EXPECT_EQ (ScaledImageCache::isOffered(), c.stillOffered);
        EXPECT_EQ (compare (expected, drawn).pixels, 0);
        ScaledImageCache::withdrawOffer();
        EXPECT_FALSE (ScaledImageCache::isOffered());
    }
}

TEST (EmbeddedImageStore, DecodesOnceAndReadsSizesFromTheHeader)
{
    EmbeddedImageStore::forgetAll();
    const auto first = EmbeddedImageStore::get ("LFOShape-72x72.png");
    const auto second = EmbeddedImageStore::get ("LFOShape-72x72.png");
    EXPECT_EQ (first, second);
    EXPECT_EQ (EmbeddedImageStore::timesDecoded ("LFOShape-72x72.png"), 1);
    EXPECT_FALSE (EmbeddedImageStore::get ("Missing.png").isValid());
    EXPECT_EQ (EmbeddedImageStore::timesDecoded ("Missing.png"), 0);

    int n = 0;
    const char* data = findEmbeddedResource ("RatioOPR1-120x72.png", n);
    EXPECT_EQ (EmbeddedImageStore::pngSize (data, n), juce::Point<int> (120, 648));
    EXPECT_EQ (EmbeddedImageStore::timesDecoded ("RatioOPR1-120x72.png"), 0);

    const char* font = findEmbeddedResource ("Oswald-Regular.ttf", n);
    EXPECT_EQ (EmbeddedImageStore::pngSize (font, n), juce::Point<int>());
    EXPECT_EQ (EmbeddedImageStore::pngSize (data, 20), juce::Point<int>()); // cut short of the size
}

// A prefetch decodes on a worker; whoever asks meanwhile, from however many
// threads, waits for that decode instead of starting another.
TEST (EmbeddedImageStore, PrefetchedImagesAreDecodedOnceWhoeverAsks)
{
    EmbeddedImageStore::forgetAll();
    const std::vector<std::string> names { "Reflection.png", "DarkModeFrame-Full.png", "LFOShape-72x72.png" };
    EmbeddedImageStore::prefetch (names);

    std::vector<juce::Image> seen (4);
    {
        std::vector<std::thread> askers;
        for (size_t i = 0; i < seen.size(); ++i)
            askers.emplace_back ([&seen, i] { seen[i] = EmbeddedImageStore::get ("DarkModeFrame-Full.png"); });
        for (auto& t : askers)
            t.join();
    }

    for (const auto& image : seen)
    {
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image, seen.front()); // one decoded image, shared
    }
    EXPECT_EQ (seen.front().getWidth(), 2700);

    for (const auto& name : names)
    {
        EXPECT_TRUE (EmbeddedImageStore::get (name).isValid()) << name;
        EXPECT_EQ (EmbeddedImageStore::timesDecoded (name), 1) << name;
    }

    // Forgetting waits for a decode in flight: an image is kept only with its count.
    EmbeddedImageStore::forgetAll();
    EmbeddedImageStore::prefetch ({ "Reflection.png" });
    EmbeddedImageStore::forgetAll();
    EXPECT_TRUE (EmbeddedImageStore::get ("Reflection.png").isValid());
    EXPECT_EQ (EmbeddedImageStore::timesDecoded ("Reflection.png"), 1);
}
} // namespace
