#include "processor/BrowserProperties.h"

#include "processor/CheckedXml.h"
#include "processor/KV_GzipHandler.h"

namespace BrowserProperties
{
juce::ValueTree read (const juce::File& file)
{
    auto properties = KV_GzipHandler::getValueTreeFromFile (file);

    if (! properties.isValid() && file.existsAsFile())
        CheckedXml::keepDamagedFile (file);

    if (! properties.isValid())
    {
        properties = juce::ValueTree ("BrowserProperties");
        properties.setProperty ("isBrowserVisible", false, nullptr);
        properties.setProperty ("zbrFontSize", 1, nullptr);
    }

    return properties;
}
} // namespace BrowserProperties
