/*
 * Turns samples into points and paints them as a line or as shapes around a centre, chosen by
 * scope_type. refreshAttributes stores the settings and derive the spacing that follows from them;
 * sample then writes one point per sample, or a pair per bucket when two or more samples share a
 * pixel, and drawRect paints from a copy. What sample and drawRect share is held in atomics, so a
 * point is read whole. Type 2 is the exception: its shape comes from the samples the scope
 * captured.
 */
#include "views/ScopeUI.h"

#include <algorithm>
#include <cmath>
#include <cstring>

//==============================================================================
Kestro_scopeUI::Kestro_scopeUI (Kestro_scope* object) : ScopeViewBase (object, object), scope (object)
{
    object->initAttribute ("radius_minimum", "0.16");
    object->initAttribute ("opacity", "1.0");
    object->initAttribute ("glow_opacity", "0.4");
    object->initAttribute ("glow_size", "5.0");
    object->initAttribute ("back_glow_opacity", "0.2");
    object->initAttribute ("back_glow_size", "5");
    object->initAttribute ("back_glow_filter", "0.1");
    object->initAttribute ("centre_size", "5");
    object->initAttribute ("centre_colour", "000000");
    object->initAttribute ("centre_colour2", "00000000");
    object->initAttribute ("scope_type", "0");

    width.store (object->getFloatAttribute ("size_width"));
    height.store (object->getFloatAttribute ("size_height"));
    halfHeight.store (height.load() * 0.5f);
    // Every point and its history start in the middle, 100, 50 in a view of 200 by 100, for a
    // paint that comes before the first sample.
    const uint64_t centre = pack (width.load() / 2.0, height.load() / 2.0);

    for (auto& p : points)
        p.store (centre);
    for (auto& g : past)
        for (auto& p : g)
            p.store (centre);

    derive();
}

// Puts the bits of x in the upper and of y in the lower half, so one atomic store replaces both;
// two separate stores could pair a new x with an old y. Only float precision survives.
uint64_t Kestro_scopeUI::pack (double x, double y) noexcept
{
    const float fx = (float) x, fy = (float) y;
    uint32_t ix = 0, iy = 0;
    std::memcpy (&ix, &fx, 4);
    std::memcpy (&iy, &fy, 4);
    return ((uint64_t) ix << 32) | iy;
}

CPoint Kestro_scopeUI::unpack (uint64_t v) noexcept
{
    const uint32_t ix = (uint32_t) (v >> 32), iy = (uint32_t) v;
    float fx = 0.0f, fy = 0.0f;
    std::memcpy (&fx, &ix, 4);
    std::memcpy (&fy, &iy, 4);
    return { fx, fy };
}

// Must run again after width or bufferSize changes, or sample would space its points for the old
// sweep.
void Kestro_scopeUI::derive() noexcept
{
    const auto sweep = sweepFor (bufferSize.load(), width.load(), scopeType.load());
    pixelsPerSample.store (sweep.pixelsPerSample);
    samplesPerPixel.store (sweep.samplesPerPixel);
    pointCount.store (sweep.pointCount);
    phaseIncrement.store (sweep.phaseIncrement);
}

void Kestro_scopeUI::refreshAttributes()
{
    radius.store (getFloatAttribute ("radius"));
    radiusMinimum.store (getFloatAttribute ("radius_minimum"));
    // What the minimum leaves: 0.16 leaves 0.84, so a radius of 1 adds up to a full 1 in sample.
    radiusRange.store (1.0f - radiusMinimum.load());
    scopeType.store ((int) getFloatAttribute ("scope_type"));

    const float w = getFloatAttribute ("size_width");
    if (w != width.load())
    {
        width.store (w);
        derive();
    }

    // The sweep does not depend on the height, so derive is not needed here.
    const float h = getFloatAttribute ("size_height");
    if (h != height.load())
    {
        height.store (h);
        halfHeight.store (h * 0.5f);
    }

    // A size of 0 would divide by zero; it counts as 1.
    const int samples = std::max (1, (int) getFloatAttribute ("buffersize"));
    if (samples != bufferSize.load())
    {
        bufferSize.store (samples);
        derive();
    }

    KestroUIViewBase::refreshAttributes();
    filter.store (getFloatAttribute ("filter"));
    glowSize = getFloatAttribute ("glow_size");
    glowOpacity = getFloatAttribute ("glow_opacity");
    centreSize = getFloatAttribute ("centre_size");
    if (centreSize == 0.0f)
        centreSize = 1.0f;
    backGlowOpacity = getFloatAttribute ("back_glow_opacity");
    backGlowSize = getFloatAttribute ("back_glow_size");
    backGlowFilter = getFloatAttribute ("back_glow_filter");
}

