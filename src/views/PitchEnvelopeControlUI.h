#pragma once

#include "views/EnvelopeSectionsUI.h"

/** The view of "pitchenvcontrol": three sections (start level, time, end
    level). A slope runs from the start level down or up to the zero line, the
    zero line crosses the middle section, and a second slope runs to the end
    level; the time leans the slopes outwards. Levels -1..1 are drawn as
    (v + 1) / 2 of the inner height. Every section resets to 0, and a press
    outside the sections changes nothing. */
class PitchEnvelopeControlUI final : public EnvelopeSectionsUI
{
public:
    explicit PitchEnvelopeControlUI (SimpleObject* object);

    void refreshAttributes() override;
    void drawRect (CRect) override;

    /** Start and end mapped to 0..1, and the time. */
    float startLevel = 0.5f, time = 0.0f, endLevel = 0.5f;
    /** Points of the last paint: start, end, and the two ends of the zero line. */
    CPoint startPoint, endPoint, middle1, middle2;
};
