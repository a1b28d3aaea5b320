#include "processor/BrowserProperties.h"

#include "presets/CheckedXml.h"
#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"

namespace BrowserProperties
{
juce::ValueTree read (const juce::File& file)
{
    KV_GzipHandler::ReadFailure failure;
    auto decoded = KV_GzipHandler::getValueTreeFromFile (file, failure);
    return fromDecoded (std::move (decoded), file, KV_GzipHandler::describe (failure));
}

juce::ValueTree fromDecoded (juce::ValueTree decoded, const juce::File& file, const juce::String& whyNot)
{
    auto properties = std::move (decoded);

    if (! properties.isValid() && file.existsAsFile())
        CheckedXml::keepDamagedFile (file, whyNot);

    if (! properties.isValid())
    {
        properties = juce::ValueTree ("BrowserProperties");
        properties.setProperty (kelvane::zbr::PatchBrowserStateNodes::BrowserVisible, false, nullptr);
        properties.setProperty (kelvane::zbr::PatchBrowserStateNodes::ZBRFontSize, 1, nullptr);
    }

    return properties;
}
} // namespace BrowserProperties