void Kestro_scopeUI::init()
{
    KestroUIViewBase::init();
    if (auto* g = graphics())
    {
        g->setFrameColor (frameColour);
        g->addBlur (true);
    }
}

// Ignores an index outside the array. The exchange returns the old bits, so storing and spotting a
// change are one step; rewriting an equal point leaves pointsChanged alone.
void Kestro_scopeUI::setPoint (int i, double x, double y) noexcept
{
    if (i < 0 || i >= numPoints)
        return;

    const auto packed = pack (x, y);
    if (points[(size_t) i].exchange (packed, std::memory_order_relaxed) != packed)
        pointsChanged = true;
}

// Reports changes since the last call and starts afresh, so a second call returns false unless a
// point or its history changed in between.
bool Kestro_scopeUI::takePointsChanged() noexcept
{
    const bool changed = pointsChanged;
    pointsChanged = false;
    return changed;
}

void Kestro_scopeUI::shiftHistory (int i) noexcept
{
    if (i < 0 || i >= numPoints)
        return;

    const auto shift = [this] (std::atomic<uint64_t>& to, uint64_t from) noexcept
    {
        if (to.exchange (from, std::memory_order_relaxed) != from)
            pointsChanged = true;
    };

    // Oldest first: going upwards would spread the newest copy over all generations. The current
    // point goes in last, so callers shift before setPoint overwrites it.
    for (int g = generations - 1; g > 0; --g)
        shift (past[(size_t) g][(size_t) i], past[(size_t) g - 1][(size_t) i].load (std::memory_order_relaxed));

    shift (past[0][(size_t) i], points[(size_t) i].load (std::memory_order_relaxed));
}

