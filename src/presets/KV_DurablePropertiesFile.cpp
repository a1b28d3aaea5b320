#include "presets/KV_DurablePropertiesFile.h"

#include "engine/KV_DurableWriter.h"
#include "presets/CheckedXml.h"

#include <cstring>

KV_DurablePropertiesFile::Options KV_DurablePropertiesFile::withoutJucesSaving (Options given)
{
    given.doNotSave = true;
    given.millisecondsBeforeSaving = -1;
    return given;
}

KV_DurablePropertiesFile::KV_DurablePropertiesFile (const Options& given)
    : juce::PropertiesFile (withoutJucesSaving (given)),
      target (given.getDefaultFile()),
      savingAllowed (! given.doNotSave),
      delayMs (given.millisecondsBeforeSaving)
{
}

KV_DurablePropertiesFile::KV_DurablePropertiesFile (const juce::File& fileToUse, const Options& given)
    : juce::PropertiesFile (fileToUse, withoutJucesSaving (given)),
      target (fileToUse),
      savingAllowed (! given.doNotSave),
      delayMs (given.millisecondsBeforeSaving)
{
}

KV_DurablePropertiesFile::~KV_DurablePropertiesFile()
{
    delayedSave.stopTimer();
    saveIfNeeded();
}

void KV_DurablePropertiesFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();

    if (delayMs > 0)
        delayedSave.startTimer (delayMs);
    else if (delayMs == 0)
        saveIfNeeded();
}

bool KV_DurablePropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock held (getLock());
    return ! needsToBeSaved() || save();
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

    if (! target.getParentDirectory().createDirectory())
    {
        juce::Logger::writeToLog ("Lumetra FM: " + target.getFullPathName() + " could not be written (no folder)");
        return false;
    }

    if (! KV_DurableWriter::writeText (target, createDocument().toString()))
        return false;

    setNeedsToBeSaved (false);
    return true;
}
