// The property files ("Lumetra FM.xml", "midi.xml", the standalone's settings)
// saved through the durable writer: JUCE's format, JUCE's timing, never cut short.
#include "PresetTestSupport.h"

#include "presets/KV_DurablePropertiesFile.h"
#include "support/DesktopWindows.h"
#include "support/WriteFaults.h"

#include <gtest/gtest.h>

#include <type_traits>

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

    // JUCE's file read back as JUCE reads it, and reading is no change to save.
    const KV_DurablePropertiesFile read (juces, xmlOptions (-1));
    EXPECT_FALSE (read.needsToBeSaved());
    EXPECT_EQ (read.getValue ("colour"), "green & <blue>");
    EXPECT_EQ (read.getDoubleValue ("plugin-size"), 0.75);
    EXPECT_EQ (read.getXmlValue ("audioSetup")->getStringAttribute ("audioOutputDeviceName"), "system");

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

    // No reference to it reaches JUCE's saving, which is not virtual and would save
    // nothing: a change through the base it has is heard and saved.
    static_assert (! std::is_base_of_v<juce::PropertiesFile, KV_DurablePropertiesFile>);
    juce::PropertySet& base = file;
    base.setValue ("colour", "base");
    EXPECT_TRUE (file.needsToBeSaved());
    EXPECT_TRUE (file.saveIfNeeded());
    EXPECT_EQ (juce::PropertiesFile (target, xmlOptions (-1)).getValue ("colour"), "base");
}

TEST (DurablePropertiesFile, OpensOnlyAFileItsReaderCanTake)
{
    test::ScopedPresetHome home;
    const auto entries = [] (int n)
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");
        for (int i = 0; i < n; ++i)
            text << "  <VALUE name=\"k" << i << "\" val=\"v\"/>\n";
        return text + "</PROPERTIES>\n";
    };

    // A name with no room for ".bad" behind it: the file cannot be moved aside, even by root.
    const auto unmovable = juce::String::repeatedString ("n", 250) + ".xml";

    struct Case
    {
        const char* what;
        juce::String name, text;
        bool read, setAside, usesTheFile;
    };

    const Case cases[] = {
        { "a good file", "good.xml", entries (3), true, false, true },
        { "more entries than JUCE's reader should meet", "many.xml", entries (1100), false, true, true },
        { "a damaged file", "damaged.xml", "<PROPERTIES><VALUE name=", false, true, true },
        { "too many entries, and it cannot be moved", unmovable, entries (1100), false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = home.folder().getChildFile (c.name);
        {
            // Written in place: JUCE's own replace would need a longer temporary name.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (out.writeText (c.text, false, false, nullptr));
        }
        const auto opened = KV_DurablePropertiesFile::openChecked (file, xmlOptions (-1));

        EXPECT_EQ (opened->getValue ("k0") == "v", c.read);
        EXPECT_EQ (file.getSiblingFile (c.name + ".bad").existsAsFile(), c.setAside);
        EXPECT_EQ (opened->getFile() == file, c.usesTheFile);

        // A file left in place that was not read is never written over.
        opened->setValue ("colour", "red");
        EXPECT_EQ (opened->save(), c.usesTheFile);
        if (! c.usesTheFile)
            EXPECT_EQ (file.loadFileAsString(), c.text);
        else
            EXPECT_EQ (juce::PropertiesFile (file, xmlOptions (-1)).getValue ("colour"), "red");
    }
}

