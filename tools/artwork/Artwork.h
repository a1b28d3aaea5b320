#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

/** The program's PNG artwork, drawn from code so that every picture can be made
    again bit for bit: flat shapes and captions set in the embedded fonts, no
    photographs, no noise, no fetched files. The generator writes these images
    into resources/, where they are committed and embedded. */
namespace lumetra::artwork
{
/** Every PNG the generator draws, by file name, in a fixed order. */
const std::vector<std::string>& fileNames();

/** Draws the image of that file name; an invalid image for a name not in fileNames(). */
juce::Image draw (const std::string& fileName);

/** A caption of a face picture: its text, the box its glyphs fill and its colour. */
struct Caption
{
    juce::String text;
    juce::Rectangle<float> box;
    juce::Colour colour;
};

/** The captions that a face picture holds ("DarkModeFrame-Full.png" is dark and
    full), in drawing order. Message thread (fonts). */
std::vector<Caption> faceCaptions (bool dark, bool full);

/** The captions of each frame of a film strip ("Name-WxH.png", frames H rows high),
    their boxes relative to the frame's top left; empty for an image that is not a
    strip. Message thread (fonts). */
std::vector<std::vector<Caption>> stripCaptions (const std::string& fileName);

/** What the controls sit on in a look: its panel colour, then its ground colour. */
std::vector<juce::Colour> controlGrounds (bool dark);

/** The contrast ratio of two opaque colours, from 1 to 21 (WCAG's). */
double contrast (juce::Colour a, juce::Colour b);

/** How a text in a box reads: the box's most common colour (what the text lies
    on), the pixel that differs most from it (the text), and their contrast. */
struct TextReading
{
    juce::Colour background, text;
    double ratio = 0.0;
};

TextReading readText (const juce::Image& image, juce::Rectangle<int> box);

/** The size of the face and of its background pictures. */
constexpr int faceWidth = 2700, faceHeight = 1800;
} // namespace lumetra::artwork
