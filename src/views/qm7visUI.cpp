/*
 * Draws concentric rings whose shape and transparency picture a sound's settings.
 * refreshAttributes copies the colours, envelope times and limits into members, while drawRect
 * reads the changing values on each drawing. It then has computeRing fill the points, counts and
 * alphas of one ring after another, and strokes them from those buffers as short segments, with
 * the bitmap and the frame on top.
 */
#include "views/qm7visUI.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.283185307179586f;
} // namespace

//==============================================================================
qm7visUI::qm7visUI (SimpleObject* object) : KestroUIViewBase (object)
{
    std::fill (&alphas[0][0], &alphas[0][0] + maxRings * maxPoints, 1.0f);
}

void qm7visUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
    ringColour = MakeCColorFromHex (model->getAttribute ("ring_colour"));
    ringOffColour = MakeCColorFromHex (model->getAttribute ("ring_off_colour"));
    // The upper bound keeps the point index within the ring buffers, as computeRing does not check
    // it again.
    ringResolution = std::clamp ((int) getFloatAttribute ("ring_res"), 5, maxPoints);
    detuneBaseFrequency = getFloatAttribute ("detune_basefreq");
    detuneScaler = getFloatAttribute ("detune_scaler");
    maximumIndex = getFloatAttribute ("mod_index_max");
    ampAttack = getFloatAttribute ("ampattack");
    ampDecay = getFloatAttribute ("ampdecay");
    ampSustain = getFloatAttribute ("ampsustain");
    modAttack = getFloatAttribute ("modattack");
    modDecay = getFloatAttribute ("moddecay");
    modSustain = getFloatAttribute ("modsustain");
    ampRepeats = getFloatAttribute ("ampenvrpt");
}

void qm7visUI::computeRing (int i, CPoint centre, float r0, float F, float x, float E, float La, float Lr, float Dt)
{
    const float g = (float) i;
    // Rings lie 2 units apart, and a higher F shrinks them all: r0 = 100, F = 2 and i = 3 give 100
    // - 2 * (1 + 3) = 92.
    const float r = r0 - 2.0f * ((F - 1.0f) + g);
    // Small rings get fewer points: a radius of 8 allows 16 even when ringResolution is 20. A
    // negative radius makes n negative, which is stored as 0 so that drawRect skips the ring.
    const int n = std::min (ringResolution, (int) (2.0f * r));
    ringCounts[i] = std::max (0, n);

    // A single point has no angle (0 / 0): such a ring draws nothing, so it is not computed.
    if (n < 2)
        return;

    // The amplitude envelope shares half the ring among its passes. With ampRepeats = 1, s is
    // 0.25, so an ampAttack of 0.5 on 80 points lasts aA = 10 steps. The modulation envelope below
    // runs once and is not divided.
    const float s = 0.5f / (ampRepeats + 1.0f);
    const int aA = (int) (ampAttack * s * (float) n);
    const int aD = (int) (s * ampDecay * (float) n);
    const int mA = (int) (modAttack * 0.5f * (float) n);
    const int mD = (int) (modDecay * 0.5f * (float) n);
    const float phase = (g / 50.0f) * detuneScaler;
    const float S = ampSustain, M = modSustain;
    float a = 1.0f;
    int ca = 0, cd = 0, cma = 0, cmd = 0;

    for (int j = 0; j < n; ++j)
    {
        // Dividing by n - 1 puts the last point at a full turn, so the ring closes on its first
        // point when Lr and detuneBaseFrequency are whole numbers.
        const float theta = ((float) j / (float) (n - 1)) * twoPi;
        const float rho = r + La * std::sin (Lr * theta) + Dt * std::sin (detuneBaseFrequency * theta + phase);
        ringPoints[i][j] = { centre.x + rho * std::sin (theta), centre.y + rho * std::cos (theta) };

        float& alpha = alphas[i][j];

        // The attack covers aA + 1 points, from 0 up to a: aA = 4 and a = 1 give 0, 0.25, 0.5,
        // 0.75 and 1.
        if (ca <= aA)
        {
            alpha = aA == 0 ? 0.0f : ((float) ca / (float) aA) * a;
            ++ca;
        }
        else if (cd < aD)
        {
            // Falls towards the sustain level S: with S = 0.5, a = 1 and aD = 4 the alphas are 1,
            // 0.875, 0.75 and 0.625.
            alpha = S + (1.0f - S) * a * (1.0f - (float) cd / (float) aD);
            ++cd;
        }
        else
        {
            // Each repetition peaks lower: ampRepeats = 2 takes a from 1 to 0.5 for a second pass,
            // then to 0, which leaves the rest at sustain. With ampRepeats = 0 the quotient is
            // infinite, so sustain follows the first pass directly.
            a -= 1.0f / ampRepeats;

            if (a <= 0.0f)
            {
                alpha = S;
            }
            else
            {
                // A repetition starts here: the point takes the alpha the restarted
                // attack begins with, not what the previous picture left.
                ca = 0;
                cd = 0;
                alpha = 0.0f;
            }
        }

        float e;

        if (cma <= mA)
        {
            e = mA <= 0 ? 0.0f : (float) cma / (float) mA;
            ++cma;
        }
        else if (cmd <= mD)
        {
            e = M + (1.0f - M) * (mD <= 0 ? 1.0f : 1.0f - (float) cmd / (float) mD);
            ++cmd;
        }
        else
        {
            e = M;
            ++cmd;
        }

        // E blends the plain index x with the enveloped x * e: x = 8, E = 0.5 and e = 0.5 give 4 +
        // 2 = 6. At this angle rings 0 to 6 then keep their alpha and those further in turn
        // transparent.
        const float v = (1.0f - E) * x + E * x * e;

        if (v < g)
            alpha = 0.0f;
    }
}

