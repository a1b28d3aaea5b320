// Draws every PNG of the program's artwork into a folder, by the names the
// patch and the program look them up under (see Artwork.h).
//
//   lumetra_make_artwork <folder>

#include "Artwork.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lumetra_make_artwork <folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
    {
        std::cerr << "cannot make " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& name : lumetra::artwork::fileNames())
    {
        const auto out = folder.getChildFile (name);
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (lumetra::artwork::draw (name), stream))
        {
            std::cerr << "cannot write " << out.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
