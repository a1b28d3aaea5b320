#pragma once

#include "app/QuitSignalWatcher.h"
#include "app/StandaloneFilterWindow.h"
#include "presets/KV_DurablePropertiesFile.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelvane
{

/** The standalone application: keeps the standalone settings file, creates and
    shows the main window, saves the processor state when asked to quit and orders
    the shutdown. Message thread only. */
class PluginStandalone : public juce::JUCEApplication
{
public:
    PluginStandalone();
    ~PluginStandalone() override;

    const juce::String getApplicationName() override { return "Lumetra FM"; }
    const juce::String getApplicationVersion() override { return "1.0.1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    /** Creates the window and shows it; the command line is ignored. */
    void initialise (const juce::String& commandLine) override;
    /** Deletes the window, then writes the settings files that have changes. */
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}

    /** Saves the processor state, dismisses modal components and quits, or tries
        again 100 ms later while modal components were still open. */
    void systemRequestedQuit() override;

    virtual StandaloneFilterWindow* createWindow();

    /** How the standalone settings file "Lumetra FM.settings" is stored: XML, saved
        3 s after a change, in the folder of the program's other settings files. */
    static juce::PropertiesFile::Options getSettingsOptions();

    /** "Lumetra FM.settings", saved through the durable writer. */
    std::unique_ptr<KV_DurablePropertiesFile> settingsFile;
    std::unique_ptr<StandaloneFilterWindow> appWindow;

private:
    std::unique_ptr<QuitSignalWatcher> quitSignals;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStandalone)
};

} // namespace kelvane
