#pragma once

#include "presets/Identifiers.h"
#include "processor/PluginSaveBroadcaster.h"

#include <juce_data_structures/juce_data_structures.h>

/** The user's preferences that belong to no preset, in the tree "user", stored
    compressed in "props.kelvane" in the settings folder. The settings dialogue and
    the editor change the tree; listeners turn changes into patch effects.
    Message thread only; the audio thread reads settings through cached values. */
class UserSettings final : public PluginSaveListener
{
public:
    /** A tree listener that is told each changed setting with its new value. */
    class Listener : public juce::ValueTree::Listener
    {
    public:
        ~Listener() override = default;

        void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
        {
            userSettingChanged (property, changed.getProperty (property));
        }

        virtual void userSettingChanged (const juce::Identifier& setting, const juce::var& value) = 0;
    };

    static const juce::Identifier TopLevelNode;
    // The preset browser's text size step, a key of the browser's own table.
    inline static const juce::Identifier& ZBRFontSize = kelvane::zbr::PatchBrowserStateNodes::ZBRFontSize;
    static const juce::Identifier ActiveMidiChannel;
    static const juce::Identifier PitchBendAmount;
    static const juce::Identifier DarkMode;
    static const juce::Identifier VelocitySensitivity;
    static const juce::Identifier TailOffOnTransportStop;
    static const juce::Identifier MidiLearn;
    static const juce::Identifier MidiClear;

    /** Builds the defaults, then takes from the file every value whose key is a default. */
    UserSettings();
    /** Writes the file once more, unless it holds these settings already. */
    ~UserSettings() override;

    juce::ValueTree& getTree() noexcept { return tree; }

    static juce::File getFileOnDisk();

    /** Writes the whole tree to getFileOnDisk(); false when the write failed, and when
        the file could not be read at start (memory, permissions, an I/O error; it is
        never written over in that run: it holds the settings this run does not know). */
    bool writeToFile();

    /** Writes the tree unless the file is there and holds it already, as this object
        read or last wrote it; false when a needed write failed. */
    bool writeIfChanged();

    void pluginStateSaved (PluginSaveBroadcaster*) override { writeIfChanged(); }

private:
    // Found once: finding the settings folder reads the XDG configuration file.
    const juce::File file;
    juce::ValueTree tree;
    // What the file held when read or last written, when that was exactly the tree;
    // invalid when unknown.
    juce::ValueTree onDisk;
    // The file is there but could not be read (memory, permissions, an I/O error), or
    // is damaged and could not be moved aside: left as it is, never written over.
    bool storedFileUnread = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserSettings)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserSettings)
};
