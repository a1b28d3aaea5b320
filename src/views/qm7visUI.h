/*
 * Keeps the ring geometry between computeRing, which writes it, and drawRect, which strokes it,
 * beside the attribute copies both rely on. The mouse handlers are empty, so the view only
 * displays.
 */
#pragma once

#include "objects/voice/qm7vis.h"
#include "views/KestroUIViewBase.h"

#include <memory>

/** The view of "qm7vis". The ring buffers are fixed, so drawing never allocates. */
class qm7visUI final : public KestroUIViewBase
{
public:
    static constexpr int maxRings = 50;
    /* Together the limits reserve 50 * 200 = 10000 points, and as many alphas, inside each view
       object. */
    static constexpr int maxPoints = 200;

    explicit qm7visUI (SimpleObject* object);

    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint, int) override {}
    void mouseUp (CPoint) override {}
    void mouseDragged (CPoint) override {}

    CColor ringColour = kWhiteCColor;
    CColor ringOffColour = kWhiteCColor;
    CPoint ringPoints[maxRings][maxPoints];
    /* Points in use per ring; entries past the count may be left from an earlier drawing and must
       not be drawn. */
    int ringCounts[maxRings] {};
    float alphas[maxRings][maxPoints];
    int ringResolution = 20;
    float detuneBaseFrequency = 4.0f;
    float detuneScaler = 5.0f;
    float maximumIndex = 10.0f;
    float ampAttack = 0.0f, ampDecay = 0.0f, ampSustain = 0.0f;
    float modAttack = 0.0f, modDecay = 0.0f, modSustain = 0.0f;
    float ampRepeats = 0.0f;

private:
    void computeRing (int i, CPoint centre, float r0, float F, float x, float E, float La, float Lr, float Dt);
};
