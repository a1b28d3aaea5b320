/*
 * Turns three values into a ramp, a level stretch and a second ramp across three sections of equal
 * width. drawRect lays the sections out through the base class, computes the points from the
 * current values, then strokes section by section; refreshAttributes keeps a mapped copy of the
 * attributes.
 */
#include "views/PitchEnvelopeControlUI.h"

#include "engine/SimpleObject.h"

PitchEnvelopeControlUI::PitchEnvelopeControlUI (SimpleObject* o)
    : EnvelopeSectionsUI (o, { "start", "time", "end" }, { 0.0f, 0.0f, 0.0f }, false)
{
}

void PitchEnvelopeControlUI::refreshAttributes()
{
    EnvelopeSectionsUI::refreshAttributes();

    if (model == nullptr)
        return;

    // -1, 0 and 1 become 0, 0.5 and 1.
    startLevel = (getFloatAttribute ("start") + 1.0f) / 2.0f;
    time = getFloatAttribute ("time");
    endLevel = (getFloatAttribute ("end") + 1.0f) / 2.0f;
}

void PitchEnvelopeControlUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr)
        return;

    auto& g = *gp;
    const float sN = (getValue ("start", sectionParameters[0]) + 1.0f) / 2.0f;
    const double t = getValue ("time", sectionParameters[1]);
    const float eN = (getValue ("end", sectionParameters[2]) + 1.0f) / 2.0f;

    const auto layout = layOutSections (g);
    const double xp = layout.xPadding, yp = layout.yPadding;
    const double ih = innerHeight;
    const double c = layout.sectionWidth;
    const CPoint s = layout.size;

    // With xp 4 and c 50, a time of 0 puts left at 54 and right at 104, upright on the section
    // borders; a time of 0.5 gives 31 and 127.
    const double left = (float) (xp + c - t * (c - xp));
    const double right = (float) (xp + 2 * c + t * (c - xp));

    startPoint = { left, yp + sN * ih };
    endPoint = { right, yp + eN * ih };
    middle1 = { xp + c, s.y / 2.0 };
    middle2 = { xp + 2 * c, s.y / 2.0 };

    drawFaceAndDividers (g, layout);

    highlight (g, 0);
    g.drawLine (startPoint, middle1);
    g.drawLine ({ xp, startPoint.y }, startPoint);

    g.setFrameColor (foreColour);
    highlight (g, 1);
    g.drawLine (middle1, middle2);

    g.setFrameColor (foreColour);
    highlight (g, 2);
    g.drawLine (middle2, endPoint);
    g.drawLine (endPoint, { xp + 3 * c, endPoint.y });

    if (learnMode)
        drawSectionsLearn (g);
}
