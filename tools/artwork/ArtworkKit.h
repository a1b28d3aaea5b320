#pragma once

#include "Artwork.h"

#include <functional>
#include <initializer_list>

/* What the pictures share: the patch's colours, the embedded fonts, captions and
   film strips. The generator's own files use it; Artwork.h is what the tool and
   the tests see. Message thread (fonts). */
namespace lumetra::artwork
{
// The patch's colour variables, so that the pictures match the controls over them.
inline const juce::Colour opr1Colour (0xff19f1b5), opr2Colour (0xffff56da), lfoColour (0xffff915d);
inline const juce::Colour ampColour (0xff00d4ff), modColour (0xff6797ff), frameColour (0xff343739);
inline const juce::Colour makerOrange (0xfffe5000), lightGrey (0xffb3bab9), nearBlack (0xff111111);

juce::Font boldFont (float height);

/** Where captions are noted while a face is drawn for faceCaptions; null otherwise. */
extern std::vector<Caption>* notedCaptions;

/** Sets text in the caption font, and notes it while notedCaptions is set. */
void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Colour colour, float height,
              juce::Justification where = juce::Justification::centred);

/** The colour itself when it reads at 4.5:1 against every ground given; else the
    nearest shade of it, towards black on light grounds and towards white on dark
    ones, that does. The accents keep their hue. */
juce::Colour legibleOn (juce::Colour colour, std::initializer_list<juce::Colour> grounds);

/** A vertical film strip: frame k is drawn by drawFrame into its own band only. */
juce::Image strip (int width, int height, int frames,
                   const std::function<void (juce::Graphics&, juce::Rectangle<float>, int)>& drawFrame);

/** The face picture of a look (ArtworkFace.cpp). */
juce::Image face (bool dark, bool full);
} // namespace lumetra::artwork
