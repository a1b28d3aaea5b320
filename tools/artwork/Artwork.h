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

/** The size of the face and of its background pictures. */
constexpr int faceWidth = 2700, faceHeight = 1800;
} // namespace lumetra::artwork
