#include "views/juceBitmap.h"

void juceBitmap::setImage (const juce::Image& newImage, const void* data, int numBytes, const std::string& name)
{
    image = newImage;
    size = image.isValid() ? CPoint { (double) image.getWidth(), (double) image.getHeight() } : CPoint {};

    if (data == nullptr || numBytes < 1)
        return;

    loaded = true;
    resourceData = data;
    resourceSize = numBytes;
    resourceName = name;
}
