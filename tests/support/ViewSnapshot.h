#pragma once

#include "engine/SimpleObject.h"
#include "views/KestroGraphics.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <functional>
#include <string>
#include <vector>

namespace test
{
/** A patch object with nothing but attributes, to stand behind a view. */
class ViewModel final : public SimpleObject
{
public:
    ViewModel() : SimpleObject (0, nullptr) { setTypeName ("viewmodel"); }

    void render (int) override {}
    void floatvalue (int, const float*) override {}
};

/** A view that hands its surface to draw on every paint and counts its hooks.
    It creates its host (KestroGraphicsJUCEInterface::createFor) and sizes it. */
class DrawingView final : public KestroGraphics
{
public:
    DrawingView (SimpleObject& model, int width, int height);

    KestroGraphicsJUCEInterface& host() const { return *KestroGraphicsJUCEInterface::of (this); }
    KestroGraphicsJUCE& surface() const { return host().surface; }

    void refreshAttributes() override { ++refreshes; }
    void drawRect (CRect r) override;

    /** Called from drawRect with the surface, during a paint. */
    std::function<void (KestroGraphicsJUCE&)> draw;
    int refreshes = 0;
    int paints = 0;
};

/** Holds a view's host in a parent of known size, placed there as the editor
    places it ("ui_x" from the left, "ui_y" from the bottom), and takes pictures
    of it. Destroy it before the view. */
class ViewSnapshot
{
public:
    ViewSnapshot (KestroGraphicsJUCEInterface& host, int parentWidth, int parentHeight);
    ~ViewSnapshot();

    /** Paints the host (its paint runs, placement included) into an image of its size. */
    juce::Image take();

    /** The pixel at (x, y) of an image, y counted from its top row. */
    static juce::Colour pixel (const juce::Image& image, int x, int y);

    /** The rows (from the top) in which some pixel differs from background. */
    static std::vector<int> litRows (const juce::Image& image, juce::Colour background);

    /** Writes the image as a PNG under the test home's "snapshots" folder (to
        look at while working); returns the file. */
    static juce::File save (const juce::Image& image, const std::string& name);

    juce::Component parent;

private:
    KestroGraphicsJUCEInterface& host;
};
} // namespace test
