#include "views/DoubleScopeUI.h"

#include "objects/signal/DoubleScope.h"
#include "views/KestroGraphicsJUCEInterface.h"
#include "views/ViewRegistry.h"

#include <algorithm>
#include <cmath>
#include <utility>

Kestro_doublescopeUI::Kestro_doublescopeUI (SimpleObject* object, Kestro_doublescope* owner)
    : ScopeViewBase (object, owner), scope (owner)
{
    width = getFloatAttribute ("size_width");
    height = getFloatAttribute ("size_height");
    halfHeight = centreY = height * 0.5f;
    centreX = width * 0.5f;
    const CPoint centre { width / 2.0, height / 2.0 };

    for (auto& trace : points)
        trace.fill (centre);
    for (auto& trace : history)
        for (auto& g : trace)
            g.fill (centre);

    derive();
    timer = std::make_unique<Timer> (*this);

    // Without a message loop (headless runs) there is nothing to drain for.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        timer->startTimer (16);
}

Kestro_doublescopeUI* getScopeView (Kestro_doublescope& scope)
{
    lumetra::viewHostFor (scope);
    return dynamic_cast<Kestro_doublescopeUI*> (scope.getView());
}

Kestro_doublescopeUI::~Kestro_doublescopeUI()
{
    timer->stopTimer();
}

void Kestro_doublescopeUI::derive()
{
    const auto sweep = sweepFor (std::max (1, bufferSize.load()), width, scopeType.load());
    pixelsPerSample.store (sweep.pixelsPerSample);
    samplesPerPixel = sweep.samplesPerPixel;
    pointCount = sweep.pointCount;
    phaseIncrement = sweep.phaseIncrement;
}

void Kestro_doublescopeUI::setPoint (int trace, int i, CPoint p)
{
    if (i < 0 || i >= numPoints)
        return; // sweeps beyond the points are not drawn

    auto& h = history[(size_t) trace];
    for (int g = generations - 1; g > 0; --g)
    {
        auto& older = h[(size_t) g][(size_t) i];
        const auto& newer = h[(size_t) g - 1][(size_t) i];
        frameChanged = frameChanged || older != newer;
        older = newer;
    }

    auto& current = points[(size_t) trace][(size_t) i];
    frameChanged = frameChanged || h[0][(size_t) i] != current || current != p;
    h[0][(size_t) i] = current;
    current = p;
}

void Kestro_doublescopeUI::movePoint (CPoint& point, CPoint to) noexcept
{
    frameChanged = frameChanged || point != to;
    point = to;
}

void Kestro_doublescopeUI::followRadius()
{
    // The object takes the radius from inlet 8 without writing an attribute, so
    // no attribute change announces it: the view reads it afresh.
    radius = scope->getRadius();
    if (radius >= 0.0f)
        radiusScale = { 1.0f - radius, 1.0f };
    else
        radiusScale = { 1.0f, 1.0f + radius };
}

void Kestro_doublescopeUI::tick()
{
    // The oscillator mix moves the radius through the host parameter alone; the
    // rings follow at the next tick, whether samples arrive or not.
    followRadius();

    SampleInfo s;

    if (animationGate && ! animationGate())
    {
        while (pop (s))
        {
        }
        rest();
        return;
    }

    wake();
    const int samples = bufferSize.load();
    const int type = scopeType.load();

    while (pop (s))
    {
        if (samples == 1)
            continue;

        lastRamp = s.ramp;
        const double e = s.ramp < 0.5f ? 1.0 - 2.0 * s.ramp : 2.0 * ((double) s.ramp - 0.5);
        const int i = s.index;

        if (type == 0)
            continue;

        if (samplesPerPixel < 2.0f)
        {
            if (type == 1)
            {
                // Both traces' points lie at one angle.
                const auto direction = Direction::of ((double) i / samples * twoPi + halfPi);
                const float values[2] = { s.value1, s.value2 };

                for (int k = 0; k < 2; ++k)
                {
                    const double v = radiusScale[(size_t) k] < radiusMinimum ? 0.0 : values[k];
                    const double big = radiusScale[(size_t) k] * e * radiusMaximum * halfHeight;
                    const double r = (v * e + 1.0) / 2.0 * big;
                    setPoint (k, i, onCircle (direction, r, centreX, centreY, height));
                }

                phase += phaseIncrement;
            }
            else if (type == 3)
            {
                if (phase >= 1.0f)
                    phase = 0.0f;
                const CPoint target = onCircle (twoPi * phase, ((double) s.value1 + 1.0) / 2.0 * halfHeight, halfHeight, halfHeight, height);
                if (i >= 0 && i < numPoints)
                {
                    auto& p = points[0][(size_t) i];
                    movePoint (p, { filter * target.x + (1.0 - filter) * p.x, filter * target.y + (1.0 - filter) * p.y });
                }
                phase += phaseIncrement;
            }
            continue;
        }

        // Peak mode, first trace only.
        if (i == 0)
        {
            pointIndex = 0;
            phase = 0.0f;
        }

        if (! bucket.add (s.value1, lastRamp, samplesPerPixel))
            continue;

        if (type == 1)
        {
            const auto direction = Direction::of (twoPi * phase);
            const double outer = ((double) bucket.highest + 1.0) / 2.0 * halfHeight, inner = ((double) bucket.lowest + 1.0) / 2.0 * halfHeight;
            const int b = 2 * pointIndex;
            setPoint (0, b, onCircle (direction, outer, halfHeight, halfHeight, height));
            if (b + 1 < numPoints)
                movePoint (points[0][(size_t) b + 1], onCircle (direction, inner, halfHeight, halfHeight, height));
            phase += phaseIncrement;
        }
        else if (type == 3)
        {
            phase += phaseIncrement;
            if (phase >= 1.0f)
                phase = 0.0f;
        }

        ++pointIndex;
    }

    // A silent scope keeps receiving the same points: once its trails have
    // caught up, the frame stays as drawn and the face is left alone.
    if (frameChanged)
    {
        frameChanged = false;
        requestFrame();
    }
}

