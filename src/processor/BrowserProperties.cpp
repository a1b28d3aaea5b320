#include "processor/BrowserProperties.h"

#include "presets/CheckedXml.h"
#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"

namespace BrowserProperties
{
juce::ValueTree read (const juce::File& file)
{
    return fromDecoded (KV_GzipHandler::getValueTreeFromFile (file), file);
}

juce::ValueTree fromDecoded (juce::ValueTree decoded, const juce::File& file)
{
    auto properties = std::move (decoded);

    if (! properties.isValid() && file.existsAsFile())
        CheckedXml::keepDamagedFile (file);

    if (! properties.isValid())
    {
        properties = juce::ValueTree ("BrowserProperties");
        properties.setProperty (kelvane::zbr::PatchBrowserStateNodes::BrowserVisible, false, nullptr);
        properties.setProperty (kelvane::zbr::PatchBrowserStateNodes::ZBRFontSize, 1, nullptr);
    }

    return properties;
}
} // namespace BrowserProperties