void Kestro_scopeUI::sample (float v, int i, float r) noexcept
{
    // The distance of r from 0.5, doubled: 0 and 1 give 1, 0.25 gives 0.5, and 0.5 gives 0.
    const double e = r < 0.5f ? 1.0 - 2.0 * r : 2.0 * ((double) r - 0.5);
    const int type = scopeType.load (std::memory_order_relaxed);
    const float w = width.load (std::memory_order_relaxed);
    const float h = height.load (std::memory_order_relaxed);
    const double hh = halfHeight.load (std::memory_order_relaxed);
    const float spp = samplesPerPixel.load (std::memory_order_relaxed);
    const float inc = phaseIncrement.load (std::memory_order_relaxed);
    const float f = filter.load (std::memory_order_relaxed);

    if (type == 0)
    {
        const double x = std::min ((double) i * pixelsPerSample.load (std::memory_order_relaxed), (double) w);
        // -1, 0 and 1 land at 0, h / 2 and h; louder samples stop at the edges.
        const double y = std::min (std::max (0.0, ((double) v + 1.0) / 2.0 * h), (double) h);
        setPoint (i, x, y);
        return;
    }

    if (spp < 2.0f)
    {
        if (type == 1)
        {
            const double angle = (double) i / bufferSize.load (std::memory_order_relaxed) * twoPi + halfPi;
            // e fades the wave as well as the radius. With e 0, hh 100 and a minimum of 0.16,
            // amplitude is 0.5 and rad 8 whatever v is; with e, v and radius at 1, rad is the full
            // 100.
            const double amplitude = (e * v + 1.0) / 2.0;
            const double rad = (e * radius.load (std::memory_order_relaxed) * radiusRange.load (std::memory_order_relaxed)
                                + radiusMinimum.load (std::memory_order_relaxed)) * hh * amplitude;
            const CPoint on = onCircle (angle, rad, hh, hh, h);
            shiftHistory (i);
            setPoint (i, on.x, on.y);
            phase += inc;
        }
        else if (type == 3)
        {
            if (phase >= 1.0f)
                phase = 0.0f;
            const CPoint target = onCircle (twoPi * phase, ((double) v + 1.0) / 2.0 * hh, hh, hh, h);
            // Checked here too, because the old point is read before setPoint can refuse the
            // index.
            if (i >= 0 && i < numPoints)
            {
                const CPoint old = point (i);
                // Moves the fraction f of the way: from 100 towards 200 with f 0.25 gives 125. An
                // f of 1 jumps at once, 0 stays put.
                setPoint (i, f * target.x + (1.0 - f) * old.x, f * target.y + (1.0 - f) * old.y);
            }
            phase += inc;
        }
        return;
    }

    if (i == 0)
    {
        pointIndex = 0;
        phase = 0.0f;
    }

    // Nothing is stored until add returns true; the bucket's highest and lowest then stand for its
    // samples.
    if (! bucket.add (v, r, spp))
        return;

    // Each bucket owns two neighbouring points: bucket 3 writes 6 and 7.
    const int b = 2 * pointIndex;

    if (type == 1)
    {
        const double angle = twoPi * phase;
        const CPoint outer = onCircle (angle, ((double) bucket.highest + 1.0) / 2.0 * hh, hh, hh, h);
        const CPoint inner = onCircle (angle, ((double) bucket.lowest + 1.0) / 2.0 * hh, hh, hh, h);
        // Only the even point gets a history, the only one drawRect reads back in this mode.
        shiftHistory (b);
        setPoint (b, outer.x, outer.y);
        setPoint (b + 1, inner.x, inner.y);
        phase += inc;
    }
    else if (type == 3)
    {
        if (phase >= 1.0f)
            phase = 0.0f;
        const CPoint target = onCircle (twoPi * phase, ((double) bucket.highest + 1.0) / 2.0 * hh, hh, hh, h);
        if (b >= 0 && b + 1 < numPoints)
        {
            const CPoint old = point (b);
            setPoint (b, f * target.x + (1.0 - f) * old.x, f * target.y + (1.0 - f) * old.y);
            const CPoint set = point (b);
            setPoint (b + 1, set.x, set.y);
        }
        phase += inc;
    }

    ++pointIndex;
}

