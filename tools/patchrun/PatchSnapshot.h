#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <string>

class SimpleObjectController;
class SimpleObject;

namespace lumetra
{

/** The face of a loaded patch without a window: the view of every object whose
    "ui" is non-zero, built into a canvas of the header's "canvas_ui_width" by
    "canvas_ui_height" filled with "canvas_colour", placed as the editor places
    them ("ui_x" from the left, "ui_y" from the bottom; children of a container
    inside its view), then painted into a PNG.

    Needs JUCE's message manager on this thread. Message thread. */
class PatchSnapshot
{
public:
    /** Builds the views now, so rendering afterwards drives them as it would a face. */
    explicit PatchSnapshot (SimpleObjectController& controller);
    ~PatchSnapshot();

    /** False with a one-line message when the header gives no canvas size, or one
        beyond maxSide or maxPixels. */
    bool hasCanvas (std::string& error) const;

    /** The largest canvas a snapshot paints: its image is allocated whole, four bytes
        a pixel (128 MB at most). The built-in face is 2,700 by 1,800. */
    static constexpr int maxSide = 16384;
    static constexpr int64_t maxPixels = int64_t (1) << 25;

    /** Runs the messages still pending, paints the canvas and writes it as PNG.
        False with a one-line message when the file cannot be written. */
    bool write (const std::string& file, std::string& error);

    /** How many views were built. */
    int numViews() const noexcept { return views; }

private:
    bool hasCanvas() const noexcept;
    void buildViews (juce::Component& parent, const std::vector<SimpleObject*>& list);

    class Canvas;
    std::unique_ptr<Canvas> canvas;
    std::string widthText, heightText; // as the header gives them
    int views = 0;
};

} // namespace lumetra
