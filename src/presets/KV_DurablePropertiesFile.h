#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** A property file ("Lumetra FM.xml", "midi.xml", the standalone's ".settings")
    in JUCE's format, saved through KV_DurableWriter: JUCE's own save does not see
    a short write and could leave the file cut short. JUCE reads the file; this
    class writes it, after the options' delay, on save and saveIfNeeded and when
    it ends. It is a property set and no juce::PropertiesFile, so no reference to
    it can reach JUCE's own saving (which is not virtual and would save nothing):
    every change, through whatever reference, is heard here. Message thread. */
class KV_DurablePropertiesFile : public juce::PropertySet
{
public:
    using Options = juce::PropertiesFile::Options;

    /** The options' own file. */
    explicit KV_DurablePropertiesFile (const Options& given);
    /** Another file with these options (an invalid File: nothing is read or saved). */
    KV_DurablePropertiesFile (const juce::File& fileToUse, const Options& given);
    /** Saves what is pending. */
    ~KV_DurablePropertiesFile() override;

    /** The file checked first (CheckedXml::setAsideIfUnreadable, its root "PROPERTIES"):
        a damaged or oversized one is moved aside, so that JUCE's reader never sees it
        and the defaults stand; one that cannot be moved (a read-only folder) is
        neither read nor ever overwritten: the set is opened on no file. */
    static std::unique_ptr<KV_DurablePropertiesFile> openChecked (const juce::File& file, const Options& options);

    /** Writes the values now, whether or not they changed. False, with the old
        file in place and a line in the log, when it could not be written. */
    bool save();

    /** Writes when something changed since the last save. */
    bool saveIfNeeded();

    bool needsToBeSaved() const;
    void setNeedsToBeSaved (bool needsToBeSaved);

    /** The file it reads and saves (an invalid File for none). */
    const juce::File& getFile() const noexcept { return target; }

    /** How many entries JUCE's reader took from the file when the set was opened:
        none for a missing file or one openChecked set aside. JUCE's reader time
        grows with the square of this number. */
    int getNumEntriesRead() const noexcept { return entriesRead; }

    /** The document save writes, as JUCE's own saving forms it. */
    juce::XmlElement createDocument();

protected:
    void propertyChanged() override;

private:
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
    bool changed = false;
    int entriesRead = 0;
    DelayedSave delayedSave { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KV_DurablePropertiesFile)
};
