#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

/** The embedded images of the process, decoded when something first draws
    them and kept from then on: an image is decoded at most once, and one that
    is never drawn (the look not shown, a frame the face hides) never is.
    Thread-safe; decoding happens on the thread that asks, or on a worker of
    prefetch, whose result the asking thread then waits for. */
class EmbeddedImageStore final
{
public:
    /** The decoded image embedded under fileName (the name it was embedded
        from); an invalid image when there is no such resource or it does not
        decode (asked again, it is looked up again). */
    static juce::Image get (const std::string& fileName);

    /** Starts decoding the named images, in this order, on a worker thread, so
        that a later get finds them ready (or waits for the one in flight rather
        than decoding it again). For images certain to be drawn soon, such as a
        face's full-frame artwork while the program still starts. Any thread. */
    static void prefetch (std::vector<std::string> fileNames);

    /** Waits until every prefetch started so far has finished. Any thread. */
    static void waitForPrefetches();

    /** Decodes image file bytes into the same image, pixel for pixel, as JUCE's
        loader; PNGs (the embedded artwork) are read straight into the image, without
        JUCE's intermediate copy. A damaged PNG gives an invalid image. Any thread. */
    static juce::Image decode (const void* data, int numBytes);

    /** The pixel size of an embedded PNG read from its header, without
        decoding it; (0, 0) for data that is not a PNG. */
    static juce::Point<int> pngSize (const void* data, int numBytes) noexcept;

    /** How many times fileName was decoded since the start or the last forgetAll. */
    static int timesDecoded (const std::string& fileName);

    /** Lets every kept image go (images still drawn stay alive where they are
        held); the next get decodes again. Waits for decodes in flight. The
        editor calls it when it closes. */
    static void forgetAll();

private:
    EmbeddedImageStore() = delete;
};