void Kestro_scopeUI::drawRect (CRect)
{
    auto* g = graphics();
    if (g == nullptr)
        return;

    const CRect rect = g->getRect();
    const double h = rect.height;
    height.store ((float) h);
    const int count = std::min (pointCount.load(), numPoints);
    const int type = scopeType.load();
    const bool peak = samplesPerPixel.load() >= 2.0f;
    // At least one element, so pts[0] exists even with no points.
    std::vector<CPoint> pts ((size_t) std::max (count, 1));

    for (int k = 0; k < count; ++k)
        pts[(size_t) k] = point (k);

    if (drawBackground != 0)
    {
        g->setFillColor (backColour);
        g->drawRect (rect, kDrawFilled);
    }

    bool frame = false, image = false;

    if (type == 0)
    {
        // Two passes over the same line: a wide one in the fore colour, then a thin one on top.
        g->setLineStyle (1);
        g->setLineWidth (4.0 * frameWidth);
        g->setFrameColor (foreColour);
        g->moveTo (pts[0]);
        for (int k = 1; k < count; ++k)
            g->lineTo (pts[(size_t) k]);
        g->setLineWidth (frameWidth);
        g->setFrameColor (frameColour);
        g->moveTo (pts[0]);
        for (int k = 1; k < count; ++k)
            g->lineTo (pts[(size_t) k]);
        frame = true;
    }
    else if (type == 2)
    {
        g->setFrameColor (foreColour);
        const double h2 = h * 0.5;
        // Half the radius right of the centre; a sample of 0 gives that same radius.
        g->moveTo ({ 1.5 * h2, h2 });
        if (! peak)
        {
            const int samples = bufferSize.load();
            float ph = 0.0f;
            for (int k = 0; k < count && k < Kestro_scope::captureSize; ++k)
            {
                const double rad = ((double) scope->captured (k) + 1.0) / 2.0 * h2;
                g->lineTo (onCircle (twoPi * ph, rad, h2, h2, h));
                ph += 1.0f / (float) samples;
            }
        }
        frame = image = true;
    }
    else if (type == 1 && ! peak)
    {
        g->setLineStyle (1);
        if (radius.load() > radiusMinimum.load())
        {
            const int a = frameColour.alpha;
            int alpha = (int) ((float) a * glowOpacity);
            const double widths[3] = { frameWidth + 5.0, frameWidth + 3.0, frameWidth + 1.0 };
            std::vector<CPoint> trail ((size_t) std::max (count, 1));

            // From the oldest copy drawn, widest and faintest, to the newest. With an alpha of 255
            // and a glow opacity of 0.4 the start is 102, and each step adds 15.3 and truncates:
            // 117, 132, 147.
            for (int gen = 2; gen >= 0; --gen)
            {
                alpha = (int) ((float) alpha + (float) a * 0.06f);
                CColor c = frameColour;
                c.alpha = (uint8_t) (alpha & 0xff);
                for (int k = 0; k < count; ++k)
                    trail[(size_t) k] = history (gen, k);
                g->setFrameColor (c);
                g->setLineWidth (widths[2 - gen]);
                g->drawPolygon (trail.data(), count, kDrawStroked);
            }

            g->setFrameColor (frameColour);
            g->setLineWidth (frameWidth);
            g->drawPolygon (pts.data(), count, kDrawStroked);
        }
        image = true;
    }
    else if (type == 1)
    {
        g->setLineStyle (1);
        const double widths[4] = { 10.0, 6.0, 3.0, 2.0 };
        for (int gen = 3; gen >= 0; --gen)
        {
            CColor c = frameColour;
            c.alpha = gen == 0 ? 23 : 10;
            g->setFrameColor (c);
            g->setLineWidth (widths[3 - gen] * frameWidth);
            for (int k = 0; k < count; k += 2)
                g->lineTo (history (gen, k));
        }
        g->setFrameColor (frameColour);
        g->setLineWidth (frameWidth);
        // One closed ring through the highest points and one through the lowest: with 6 points,
        // 0-2-4-0 and 1-3-5-1.
        for (int start = 0; start < 2 && start < count; ++start)
        {
            g->moveTo (pts[(size_t) start]);
            for (int k = start + 2; k < count; k += 2)
                g->lineTo (pts[(size_t) k]);
            g->lineTo (pts[(size_t) start]);
        }
        image = true;
    }
    else
    {
        g->setFrameColor (frameColour);
        g->setFillColor (foreColour);
        if (count >= 2)
        {
            g->setLineWidth (2.0);
            g->drawPolygon (pts.data(), count, kDrawFilledAndStroked);
        }
        frame = true;
    }

    if (frame && drawFrame != 0)
    {
        // A stroke straddles its path; half its width inwards keeps it inside: width 2 in a view
        // of 100 gives a side of 98.
        const double inset = (double) (frameWidth / 2);
        g->setLineWidth (frameWidth);
        g->setFrameColor (frameColour);
        g->drawRect ({ rect.x + inset, rect.y + inset, rect.width - 2.0 * inset, rect.height - 2.0 * inset }, kDrawStroked);
    }

    // Comes last, so the image lies over the trace of types 1 and 2.
    if (image && bitmap != nullptr)
        g->drawBitmap (bitmap.get(), { 0.0, 0.0, rect.width, rect.height }, {}, 1.0f);
}
