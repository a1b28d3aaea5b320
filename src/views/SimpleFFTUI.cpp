/*
 * Draws the object's magnitudes as bars, rings or a circular history. refreshAttributes caches the
 * settings and precomputes the circle points in grid, and drawRect then reads one magnitude per
 * partial and scales it by amplitude. The history style keeps state between frames: a frame fills
 * one row of intensity and moves historyRow on. Until a refresh has set count above zero, drawRect
 * paints just the plain face.
 */
#include "views/SimpleFFTUI.h"

#include <algorithm>
#include <cmath>

//==============================================================================
simpleFFTUI::simpleFFTUI (simpleFFT* object) : KestroUIViewBase (object), fft (object)
{
    object->initAttribute ("x_padding", "2");
    object->initAttribute ("draw_style", "0");
    object->initAttribute ("scan_time", "0.01");
    object->initAttribute ("amplitude", "1");
}

void simpleFFTUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
    // The host consumed the object's change flag for this refresh; the
    // object's own settings follow here so neither side misses the change.
    fft->readSettings();

    const float w = getFloatAttribute ("size_width");
    const float h = getFloatAttribute ("size_height");
    const float p = getFloatAttribute ("partials");
    const float s = getFloatAttribute ("scan_time");

    // The trigonometry for up to 100 by 100 points is redone when one of its inputs differs from
    // the stored copy, not on each refresh that changes, say, a colour.
    if (h != storedHeight || w != storedWidth || p != (float) count || s != scanTime)
    {
        storedHeight = h;
        storedWidth = w;
        scanTime = std::clamp (s, 0.01f, 1.0f);
        // A scan time of 0.05 gives 20 rows. The upper limits on rows and count match the 100 by
        // 100 arrays, so raising them means enlarging grid and intensity too.
        rows = std::clamp ((int) (1.0f / scanTime), 1, 100);
        count = std::max (0, std::min ((int) p, 100));

        if (rows > 0 && (int) p > 0)
        {
            for (int r = 0; r < rows; ++r)
            {
                const double angle = 6.283185307179586 * r / rows;
                for (int k = 0; k < count; ++k)
                {
                    // Partial 0 lies on the outer circle and later ones move inwards: with a
                    // height of 200 and 4 partials the radii are 100, 75, 50 and 25, so the
                    // division by count never reaches the centre.
                    const double radius = (1.0 - (double) k / count) * h / 2.0;
                    grid[(size_t) r][(size_t) k] = { std::cos (angle) * radius + h / 2.0,
                                                     storedHeight - (std::sin (angle) * radius + h / 2.0) };
                }
            }
        }
    }

    xMargin = getFloatAttribute ("x_padding");
    drawStyle = (int) getFloatAttribute ("draw_style");
    amplitude = getFloatAttribute ("amplitude");
}

void simpleFFTUI::drawRect (CRect)
{
    auto* g = graphics();
    if (g == nullptr)
        return;

    const CRect r = g->getRect();
    drawPlainFace (*g, r);

    g->setFrameColor (foreColour);

    if (drawStyle == 0 && count > 0)
    {
        const double step = (r.width - 2.0 * xMargin) / count;
        for (int k = 0; k < count; ++k)
        {
            const double x = k * step + xMargin;
            g->drawLine ({ x, 0.0 }, { x, fft->magnitude (k) * amplitude * r.height });
        }
    }
    else if (drawStyle == 1 && count > 0)
    {
        // The stroke is as wide as the step between rings, so neighbouring rings meet without a
        // gap.
        const double d = r.height * 0.5 / count;
        g->setLineWidth (d);
        CRect ring = r;
        for (int k = 0; k < count; ++k)
        {
            ring = { ring.x + d, ring.y + d, ring.width - 2.0 * d, ring.height - 2.0 * d };
            CColor c = foreColour;
            c.alpha = (uint8_t) ((int) (fft->magnitude (k) * amplitude * 255.0f) & 0xff);
            g->setFrameColor (c);
            g->drawEllipse (ring, kDrawStroked);
        }
    }
    else if (drawStyle == 2 && count > 0)
    {
        // historyRow may equal rows after the last row, or exceed it after a refresh has lowered
        // rows; both cases start again at row 0.
        const int row = historyRow < rows ? historyRow : 0;
        for (int k = 0; k < count; ++k)
            intensity[(size_t) row][(size_t) k] = fft->magnitude (k) * amplitude * 255.0f;
        historyRow = row + 1;

        // The history moves on with every frame: until every row holds what the
        // newest does, the next frame still differs.
        bool settled = true;
        for (int rr = 0; rr < rows && settled; ++rr)
            settled = std::equal (intensity[(size_t) rr].begin(), intensity[(size_t) rr].begin() + count, intensity[(size_t) row].begin());
        if (! settled)
            requestRefresh();
        g->setLineWidth (storedHeight * 0.5 / count);
        g->setLineStyle (1);

        for (int k = 0; k < count; ++k)
        {
            g->moveTo (grid[0][(size_t) k]);
            for (int rr = 1; rr < rows; ++rr)
            {
                CColor c = foreColour;
                c.alpha = (uint8_t) ((int) intensity[(size_t) rr][(size_t) k] & 0xff);
                g->setFrameColor (c);
                g->lineTo (grid[(size_t) rr][(size_t) k]);
            }
            // Joins the last row back to the first to close the ring.
            g->lineTo (grid[0][(size_t) k]);
        }
    }
}
