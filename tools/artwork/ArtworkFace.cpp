#include "ArtworkKit.h"

// The face pictures: both looks, the operator panels and every control's caption.

namespace lumetra::artwork
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;

/** A view's box in face pixels (y from the top) from its place in the patch, where
    "ui_y" is the distance of its bottom edge from the bottom of its parent, which
    itself lies parentBottom above the face's bottom. */
juce::Rectangle<int> faceBox (int parentX, int parentBottom, int uiX, int uiY, int width, int height)
{
    return { parentX + uiX, faceHeight - parentBottom - uiY - height, width, height };
}

struct FaceColours
{
    Colour ground, panel, line, text, dim;
    /** Under the view that draws white figures in both looks (the tempo). */
    Colour display;

    /** A caption colour that reads on the panels and the ground of this look. */
    Colour legible (Colour accent) const { return legibleOn (accent, { panel, ground }); }
};

FaceColours faceColours (bool dark)
{
    if (dark)
        return { Colour (0xff18191b), Colour (0xff202124), frameColour, lightGrey, Colour (0xff7d8285), Colour (0xff202124) };
    return { Colour (0xffe6e4df), Colour (0xfff1f0ec), Colour (0xffc4c2bc), Colour (0xff3a3c3f), Colour (0xff85878a), Colour (0xff2a2c2f) };
}

struct Label
{
    const char* text;
    int x, y, w, h; // the control's box in its panel, as the patch places it
    enum Where { above, below } where;
    float size;
};

/** The captions of one operator panel; the order follows the patch's tables. */
std::vector<Label> operatorLabels (bool second)
{
    // OPR1 positions, then OPR2 where the panels differ.
    auto at = [second] (int x1, int y1, int x2, int y2) { return second ? std::pair<int, int> (x2, y2) : std::pair<int, int> (x1, y1); };
    std::vector<Label> labels;
    auto add = [&] (const char* text, std::pair<int, int> p, int w, int h, Label::Where where, float size)
    { labels.push_back ({ text, p.first, p.second, w, h, where, size }); };

    add ("RING", at (138, 1380, 67, 1380), 108, 108, Label::above, 28.0f);
    add ("RATIO", at (337, 1398, 267, 1403), 120, 72, Label::above, 28.0f);
    add ("FREQ", at (546, 1380, 474, 1380), 108, 108, Label::above, 28.0f);
    add ("LFO", at (666, 1408, 596, 1410), 48, 48, Label::below, 16.0f);
    add ("AFT", at (672, 1467, 601, 1467), 37, 37, Label::above, 16.0f);
    add ("BRIGHT", at (138, 1080, 67, 1080), 108, 108, Label::above, 28.0f);
    add ("DISTORT", at (342, 1080, 271, 1080), 108, 108, Label::above, 28.0f);
    add ("TIMBRE", at (547, 1080, 475, 1080), 108, 108, Label::above, 28.0f);
    add ("LFO", at (666, 1108, 596, 1110), 48, 48, Label::below, 16.0f);
    add ("AFT", at (672, 1167, 601, 1167), 37, 37, Label::above, 16.0f);
    add ("VEL", at (138, 1017, 67, 1020), 48, 48, Label::below, 16.0f);
    add ("MOD", at (198, 1018, 127, 1020), 48, 48, Label::below, 16.0f);
    add ("VEL", at (342, 1017, 271, 1020), 48, 48, Label::below, 16.0f);
    add ("AMP", at (402, 1017, 331, 1020), 48, 48, Label::below, 16.0f);
    add ("KEY", at (486, 1017, 415, 1020), 48, 48, Label::below, 16.0f);
    add ("VEL", at (546, 1017, 475, 1020), 48, 48, Label::below, 16.0f);
    add ("MOD", at (606, 1017, 535, 1020), 48, 48, Label::below, 16.0f);
    add ("AFT", at (666, 1020, 595, 1020), 48, 48, Label::below, 16.0f);
    add ("PAN", at (210, 732, 139, 732), 108, 108, Label::above, 28.0f);
    add ("VOLUME", at (474, 732, 404, 732), 108, 108, Label::above, 28.0f);
    add ("AFT", at (378, 819, 307, 819), 37, 37, Label::above, 16.0f);
    add ("VEL", at (474, 672, 403, 672), 48, 48, Label::below, 16.0f);
    add ("AFT", at (534, 672, 463, 672), 48, 48, Label::below, 16.0f);
    if (second)
        add ("XMOD", { 172, 1639 }, 54, 54, Label::below, 16.0f);
    return labels;
}

