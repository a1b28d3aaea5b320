#include "processor/BrowserProperties.h"

#include "presets/CheckedXml.h"
#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"

namespace BrowserProperties
{
namespace
{
juce::ValueTree defaults()
{
    juce::ValueTree properties ("BrowserProperties");
    properties.setProperty (kelvane::zbr::PatchBrowserStateNodes::BrowserVisible, false, nullptr);
    properties.setProperty (kelvane::zbr::PatchBrowserStateNodes::ZBRFontSize, 1, nullptr);
    return properties;
}
} // namespace

juce::ValueTree read (const juce::File& file, bool& unread)
{
    KV_GzipHandler::ReadFailure failure;
    auto decoded = KV_GzipHandler::getValueTreeFromFile (file, failure);
    unread = failure == KV_GzipHandler::ReadFailure::noMemory;

    if (unread)
    {
        juce::Logger::writeToLog ("Lumetra FM: " + file.getFullPathName() + " " + KV_GzipHandler::describe (failure)
                                  + "; defaults are used for this run, and the file is kept as it is");
        return defaults();
    }

    return fromDecoded (std::move (decoded), file, KV_GzipHandler::describe (failure));
}

juce::ValueTree fromDecoded (juce::ValueTree decoded, const juce::File& file, const juce::String& whyNot)
{
    if (decoded.isValid())
        return decoded;

    if (file.existsAsFile())
        CheckedXml::keepDamagedFile (file, whyNot);

    return defaults();
}
} // namespace BrowserProperties
