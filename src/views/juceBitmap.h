#pragma once

#include "views/KestroDrawingTypes.h"
#include "views/ScaledImageCache.h"

#include <juce_graphics/juce_graphics.h>

/** The JUCE holder of an embedded image: created empty by the drawing
    interface's loadBitmap, given its resource by the JUCE surface, and its
    decoded image when first drawn. Message thread. */
class juceBitmap final : public platformBitmap
{
public:
    juceBitmap() = default;
    ~juceBitmap() override = default;

    CPoint* getSize() override { return &size; }

    /** The image becomes image and the size its pixel size ((0, 0) when it is
        invalid). The resource data (not owned; embedded data lives for the
        whole run) and its name are attached only when data is given. */
    void setImage (const juce::Image& image, const void* data, int numBytes, const std::string& name);

    /** Attaches the resource data and its name before anything is decoded: the
        size is the pixel size the data's header gives (the image follows when
        first drawn). */
    void setResource (CPoint pixelSize, const void* data, int numBytes, const std::string& name);

    bool loaded = false;
    CPoint size;
    /** Null until the image is first drawn. */
    juce::Image image;
    /** The image's renderings at the scale it is drawn at. */
    ScaledImageCache scaled;
    const void* resourceData = nullptr;
    int resourceSize = 0;
    std::string resourceName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (juceBitmap)
};