void drawLabel (Graphics& g, const Label& l, int panelX, int panelBottom, Colour colour)
{
    const auto box = faceBox (panelX, panelBottom, l.x, l.y, l.w, l.h).toFloat();
    const float height = l.size + 4.0f;
    const float width = juce::jmax (box.getWidth() + 40.0f, 80.0f);
    const float top = l.where == Label::above ? box.getY() - height - 4.0f : box.getBottom() + 2.0f;
    caption (g, l.text, { box.getCentreX() - width * 0.5f, top, width, height }, colour, l.size);
}

void drawOperatorPanel (Graphics& g, const FaceColours& c, bool second)
{
    const int panelX = second ? 1979 : 0;
    const Colour colour = second ? opr2Colour : opr1Colour;
    const int visibleWidth = second ? faceWidth - panelX : 800;

    g.setColour (c.panel);
    g.fillRoundedRectangle ((float) panelX + 20.0f, 20.0f, (float) visibleWidth - 40.0f, (float) faceHeight - 40.0f, 20.0f);

    // Title beside the randomise button.
    caption (g, second ? "OPR2" : "OPR1", { (float) panelX + (second ? 67.0f : 138.0f), 92.0f, 110.0f, 72.0f }, c.legible (colour), 60.0f,
             juce::Justification::centredLeft);

    // The two envelope boxes, amplitude below modulation.
    const int boxX = second ? 50 : 121;
    for (int i = 0; i < 2; ++i)
    {
        const bool mod = i == 1;
        const auto box = faceBox (panelX, 0, boxX, mod ? 348 : 60, 560, 252).toFloat();
        // The frame runs round the box, clear of the KEY slider at its left edge.
        g.setColour (c.line);
        g.drawRoundedRectangle (box.expanded (6.0f), 12.0f, 2.0f);
        caption (g, mod ? "MOD" : "AMP", { box.getX() + 4.0f, box.getY() + 30.0f, 52.0f, 30.0f }, c.legible (mod ? modColour : ampColour), 24.0f);
        caption (g, "KEY", { box.getX(), box.getBottom() - 40.0f, 156.0f, 22.0f }, c.legible (c.dim), 18.0f);
        caption (g, "RPT", { box.getX() + 396.0f, box.getBottom() - 40.0f, 156.0f, 22.0f }, c.legible (c.dim), 18.0f);
    }

    for (const auto& label : operatorLabels (second))
        drawLabel (g, label, panelX, 0, c.text);
}