void Kestro_doublescopeUI::setAnimationGate (std::function<bool()> gate)
{
    animationGate = std::move (gate);

    if (! animationGate)
        wake();
}

void Kestro_doublescopeUI::rest()
{
    // Without a window there is no vertical blank: the timer keeps the ring drained.
    auto* h = getHost();
    if (resting || h == nullptr || h->getPeer() == nullptr)
        return;

    if (restingPulse == nullptr)
        restingPulse = std::make_unique<juce::VBlankAttachment> (h, [this]
                                                                 {
                                                                     if (resting)
                                                                         tick();
                                                                 });

    // The blank comes at least every 17 ms, so the ring (46 ms) never fills while resting.
    timer->stopTimer();
    resting = true;
}

void Kestro_doublescopeUI::wake()
{
    if (! std::exchange (resting, false))
        return;

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        timer->startTimer (16);
}

void Kestro_doublescopeUI::requestFrame()
{
    auto* h = getHost();

    // Without a host the request goes the usual way (nothing to bound yet).
    if (h == nullptr)
    {
        requestRefresh();
        return;
    }

    // Beyond the old frame's strokes and the new one's, the host would paint
    // the same pixels again, and beneath it lies the face: leave that alone.
    // Changed attributes (widths, sizes) are taken in by the host's next paint, so
    // that frame may draw beyond the cover known now.
    const bool attributesPending = model != nullptr && model->attributesHaveChanged();
    const auto cover = getCover();
    const auto area = shownCoverKnown && ! attributesPending ? shownCover.getUnion (cover) : h->getLocalBounds();
    shownCover = cover;
    shownCoverKnown = true;

    if (! area.isEmpty())
        h->repaint (area);
}

std::array<double, 5> Kestro_doublescopeUI::getStrokeWidths() const
{
    const double sf = scaleFactor;
    return { (frameWidth + 1.0) * sf, (frameWidth + 3.0) * sf, (frameWidth + 5.0) * sf, glowSize, frameWidth * sf };
}

