#pragma once

#include <juce_events/juce_events.h>

class PluginSaveBroadcaster;

/** Told, synchronously, whenever the host saves the processor state. Message thread. */
class PluginSaveListener
{
public:
    virtual ~PluginSaveListener() = default;
    virtual void pluginStateSaved (PluginSaveBroadcaster* broadcaster) = 0;
};

/** The processor's side: keeps the save listeners and tells each one in turn. */
class PluginSaveBroadcaster : public juce::ChangeBroadcaster
{
public:
    void addSaveListener (PluginSaveListener* l) { saveListeners.add (l); }
    void removeSaveListener (PluginSaveListener* l) { saveListeners.remove (l); }

    /** Calls pluginStateSaved on every listener, on the calling thread. */
    void callSaveListeners()
    {
        saveListeners.call ([this] (PluginSaveListener& l) { l.pluginStateSaved (this); });
    }

private:
    juce::ListenerList<PluginSaveListener> saveListeners;
};