void drawFaceImage (Graphics& g, bool dark, bool full)
{
    const auto c = faceColours (dark);
    g.fillAll (c.ground);

    drawOperatorPanel (g, c, false);
    drawOperatorPanel (g, c, true);

    // Top strip: a plate under the preset name.
    const auto strip = faceBox (870, 1692, 0, 0, 1128, 72).toFloat();
    g.setColour (c.panel);
    g.fillRoundedRectangle (strip.withRight (1975.0f).expanded (8.0f), 12.0f);
    g.setColour (c.line);
    g.drawRoundedRectangle (faceBox (870, 1692, 84, 0, 456, 72).toFloat().reduced (2.0f), 8.0f, 2.0f);

    // Product name under the strip.
    g.setColour (c.text);
    g.setFont (boldFont (56.0f));
    g.drawText ("LUMETRA FM", juce::Rectangle<float> (1150.0f, 130.0f, 400.0f, 64.0f), juce::Justification::centred, false);

    // Macro row: a panel box and the six knob captions.
    g.setColour (c.panel);
    g.fillRoundedRectangle (860.0f, 1530.0f, 980.0f, 250.0f, 16.0f);
    static const char* macros[] = { "MIX", "TIMBRE", "EG1", "EG2", "MOD", "FX" };
    for (int i = 0; i < 6; ++i)
    {
        const auto knob = faceBox (0, 0, 877 + 162 * i, 85, 136, 136).toFloat();
        caption (g, macros[i], { knob.getCentreX() - 60.0f, knob.getY() - 34.0f, 120.0f, 30.0f }, c.text, 26.0f);
    }

    if (! full)
        return;

    // Additional controls: LFO panel, reverb panel, and the Glide, Pitch Env and Tune row.
    const auto lfoPanel = faceBox (0, 0, 861, 1366, 984, 120).toFloat();
    const auto reverbPanel = faceBox (0, 0, 854, 578, 984, 120).toFloat();
    for (auto panel : { lfoPanel, reverbPanel })
    {
        g.setColour (c.panel);
        g.fillRoundedRectangle (panel, 12.0f);
        g.setColour (c.line);
        g.drawRoundedRectangle (panel.reduced (1.0f), 12.0f, 2.0f);
    }
    caption (g, "LFO", { lfoPanel.getX() + 6.0f, lfoPanel.getY() + 30.0f, 72.0f, 48.0f }, c.legible (lfoColour), 36.0f);

    // The tempo box shows white figures in both looks: a dark plate under it.
    g.setColour (c.display);
    g.fillRoundedRectangle (faceBox (861, 1366, 453, 0, 72, 36).toFloat(), 6.0f);
    caption (g, "REVERB", { reverbPanel.getX() + 4.0f, reverbPanel.getY() + 36.0f, 84.0f, 40.0f }, c.text, 24.0f);

    const Label lfoLabels[] = { { "RATE", 83, 32, 72, 72, Label::below, 18.0f },   { "WAVE", 183, 31, 80, 72, Label::below, 18.0f },
                                { "NOISE", 295, 32, 72, 72, Label::below, 18.0f }, { "SYNC", 391, 44, 48, 48, Label::below, 18.0f },
                                { "TEMPO", 453, 0, 72, 36, Label::above, 18.0f },  { "S&H", 609, 32, 72, 72, Label::below, 18.0f },
                                { "SMOOTH", 715, 32, 72, 72, Label::below, 18.0f }, { "INTRO", 822, 32, 72, 72, Label::below, 18.0f } };
    for (const auto& l : lfoLabels)
        drawLabel (g, l, 861, 1366, c.text);

    const Label reverbLabels[] = { { "SIZE", 90, 33, 72, 72, Label::below, 18.0f },  { "DENSITY", 196, 33, 72, 72, Label::below, 18.0f },
                                   { "FILTER", 306, 33, 72, 72, Label::below, 18.0f }, { "DEPTH", 616, 33, 72, 72, Label::below, 18.0f },
                                   { "RATE", 727, 33, 72, 72, Label::below, 18.0f },  { "MIX", 835, 33, 72, 72, Label::below, 18.0f } };
    for (const auto& l : reverbLabels)
        drawLabel (g, l, 854, 578, c.text);
    caption (g, "CHORUS", { reverbPanel.getX() + 616.0f, reverbPanel.getY() + 4.0f, 183.0f, 22.0f }, c.legible (c.dim), 16.0f);

    const Label rowLabels[] = { { "GLIDE", 936, 444, 240, 34, Label::above, 24.0f },
                                { "PITCH ENV", 1206, 425, 288, 62, Label::above, 24.0f },
                                { "TUNE", 1524, 444, 240, 34, Label::above, 24.0f } };
    for (const auto& l : rowLabels)
        drawLabel (g, l, 0, 0, c.text);
}
} // namespace

Image face (bool dark, bool full)
{
    Image image (Image::ARGB, faceWidth, faceHeight, true);
    Graphics g (image);
    drawFaceImage (g, dark, full);
    return image;
}

std::vector<Caption> faceCaptions (bool dark, bool full)
{
    std::vector<Caption> noted;
    Image image (Image::ARGB, faceWidth, faceHeight, true);
    Graphics g (image);
    notedCaptions = &noted;
    drawFaceImage (g, dark, full);
    notedCaptions = nullptr;
    return noted;
}

std::vector<juce::Colour> controlGrounds (bool dark)
{
    const auto c = faceColours (dark);
    return { c.panel, c.ground };
}
} // namespace lumetra::artwork