juce::Rectangle<int> Kestro_doublescopeUI::getCover() const
{
    auto* h = getHost();
    if (h == nullptr)
        return {};

    const auto whole = h->getLocalBounds();
    const int count = std::min (pointCount, numPoints);
    if (count < 2)
        return {};

    // drawRect's conversion: y flips around the host's height.
    const double flipHeight = (double) h->getHeight();
    double halfWidth = 0.0;
    for (double w : getStrokeWidths())
        halfWidth = std::max (halfWidth, 0.5 * w);

    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    bool any = false;

    for (int k = 0; k < 2; ++k)
    {
        if (radiusScale[(size_t) k] == 0.0f)
            continue;

        auto take = [&] (const std::array<CPoint, numPoints>& polygon)
        {
            for (int i = 0; i < count; ++i)
            {
                const double x = polygon[(size_t) i].x, y = flipHeight - polygon[(size_t) i].y;
                if (! any)
                {
                    left = right = x;
                    top = bottom = y;
                    any = true;
                }
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
        };

        for (const auto& generation : history[(size_t) k])
            take (generation);
        take (points[(size_t) k]);
    }

    if (! any)
        return {};

    // A point that is not a finite number may be drawn anywhere: take the whole host.
    if (! (std::isfinite (left) && std::isfinite (right) && std::isfinite (top) && std::isfinite (bottom) && std::isfinite (halfWidth)))
        return whole;

    // Half the widest stroke (curved joins stay within it), then a pixel of anti-aliasing
    // and one for rounding to the renderer's sub-pixel grid. Clamped first, so that
    // far-off points convert to integers safely.
    const double margin = halfWidth + 2.0;
    auto clampX = [&] (double x) { return juce::jlimit ((double) whole.getX() - 1.0, (double) whole.getRight() + 1.0, x); };
    auto clampY = [&] (double y) { return juce::jlimit ((double) whole.getY() - 1.0, (double) whole.getBottom() + 1.0, y); };
    const auto area = juce::Rectangle<double>::leftTopRightBottom (clampX (left - margin), clampY (top - margin),
                                                                   clampX (right + margin), clampY (bottom + margin));
    return area.getSmallestIntegerContainer().getIntersection (whole);
}

Kestro_doublescopeUI::Geometry Kestro_doublescopeUI::geometry (bool aroundCentre) const noexcept
{
    // A ring of a sparse sweep of type 1 turns around the centre; type 3 and the
    // peak rings around (half height, half height).
    return { aroundCentre ? centreX : halfHeight, aroundCentre ? centreY : halfHeight, halfHeight, height };
}

void Kestro_doublescopeUI::refitFrame (const Geometry& from, const Geometry& to) noexcept
{
    // Every radius is a share of the half height and the points are stored with y
    // flipped around the view height: the frame shown keeps its shape around the
    // new centre. Without this a resized view that rests (or a silent one) would
    // go on drawing its last frame at the old size and place.
    const double k = from.halfHeight > 0.0f ? (double) to.halfHeight / (double) from.halfHeight : 0.0;
    const auto refit = [&] (CPoint& p)
    {
        const double dx = p.x - from.centreX, dy = ((double) from.height - p.y) - from.centreY;
        p = { to.centreX + dx * k, (double) to.height - (to.centreY + dy * k) };
    };

    for (size_t trace = 0; trace < 2; ++trace)
    {
        for (auto& p : points[trace])
            refit (p);
        for (auto& generation : history[trace])
            for (auto& p : generation)
                refit (p);
    }
}

void Kestro_doublescopeUI::refreshAttributes()
{
    // The geometry the points were computed in, to carry the frame into the new one.
    const bool aroundCentre = samplesPerPixel < 2.0f && scopeType.load() == 1;
    const auto before = geometry (aroundCentre);

    followRadius();

    radiusMinimum = getFloatAttribute ("radius_minimum");
    radiusMaximum = getFloatAttribute ("radius_maximum");
    scopeType.store ((int) getFloatAttribute ("scope_type"));

    const float w = getFloatAttribute ("size_width");
    if (w != width)
    {
        width = w;
        centreX = width * 0.5f;
        derive();
    }

    yOffset = getFloatAttribute ("y_offset");
    if (const float sf = getFloatAttribute ("scale_factor"); sf != 0.0f)
        scaleFactor = sf;
    yOffset *= scaleFactor;

    const float h = getFloatAttribute ("size_height");
    if (h != height)
    {
        height = h;
        halfHeight = height * 0.5f;
    }
    centreY = halfHeight + yOffset;

    if (const auto after = geometry (aroundCentre); after != before)
        refitFrame (before, after);

    const int samples = std::max (1, (int) getFloatAttribute ("buffersize"));
    if (samples != bufferSize.load())
    {
        bufferSize.store (samples);
        derive();
    }

    KestroUIViewBase::refreshAttributes();
    filter = getFloatAttribute ("filter");
    glowSize = getFloatAttribute ("glow_size");
    glowOpacity = getFloatAttribute ("glow_opacity");
    trace2Colour = MakeCColorFromHex (model->getAttribute ("trace2_color"));

    const CColor bases[2] = { frameColour, trace2Colour };
    for (int k = 0; k < 2; ++k)
    {
        const int a = bases[k].alpha;
        int alpha = (int) ((float) a * glowOpacity);
        auto& colours = trailColours[(size_t) k];
        colours[3] = bases[k];
        colours[3].alpha = (uint8_t) (alpha & 0xff);
        for (int g = 2; g >= 0; --g)
        {
            alpha = (int) ((float) (alpha & 0xff) + (float) a * 0.06f);
            colours[(size_t) g] = bases[k];
            colours[(size_t) g].alpha = (uint8_t) (alpha & 0xff);
        }
    }
}

void Kestro_doublescopeUI::drawRect (CRect)
{
    auto* g = graphics();
    if (g == nullptr)
        return;

    if (shownCoverKnown)
        shownCover = shownCover.getUnion (getCover());

    g->setLineStyle (1);
    const int count = std::min (pointCount, numPoints);
    const auto widths = getStrokeWidths();
    const CColor mains[2] = { frameColour, trace2Colour };

    for (int k = 0; k < 2; ++k)
    {
        if (radiusScale[(size_t) k] == 0.0f)
            continue;

        for (int gen = 3; gen >= 0; --gen)
        {
            g->setFrameColor (trailColours[(size_t) k][(size_t) gen]);
            g->setLineWidth (widths[gen]);
            g->drawPolygon (history[(size_t) k][(size_t) gen].data(), count, kDrawStroked);
        }

        g->setFrameColor (mains[k]);
        g->setLineWidth (widths[4]);
        g->drawPolygon (points[(size_t) k].data(), count, kDrawStroked);
    }
}

