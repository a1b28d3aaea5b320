/*
 * Draws components into images without a window, compares colours and stores pictures for tests.
 */
#include "GuikitTestSupport.h"

#include <cstdlib>

namespace test
{
juce::Image paintComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    component.paintEntireComponent (g, true);
    return image;
}

bool nearlySameColour (juce::Colour a, juce::Colour b, int tolerance)
{
    // The channels promote to int before subtracting, so 3 against 5 gives -2 and abs makes it 2,
    // with no wrap-around.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

juce::File saveSnapshot (const juce::Image& image, const std::string& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("snapshots")
                          .getChildFile (juce::String (name) + ".png");
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to a file that exists, so an old snapshot must go first, or the new
    // PNG would follow its bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace test
