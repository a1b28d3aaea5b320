#include "processor/UserSettings.h"

#include "presets/CheckedXml.h"
#include "presets/KV_GzipHandler.h"
#include "presets/Paths.h"

const juce::Identifier UserSettings::TopLevelNode { "user" };
const juce::Identifier UserSettings::ActiveMidiChannel { "activeMidiChannel" };
const juce::Identifier UserSettings::PitchBendAmount { "pitchBendAmount" };
const juce::Identifier UserSettings::DarkMode { "darkMode" };
const juce::Identifier UserSettings::VelocitySensitivity { "velocitySensitivity" };
const juce::Identifier UserSettings::TailOffOnTransportStop { "allowTailOffOnTransportStop" };
const juce::Identifier UserSettings::MidiLearn { "midiLean" };
const juce::Identifier UserSettings::MidiClear { "midiClear" };

UserSettings::UserSettings() : file (getFileOnDisk()), tree (TopLevelNode)
{
    tree.setProperty (ZBRFontSize, 1, nullptr);
    tree.setProperty (ActiveMidiChannel, 0, nullptr);
    tree.setProperty (PitchBendAmount, 3, nullptr);
    tree.setProperty (DarkMode, true, nullptr);
    tree.setProperty (VelocitySensitivity, 1, nullptr);
    tree.setProperty (TailOffOnTransportStop, true, nullptr);
    tree.setProperty (MidiLearn, false, nullptr);
    tree.setProperty (MidiClear, false, nullptr);

    KV_GzipHandler::ReadFailure failure;
    FileIdentity read;
    int error = 0;
    const auto stored = KV_GzipHandler::getValueTreeFromFile (file, failure, read, error);

    // Rewritten at the first change: a damaged (or oversized) file is kept beside it
    // first, and one that cannot be moved is not written over. A whole file that met
    // a memory limit, or one the system would not let us read, holds the user's
    // settings still: this run goes on with the defaults and never writes over it.
    if (! stored.isValid() && KV_GzipHandler::isFileAtFault (failure))
        storedFileUnread = ! CheckedXml::keepDamagedFile (file, KV_GzipHandler::describe (failure));

    if (failure == KV_GzipHandler::ReadFailure::unreadable)
    {
        storedFileUnread = true;
        CheckedXml::reportUnreadable (file, error);
    }

    if (failure == KV_GzipHandler::ReadFailure::noMemory)
    {
        storedFileUnread = true;
        juce::Logger::writeToLog ("Lumetra FM: " + file.getFullPathName() + " " + KV_GzipHandler::describe (failure)
                                  + "; defaults are used for this run, and the file is kept as it is");
    }

    // Only known keys are taken; the stored values keep the types they were written with.
    for (int i = 0; i < stored.getNumProperties(); ++i)
    {
        const auto key = stored.getPropertyName (i);

        if (tree.hasProperty (key))
            tree.setProperty (key, stored.getProperty (key), nullptr);
    }

    // A file that holds exactly these settings need not be written again.
    if (stored.isEquivalentTo (tree))
        onDisk = tree.createCopy();
}

UserSettings::~UserSettings()
{
    writeIfChanged();
}

juce::File UserSettings::getFileOnDisk()
{
    return Paths::getSettingsFolder().getChildFile ("props.kelvane");
}

bool UserSettings::writeToFile()
{
    if (storedFileUnread || ! KV_GzipHandler::writeValueTreeToFile (tree, file))
        return false;

    onDisk = tree.createCopy();
    return true;
}

bool UserSettings::writeIfChanged()
{
    if (onDisk.isValid() && tree.isEquivalentTo (onDisk) && file.existsAsFile())
        return true;

    return writeToFile();
}
