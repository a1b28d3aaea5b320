/*
 * Hands out file names by trying numbered candidates against both the folder and the names already
 * given, resuming each name where its last search ended.
 */
#include "presets/FreeFileNames.h"

#include "presets/MDL_Manager.h"

namespace kelvane::zbr
{

FreeFileNames::FreeFileNames (juce::File f, int most) : folder (std::move (f)), maxNumber (most)
{
}

juce::File FreeFileNames::next (const juce::String& name)
{
    allTaken = false;

    if (! MDL_Manager::isUsableFileName (name))
        return {};

    auto& number = nextNumber.try_emplace (name, 1).first->second;

    // The stored number itself is advanced, so skipped numbers are not tried again.
    for (; number <= maxNumber; ++number)
    {
        const auto fileName = (number == 1 ? name : name + " (" + juce::String (number) + ")") + ".xml";
        const auto target = folder.getChildFile (fileName);

        // juce::File folds "./" and "../" and takes "~" as the home folder, so check
        // where the path really ends up.
        if (target.getParentDirectory() != folder)
            return {};

        ++probes;

        if (handedOut.count (fileName) == 0 && ! target.exists())
        {
            // Moved on before returning: after "Lead.xml", the next search for "Lead" starts at
            // "Lead (2).xml".
            ++number;
            handedOut.insert (fileName);
            return target;
        }
    }

    allTaken = true;
    return {};
}

} // namespace kelvane::zbr