void qm7visUI::drawRect (CRect)
{
    auto* gr = graphics();

    if (gr == nullptr)
        return;

    const float F = getFloatAttribute ("frequency");
    float I = getFloatAttribute ("mod_index");
    const float E = getFloatAttribute ("timbreenv");
    const float La = getFloatAttribute ("lfo_amount");
    const float Lr = getFloatAttribute ("lfo_rate");
    const float inset = getFloatAttribute ("ring_inset");
    const float Dt = getFloatAttribute ("detune");

    if (std::isnan (I))
        I = 0.0f;

    const float x = std::min (std::max (0.0f, I), maximumIndex);
    const CRect rect = gr->getRect();

    if (drawBackground != 0)
    {
        gr->setFillColor (backColour);
        gr->drawRect (rect, kDrawFilled);
    }

    const float W = (float) rect.width;
    const CPoint centre { W / 2.0f, W / 2.0f };
    const float r0 = W / 2.0f - inset;

    for (int i = 0; i < maxRings; ++i)
        computeRing (i, centre, r0, F, x, E, La, Lr, Dt);

    for (int i = 0; i < maxRings; ++i)
    {
        gr->moveTo (ringPoints[i][0]);
        const int n = ringCounts[i];

        if (n < 2)
            continue;

        for (int j = 1; j < n; ++j)
        {
            // A segment takes the alpha of its end point, so the alpha of point 0 is never used.
            // An alpha of 0.5 on a colour alpha of 255 gives 127.
            CColor c = ringColour;
            c.alpha = (uint8_t) ((int) (alphas[i][j] * (float) ringColour.alpha) & 0xff);
            gr->setFrameColor (c);
            gr->lineTo (ringPoints[i][j]);
        }
    }

    if (bitmap != nullptr)
        gr->drawBitmap (bitmap.get(), { 0.0, 0.0, rect.width, rect.height }, {}, 1.0f);

    if (drawFrame != 0)
    {
        gr->setLineWidth (frameWidth);
        gr->setFrameColor (frameColour);
        const double h = frameWidth / 2; // whole-number division
        // The stroke is centred on its path, so the rectangle moves in by h: a frame width of 3
        // gives h = 1 and a path 2 narrower than the view.
        gr->drawRect ({ rect.x + h, rect.y + h, rect.width - 2 * h, rect.height - 2 * h }, kDrawStroked);
    }
}
