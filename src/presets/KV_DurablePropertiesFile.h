#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A JUCE property file ("Lumetra FM.xml", "midi.xml", the standalone's
    ".settings") that is saved through KV_DurableWriter: JUCE's own save does not
    see a short write and could leave the file cut short. The file and its XML
    are JUCE's; JUCE itself never writes it (its saving is switched off), this
    class does, after the same delay, on save and saveIfNeeded and when it ends.
    Message thread. */
class KV_DurablePropertiesFile : public juce::PropertiesFile
{
public:
    /** The options' own file. */
    explicit KV_DurablePropertiesFile (const Options& given);
    /** Another file with these options (an invalid File: nothing is saved). */
    KV_DurablePropertiesFile (const juce::File& fileToUse, const Options& given);
    /** Saves what is pending. */
    ~KV_DurablePropertiesFile() override;

    /** Writes the values now, whether or not they changed. False, with the old
        file in place and a line in the log, when it could not be written. */
    bool save();

    /** Writes when something changed since the last save. */
    bool saveIfNeeded();

    /** The document save writes, as JUCE's own saving forms it. */
    juce::XmlElement createDocument();

protected:
    void propertyChanged() override;

private:
    static Options withoutJucesSaving (Options given);

    struct DelayedSave final : juce::Timer
    {
        explicit DelayedSave (KV_DurablePropertiesFile& o) : owner (o) {}
        void timerCallback() override
        {
            stopTimer();
            owner.saveIfNeeded();
        }
        KV_DurablePropertiesFile& owner;
    };

    const juce::File target;
    const bool savingAllowed;
    const int delayMs;
    DelayedSave delayedSave { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_DurablePropertiesFile)
};
