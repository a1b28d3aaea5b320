/*
 * Keeps a property set and its XML file in step. The values are read once, on construction; each
 * later change sets a flag, and the whole set is written at once, after a delay or on request. The
 * flag and the values are guarded by the set's own lock, which the saving methods take again from
 * within one another, as a re-entrant JUCE lock allows.
 */
#include "presets/KV_DurablePropertiesFile.h"

#include "engine/KV_DurableWriter.h"
#include "presets/CheckedXml.h"

#include <cstring>

namespace
{
/** The values in the file as JUCE's reader takes them from its XML form (the
    only one written), read here with a descriptor that no process started
    meanwhile inherits (JUCE's own is not close-on-exec). */
juce::StringPairArray readValues (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    // When case is ignored, "Gain" and "gain" in the file become one entry, and the later value
    // wins.
    juce::StringPairArray values (options.ignoreCaseOfKeyNames);
    const auto document = file == juce::File() ? nullptr : CheckedXml::parseFile (file);

    if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
        return values;

    for (const auto* entry : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = entry->getStringAttribute ("name");

        // An entry without a name is dropped. A child element takes precedence over "val" and is
        // turned back into one line of text, the reverse of what createDocument does.
        if (name.isNotEmpty())
            values.set (name, entry->getFirstChildElement() != nullptr
                                  ? entry->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                  : entry->getStringAttribute ("val"));
    }

    return values;
}
} // namespace

KV_DurablePropertiesFile::KV_DurablePropertiesFile (const Options& given)
    : KV_DurablePropertiesFile (given.getDefaultFile(), given)
{
}

KV_DurablePropertiesFile::KV_DurablePropertiesFile (const juce::File& fileToUse, const Options& given)
    : juce::PropertySet (given.ignoreCaseOfKeyNames),
      target (fileToUse),
      savingAllowed (! given.doNotSave),
      delayMs (given.millisecondsBeforeSaving)
{
    // Taken as they are, not set one by one: reading is no change.
    getAllProperties() = readValues (target, given);
    // Counted after repeated names have merged, so it can be lower than the number of VALUE
    // elements.
    entriesRead = getAllProperties().size();
}

std::unique_ptr<KV_DurablePropertiesFile> KV_DurablePropertiesFile::openChecked (const juce::File& file, const Options& options)
{
    if (! CheckedXml::setAsideIfUnreadable (file, "PROPERTIES"))
        return std::make_unique<KV_DurablePropertiesFile> (juce::File(), options);

    return std::make_unique<KV_DurablePropertiesFile> (file, options);
}

KV_DurablePropertiesFile::~KV_DurablePropertiesFile()
{
    // Stopped first, so that no delayed save is left waiting on an object that is going away.
    delayedSave.stopTimer();
    saveIfNeeded();
}

void KV_DurablePropertiesFile::propertyChanged()
{
    {
        const juce::ScopedLock held (getLock());
        changed = true;
    }

    // Each change restarts the delay, so a burst of changes ends in one write. Zero saves at once;
    // a negative delay starts nothing, and the change waits for an explicit save or the
    // destructor.
    if (delayMs > 0)
        delayedSave.startTimer (delayMs);
    else if (delayMs == 0)
        saveIfNeeded();
}

bool KV_DurablePropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock held (getLock());
    // Nothing pending counts as success, so false means that a needed save failed.
    return ! changed || save();
}

bool KV_DurablePropertiesFile::needsToBeSaved() const
{
    const juce::ScopedLock held (getLock());
    return changed;
}

void KV_DurablePropertiesFile::setNeedsToBeSaved (bool needsToBeSaved)
{
    const juce::ScopedLock held (getLock());
    // Passing false drops the pending write but keeps the values in memory.
    changed = needsToBeSaved;
}

juce::XmlElement KV_DurablePropertiesFile::createDocument()
{
    const juce::ScopedLock held (getLock());
    juce::XmlElement doc ("PROPERTIES");
    const auto& values = getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        const auto& value = values.getAllValues()[i];
        e->setAttribute ("name", values.getAllKeys()[i]);

        // As JUCE stores them: a value that is XML (the device setup) as an element.
        const auto* bytes = value.toRawUTF8();

        // Looking for '<' first spares most values a parse. Text such as "a < b" passes that test
        // but is no XML, so it is stored as an attribute.
        if (auto child = value.containsChar ('<') ? CheckedXml::parse (bytes, std::strlen (bytes)) : nullptr)
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", value);
    }

    return doc;
}

bool KV_DurablePropertiesFile::save()
{
    const juce::ScopedLock held (getLock());
    delayedSave.stopTimer();

    if (! savingAllowed || target == juce::File() || target.isDirectory())
        return false;

    if (KV_DurableWriter::makeFolder (target.getParentDirectory()) != 0)
    {
        juce::Logger::writeToLog ("Lumetra FM: " + target.getFullPathName() + " could not be written (no folder)");
        return false;
    }

    if (! KV_DurableWriter::writeText (target, createDocument().toString()))
        return false;

    // Cleared only after a successful write: after a failure the flag keeps its value, so a
    // pending change is tried again by the next saveIfNeeded.
    changed = false;
    return true;
}
