#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

/** The embedded images of the process, decoded when something first draws
    them and kept from then on: an image is decoded at most once, and one that
    is never drawn (the look not shown, a frame the face hides) never is.
    Thread-safe; decoding happens on the thread that asks. */
class EmbeddedImageStore final
{
public:
    /** The decoded image embedded under fileName (the name it was embedded
        from); an invalid image when there is no such resource or it does not
        decode (asked again, it is looked up again). */
    static juce::Image get (const std::string& fileName);

    /** The pixel size of an embedded PNG read from its header, without
        decoding it; (0, 0) for data that is not a PNG. */
    static juce::Point<int> pngSize (const void* data, int numBytes) noexcept;

    /** How many times fileName was decoded since the start or the last forgetAll. */
    static int timesDecoded (const std::string& fileName);

    /** Lets every kept image go (images still drawn stay alive where they are
        held); the next get decodes again. The editor calls it when it closes. */
    static void forgetAll();

private:
    EmbeddedImageStore() = delete;
};
