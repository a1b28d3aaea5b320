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

    const double xp = getFloatAttribute ("x_padding"), yp = getFloatAttribute ("y_padding");
    const CPoint s = g.getSize();
    innerWidth = s.x - 2.0 * xp;
    innerHeight = s.y - 2.0 * yp;
    const double ih = innerHeight;
    const double c = (float) (innerWidth / 3.0);

    for (int i = 0; i < 3; ++i)
        sections[(size_t) i] = { xp + i * c, yp, c, ih };

    const double left = (float) (xp + c - t * (c - xp));
    const double right = (float) (xp + 2 * c + t * (c - xp));

    startPoint = { left, yp + sN * ih };
    endPoint = { right, yp + eN * ih };
    middle1 = { xp + c, s.y / 2.0 };
    middle2 = { xp + 2 * c, s.y / 2.0 };

    drawFace (g);

    const float vertLines = getFloatAttribute ("draw_vert_lines");

    if (vertLines > 0.0f)
    {
        g.setLineStyle (0);
        g.setFrameColor (vertLineColour);
        g.setLineWidth (vertLines);

        for (int i = 1; i <= 2; ++i)
            g.drawLine ({ xp + i * c, yp + ih }, { xp + i * c, yp });
    }

    g.setLineWidth (frameWidth);
    g.setLineStyle (1);
    g.setFrameColor (foreColour);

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
