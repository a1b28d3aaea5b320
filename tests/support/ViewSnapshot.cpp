/*
 * Paints a view through its JUCE host without a window and reads the result back as pixels.
 * DrawingView makes its host on construction and hands the surface to the test's callback at each
 * paint. ViewSnapshot parents that host, and take renders the image that the static helpers
 * inspect or save.
 */
#include "ViewSnapshot.h"

namespace test
{
DrawingView::DrawingView (SimpleObject& m, int width, int height) : KestroGraphics (&m)
{
    auto* h = KestroGraphicsJUCEInterface::createFor (*this);
    h->setSize (width, height);
}

void DrawingView::drawRect (CRect)
{
    ++paints;

    if (draw)
        draw (surface());
}

//==============================================================================
ViewSnapshot::ViewSnapshot (KestroGraphicsJUCEInterface& h, int parentWidth, int parentHeight) : host (h)
{
    parent.setSize (parentWidth, parentHeight);
    parent.addAndMakeVisible (host);

    // Turns a distance from the bottom into JUCE's top-down y: parent height 100, ui_y 10 and host
    // height 20 give 70.
    if (host.object != nullptr)
        host.setTopLeftPosition ((int) host.object->getFloatAttribute ("ui_x"),
                                 parentHeight - (int) host.object->getFloatAttribute ("ui_y") - host.getHeight());
}

ViewSnapshot::~ViewSnapshot()
{
    parent.removeChildComponent (&host);
}

juce::Image ViewSnapshot::take()
{
    return host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f);
}

juce::Colour ViewSnapshot::pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

std::vector<int> ViewSnapshot::litRows (const juce::Image& image, juce::Colour background)
{
    std::vector<int> rows;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // The comparison is exact, and one differing pixel is enough to list the row once.
            if (image.getPixelAt (x, y) != background)
            {
                rows.push_back (y);
                break;
            }
        }
    }

    return rows;
}

juce::File ViewSnapshot::save (const juce::Image& image, const std::string& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("snapshots");
    folder.createDirectory();
    auto file = folder.getChildFile (juce::String (name) + ".png");
    // FileOutputStream appends to an existing file, so an old picture must go first.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (out.openedOk())
        png.writeImageToStream (image, out);

    return file;
}
} // namespace test
