/*
 * Both setters clear the renderings cached from the previous image before recording the new size;
 * setResource also empties the image, leaving it to be decoded later.
 */
#include "views/juceBitmap.h"

void juceBitmap::setImage (const juce::Image& newImage, const void* data, int numBytes, const std::string& name)
{
    image = newImage;
    scaled.clear();
    size = image.isValid() ? CPoint { (double) image.getWidth(), (double) image.getHeight() } : CPoint {};

    // Without data, a resource attached earlier stays attached and loaded keeps its value.
    if (data == nullptr || numBytes < 1)
        return;

    loaded = true;
    resourceData = data;
    resourceSize = numBytes;
    resourceName = name;
}

void juceBitmap::setResource (CPoint pixelSize, const void* data, int numBytes, const std::string& name)
{
    image = {};
    scaled.clear();
    size = pixelSize;
    loaded = true;
    resourceData = data;
    resourceSize = numBytes;
    resourceName = name;
}
