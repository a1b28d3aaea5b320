// The property files ("Lumetra FM.xml", "midi.xml", the standalone's settings)
// saved through the durable writer: JUCE's format, JUCE's timing, never cut short.
#include "PresetTestSupport.h"

#include "presets/KV_DurablePropertiesFile.h"
#include "support/DesktopWindows.h"
#include "support/WriteFaults.h"

#include <gtest/gtest.h>

namespace
{
juce::PropertiesFile::Options xmlOptions (int delayMs)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = delayMs;
    return options;
}

/** Values of every kind the program stores: plain text, a number, a device setup's XML. */
void fill (juce::PropertySet& values)
{
    values.setValue ("colour", "green & <blue>");
    values.setValue ("plugin-size", 0.75);
    values.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");
    values.setValue ("cc7", "mix depth ");
}
} // namespace

TEST (DurablePropertiesFile, WritesWhatJuceWouldAndReadsBack)
{
    test::ScopedPresetHome home;
    const auto ours = home.folder().getChildFile ("ours.xml");
    const auto juces = home.folder().getChildFile ("juces.xml");

    {
        KV_DurablePropertiesFile file (ours, xmlOptions (-1));
        fill (file);
        ASSERT_TRUE (file.save());
        EXPECT_FALSE (file.needsToBeSaved());
    }
    {
        juce::PropertiesFile file (juces, xmlOptions (-1));
        fill (file);
        ASSERT_TRUE (file.save());
    }

    EXPECT_EQ (ours.loadFileAsString(), juces.loadFileAsString());

    const juce::PropertiesFile back (ours, xmlOptions (-1));
    EXPECT_EQ (back.getValue ("colour"), "green & <blue>");
    EXPECT_EQ (back.getValue ("cc7"), "mix depth ");
    EXPECT_EQ (back.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "JACK");
}

TEST (DurablePropertiesFile, SavesWhenJuceWouldAndOnlyWhole)
{
    test::ScopedPresetHome home;
    const auto target = home.folder().getChildFile ("settings.xml");

    struct Case
    {
        const char* what;
        int delayMs;
        bool savedAtOnce;
    };

    for (const auto& c : { Case { "at once", 0, true }, Case { "after a delay", 20, false }, Case { "on request", -1, false } })
    {
        SCOPED_TRACE (c.what);
        target.deleteFile();
        {
            KV_DurablePropertiesFile file (target, xmlOptions (c.delayMs));
            file.setValue ("colour", "red");
            EXPECT_EQ (target.existsAsFile(), c.savedAtOnce);

            if (c.delayMs > 0)
            {
                ASSERT_TRUE (test::pumpUntil ([&] { return target.existsAsFile(); }));
                EXPECT_FALSE (file.needsToBeSaved());
            }

            file.setValue ("colour", "blue");
        }

        // What was pending is written when the file ends.
        EXPECT_EQ (juce::PropertiesFile (target, xmlOptions (-1)).getValue ("colour"), "blue");
    }

    // A full disk: nothing reports success, the old file stays whole, the change stays pending.
    KV_DurablePropertiesFile file (target, xmlOptions (-1));
    const auto before = target.loadFileAsString();
    file.setValue ("colour", juce::String::repeatedString ("long ", 1000));
    {
        const test::WriteFaults full;
        EXPECT_FALSE (file.save());
        EXPECT_FALSE (file.saveIfNeeded());
    }
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_TRUE (file.needsToBeSaved());
    EXPECT_TRUE (file.saveIfNeeded());
    EXPECT_TRUE (target.loadFileAsString().contains ("long long"));

    // JUCE's own save never writes it (a call through the base does nothing).
    file.setValue ("colour", "base");
    EXPECT_FALSE (static_cast<juce::PropertiesFile&> (file).save());
    EXPECT_TRUE (target.loadFileAsString().contains ("long long"));
}
