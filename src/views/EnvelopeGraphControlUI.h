#pragma once

#include "views/EnvelopeSectionsUI.h"

/** The view of "envelopegraph": an attack-decay-sustain-release envelope drawn
    as four straight segments over four equal sections, with a fan of fading
    lines on attack and decay for the repeat count. Sections: attack, decay,
    sustain, release; reset values 0.1, 0.2, 0.5, 0.2. */
class EnvelopeGraphControlUI final : public EnvelopeSectionsUI
{
public:
    explicit EnvelopeGraphControlUI (SimpleObject* object);

    void refreshAttributes() override;
    void drawRect (CRect) override;

    float attack = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f;
    /** "repeat" times 10. */
    float repeatCount = 0.0f;
    /** Segment rectangles of the last paint: attack, decay, sustain, release. */
    CRect segments[4];
};
