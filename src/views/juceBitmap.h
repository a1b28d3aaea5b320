#pragma once

#include "views/KestroDrawingTypes.h"

#include <juce_graphics/juce_graphics.h>

/** The JUCE holder of a decoded image: created empty by the drawing
    interface's loadBitmap and filled by the JUCE surface. Message thread. */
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

    bool loaded = false;
    CPoint size;
    juce::Image image;
    const void* resourceData = nullptr;
    int resourceSize = 0;
    std::string resourceName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (juceBitmap)
};
