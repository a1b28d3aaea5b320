/*
 * Turns the preset table into .xml files by playing each row into one running instrument and
 * saving it through the store. For each preset the parameters are first reset to its starting
 * point, then the parsed settings are applied, the metadata is filled in and the patch is saved to
 * a scratch folder. Only when all presets have been written is the target folder touched. The
 * first problem ends the run with false and a message naming the preset, file or folder concerned.
 */
#include "PresetWriter.h"

#include "FactoryPresets.h"

#include "patch/InstrumentPatch.h"
#include "presets/Lumetra_PatchManager.h"
#include "processor/KestroTestAudioProcessor.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace lumetra::factory
{
namespace
{
/** The stored value of every declared parameter ("- name default minimum maximum
    type stored label..."), by name, as the built-in patch text holds it. The load
    replaces these with the defaults, so they are read from the text itself. */
std::map<std::string, float> storedValues()
{
    std::map<std::string, float> values;
    std::istringstream lines { std::string (builtInPatchText()) };
    std::string line;

    while (std::getline (lines, line))
    {
        if (line.rfind ("- ", 0) != 0)
            continue;

        std::istringstream words (line.substr (2));
        std::string name, number;
        int index = 0;

        // Reads at most six words, so number ends up holding the sixth, the stored value. "- p 0 0
        // 1 t 0.5 Label" gives the name "p" and the number "0.5"; the label is not read. A shorter
        // line leaves index below 6 and is skipped further down.
        for (std::string word; index < 6 && words >> word; ++index)
        {
            if (index == 0)
                name = word;
            number = word;
        }

        char* end = nullptr;
        const float value = std::strtof (number.c_str(), &end);

        if (index == 6 && end != number.c_str() && *end == '\0')
            values[name] = value;
    }

    return values;
}
} // namespace

bool writePresets (const juce::File& target, const juce::File& scratch, std::string& error)
{
    const auto factory = scratch.getChildFile ("factory"), written = scratch.getChildFile ("written");
    factory.createDirectory();
    written.createDirectory();

    KestroTestAudioProcessor::Options options;
    options.makePatchManager = lumetra::makePatchManager (factory);
    KestroTestAudioProcessor processor (std::move (options));
    auto& controller = processor.getController();
    auto* store = processor.getPatchManager();

    const auto stored = storedValues();

    int alpha = 0;
    for (const auto& preset : presets())
    {
        // The same controller serves all presets, so every parameter is set again each time;
        // otherwise a value from the previous preset would carry over into the next.
        for (auto& parameter : controller.getDeclaredParameters())
        {
            if (preset.start == Preset::Start::defaults)
            {
                parameter->setValue (parameter->getDefaultValue());
                continue;
            }

            const auto found = stored.find (parameter->getName());
            if (found == stored.end())
            {
                error = preset.name + ": no stored value for \"" + parameter->getName() + "\"";
                return false;
            }
            // Clamped and truncated like any other value, as the patch's own load does.
            parameter->setValue (found->second);
        }

        for (const auto& [name, value] : parseSettings (preset.settings))
        {
            // An unknown name and a value that is not finite are both refused, which is where the
            // parser's not-a-number values end the run.
            const auto found = controller.getDeclaredByName().find (name);
            if (found == controller.getDeclaredByName().end() || ! std::isfinite (value))
            {
                error = preset.name + ": no parameter setting \"" + name + "\"";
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

        // The file itself is taken as proof that the save worked, so the name has to match the one
        // the store writes.
        if (! written.getChildFile (preset.name + ".xml").existsAsFile())
        {
            error = "cannot write " + preset.name + ".xml";
            return false;
        }
    }

    if (! target.createDirectory())
    {
        error = "cannot make " + target.getFullPathName().toStdString();
        return false;
    }
    // Old presets go before the copy, so a preset dropped or renamed in the table leaves no stale
    // file. A failure while saving returns earlier and leaves them untouched.
    for (const auto& old : target.findChildFiles (juce::File::findFiles, false, "*.xml"))
        old.deleteFile();
    for (const auto& file : written.findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        if (! file.copyFileTo (target.getChildFile (file.getFileName())))
        {
            error = "cannot copy " + file.getFileName().toStdString();
            return false;
        }
    }

    return true;
}
} // namespace lumetra::factory
