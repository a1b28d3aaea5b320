// Writes the factory presets of FactoryPresets.cpp into a folder, through the
// preset store's own writer, so that their metadata and parameter blocks are
// exactly what the program writes and reads.
//
//   lumetra_make_presets <folder>
//
// Existing .xml files in the folder are replaced; the instrument runs in a
// throwaway home folder, so no settings of the user are touched.

#include "FactoryPresets.h"

#include "presets/Lumetra_PatchManager.h"
#include "processor/KestroTestAudioProcessor.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
bool writeAll (const juce::File& target, const juce::File& home)
{
    const auto factory = home.getChildFile ("factory"), written = home.getChildFile ("written");
    factory.createDirectory();
    written.createDirectory();

    KestroTestAudioProcessor::Options options;
    options.makePatchManager = lumetra::makePatchManager (factory);
    KestroTestAudioProcessor processor (std::move (options));
    auto& controller = processor.getController();
    auto* store = processor.getPatchManager();

    int alpha = 0;
    for (const auto& preset : lumetra::factory::presets())
    {
        for (auto& parameter : controller.declaredParameters)
            parameter->setValue (parameter->defaultValue);

        for (const auto& [name, value] : lumetra::factory::parseSettings (preset.settings))
        {
            const auto found = controller.declaredByName.find (name);
            if (found == controller.declaredByName.end() || ! std::isfinite (value))
            {
                std::cerr << preset.name << ": no parameter setting \"" << name << "\"\n";
                return false;
            }
            found->second->setValue (value);
        }

        controller.setPatchName (preset.name);

        auto metadata = kelvane::zbr::PatchManager::createTemplateMetadata();
        metadata.setProperty ("name", juce::String (preset.name), nullptr);
        metadata.setProperty ("author", "Kelvane", nullptr);
        metadata.setProperty ("collection", juce::String (preset.collection), nullptr);
        metadata.setProperty ("notes", juce::String (preset.notes), nullptr);
        metadata.setProperty ("category", juce::String (preset.category), nullptr);
        for (size_t i = 0; i < preset.types.size(); ++i)
            metadata.setProperty ("types" + juce::String ((int) i), juce::String (preset.types[i]), nullptr);
        for (size_t i = 0; i < preset.timbres.size(); ++i)
            metadata.setProperty ("timbres" + juce::String ((int) i), juce::String (preset.timbres[i]), nullptr);
        metadata.setProperty ("alpha", juce::String (++alpha), nullptr);

        // Overwrite keeps "alpha"; the folder is fresh, so nothing is replaced.
        store->savePatch (metadata, written.getFullPathName(), true);

        if (! written.getChildFile (preset.name + ".xml").existsAsFile())
        {
            std::cerr << "cannot write " << preset.name << ".xml\n";
            return false;
        }
    }

    if (! target.createDirectory())
        return false;
    for (const auto& old : target.findChildFiles (juce::File::findFiles, false, "*.xml"))
        old.deleteFile();
    for (const auto& file : written.findChildFiles (juce::File::findFiles, false, "*.xml"))
        if (! file.copyFileTo (target.getChildFile (file.getFileName())))
            return false;

    return true;
}
} // namespace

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
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ok = writeAll (target, home);
    }
    home.deleteRecursively();

    if (! ok)
    {
        std::cerr << "lumetra_make_presets: failed\n";
        return 1;
    }
    return 0;
}
