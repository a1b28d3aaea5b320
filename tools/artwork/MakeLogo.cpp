// Draws the maker's logo, "KV-logo-white-orange-dot.png": a white "KV" of
// thick strokes with an orange dot after it, on a transparent 400 x 152 image.
// Shapes only, no font, so the picture is the same on every machine.
//
//   lumetra_make_logo <output.png>

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
juce::Image drawLogo()
{
    constexpr int width = 400, height = 152;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    const float top = 16.0f, bottom = 136.0f, stroke = 26.0f;
    juce::Path letters;

    // K: a stem and two arms meeting at its middle.
    letters.addRectangle (20.0f, top, stroke, bottom - top);
    const float kMid = (top + bottom) * 0.5f;
    juce::Path arm;
    arm.startNewSubPath (20.0f + stroke, kMid);
    arm.lineTo (140.0f, top);
    arm.startNewSubPath (20.0f + stroke + 10.0f, kMid - 10.0f);
    arm.lineTo (140.0f, bottom);
    juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (arm, arm);
    letters.addPath (arm);

    // V: two strokes meeting at the bottom.
    juce::Path v;
    v.startNewSubPath (160.0f, top);
    v.lineTo (215.0f, bottom - stroke * 0.5f);
    v.lineTo (270.0f, top);
    juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (v, v);
    letters.addPath (v);

    g.setColour (juce::Colours::white);
    g.fillPath (letters);

    g.setColour (juce::Colour (0xfffe5000));
    g.fillEllipse (300.0f, bottom - 40.0f, 40.0f, 40.0f);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lumetra_make_logo <output.png>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (drawLogo(), stream))
    {
        std::cerr << "cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
