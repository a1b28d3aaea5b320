// Writes the factory presets of FactoryPresets.cpp into a folder, through the
// preset store's own writer, so that their metadata and parameter blocks are
// exactly what the program writes and reads.
//
//   lumetra_make_presets <folder>
//
// Existing .xml files in the folder are replaced; the instrument runs in a
// throwaway home folder, so no settings of the user are touched.

#include "PresetWriter.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lumetra_make_presets <folder>\n";
        return 2;
    }

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto home = juce::File::createTempFile ("lumetra-presets");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");

    bool ok = false;
    std::string error;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ok = lumetra::factory::writePresets (target, home, error);
    }
    home.deleteRecursively();

    if (! ok)
    {
        std::cerr << "lumetra_make_presets: " << error << "\n";
        return 1;
    }
    return 0;
}
