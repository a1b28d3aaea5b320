/*
 * Paints an attack, decay, sustain and release curve over the four equal sections that the base
 * class lays out and edits. refreshAttributes copies the model's values into fields; drawRect
 * turns them into corner points and strokes four segments, lighting the selected one. Sustain and
 * release are drawn from those fields, so a refresh has to come before the paint.
 */
#include "views/EnvelopeGraphControlUI.h"

#include "engine/SimpleObject.h"

EnvelopeGraphControlUI::EnvelopeGraphControlUI (SimpleObject* o)
    : EnvelopeSectionsUI (o, { "attack", "decay", "sustain", "release" }, { 0.1f, 0.2f, 0.5f, 0.2f }, true)
{
}

void EnvelopeGraphControlUI::refreshAttributes()
{
    EnvelopeSectionsUI::refreshAttributes();

    if (model == nullptr)
        return;

    attack = getFloatAttribute ("attack");
    decay = getFloatAttribute ("decay");
    sustain = getFloatAttribute ("sustain");
    release = getFloatAttribute ("release");
    repeatCount = getFloatAttribute ("repeat") * 10.0f;
}

void EnvelopeGraphControlUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr)
        return;

    auto& g = *gp;
    const double A = getValue ("attack", sectionParameters[0]);
    const double D = getValue ("decay", sectionParameters[1]);
    const double S = sustain, R = release;

    const auto layout = layOutSections (g);
    const double xp = layout.xPadding, yp = layout.yPadding;
    const double ih = innerHeight;
    const double q = layout.sectionWidth;

    // Attack grows leftwards from the first divider and decay rightwards from it. With padding 0,
    // q = 50, A = 0.1 and D = 0.2, the trace starts at x = 45, peaks at 50, levels off at 60 and
    // holds until 150.
    segments[0] = { xp + q - A * q, yp, A * q, ih };
    segments[1] = { xp + q, yp, D * q, ih };
    segments[2] = { xp + q + D * q, yp, 2 * q - D * q, ih };
    segments[3] = { xp + 3 * q, yp, R * q, ih };

    const CPoint p0 { xp + q - A * q, yp };
    const CPoint p1 { xp + q, yp + ih };
    const CPoint p2 { xp + q + D * q, yp + S * ih };
    const CPoint p3 { xp + 3 * q, yp + S * ih };
    const CPoint p4 { xp + 3 * q + R * q, yp };

    drawFaceAndDividers (g, layout);

    // The fan: one fading line per positive step below 1, single precision,
    // the nearer to the segment the more opaque.
    auto fan = [&] (bool fromStart)
    {
        const float n = repeatCount;

        // Written as a negation so that NaN is turned away as well.
        if (! (n > 0.0f))
            return;

        // For n = 3 the step is 0.25 and k runs 0.75, 0.5, 0.25, with alphas 143, 63 and 15.
        const float step = 1.0f / (n + 1.0f);

        for (float k = 1.0f - step; k > 0.0f; k -= step)
        {
            CColor c = foreColour;
            c.alpha = (uint8_t) (int) (k * k * 255.0f);
            g.setFrameColor (c);
            const CPoint onPeak { p1.x, k * (yp + ih) };

            if (fromStart)
                g.drawLine (p0, onPeak);
            else
                g.drawLine (onPeak, p2);
        }
    };

    highlight (g, 0);
    g.drawLine (p0, p1);
    fan (true);

    // The fan and highlight leave other stroke colours behind, so the fore colour is set again
    // before the next segment.
    g.setFrameColor (foreColour);
    highlight (g, 1);
    g.drawLine (p1, p2);
    fan (false);

    g.setFrameColor (foreColour);
    highlight (g, 2);
    g.drawLine (p2, p3);

    g.setFrameColor (foreColour);
    highlight (g, 3);
    g.drawLine (p3, p4);

    if (learnMode)
        drawSectionsLearn (g);
}
