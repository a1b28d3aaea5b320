/*
 * Loads the browser properties and decides whether the file behind them may be replaced later. A
 * failure that says nothing about the content returns the defaults directly; the other outcomes go
 * through fromDecoded, which accepts any valid tree without checking its type or properties.
 */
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
    FileIdentity identity;
    int error = 0;
    auto decoded = KV_GzipHandler::getValueTreeFromFile (file, failure, identity, error);
    unread = failure == KV_GzipHandler::ReadFailure::noMemory || failure == KV_GzipHandler::ReadFailure::unreadable;

    if (failure == KV_GzipHandler::ReadFailure::unreadable)
    {
        CheckedXml::reportUnreadable (file, error);
        return defaults();
    }

    if (unread)
    {
        juce::Logger::writeToLog ("Lumetra FM: " + file.getFullPathName() + " " + KV_GzipHandler::describe (failure)
                                  + "; defaults are used for this run, and the file is kept as it is");
        return defaults();
    }

    // Runs before the existence test below: it may move a damaged file away, and only one still in
    // place then sets unread.
    auto properties = fromDecoded (std::move (decoded), file, KV_GzipHandler::describe (failure));

    // A damaged file that could not be moved aside is not written over either.
    unread = KV_GzipHandler::isFileAtFault (failure) && file.existsAsFile();
    return properties;
}

juce::ValueTree fromDecoded (juce::ValueTree decoded, const juce::File& file, const juce::String& whyNot)
{
    if (decoded.isValid())
        return decoded;

    // A missing file arrives here as an invalid tree too, with nothing to keep.
    if (file.existsAsFile())
        CheckedXml::keepDamagedFile (file, whyNot);

    return defaults();
}
} // namespace BrowserProperties
