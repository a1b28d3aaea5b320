#include "app/KelvanePluginStandalone.h"

#include "app/ProgramStart.h"
#include "presets/Paths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <system_error>
#include <thread>

namespace kelvane
{

PluginStandalone::PluginStandalone()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    const auto options = getSettingsOptions();
    settingsFile = KV_DurablePropertiesFile::openChecked (options.getDefaultFile(), options);
}

PluginStandalone::~PluginStandalone()
{
    appWindow = nullptr;
}

juce::PropertiesFile::Options PluginStandalone::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Lumetra FM";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

   #if JUCE_LINUX || JUCE_BSD
    // JUCE would put the file in a folder straight in the home folder; an absolute
    // folder name keeps it beside the program's other settings files instead. The
    // all-users fallback then names the same file, which is only ever read.
    options.folderName = Paths::getSettingsFolder().getFullPathName();
   #else
    options.folderName = "Kelvane/Lumetra FM";
   #endif

    return options;
}

void PluginStandalone::initialise (const juce::String&)
{
    // After JUCE's start-up, so this replaces its own SIGINT handler.
    quitSignals = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });

    appWindow.reset (createWindow());
    appWindow->setVisible (true);
    lumetra::releaseStartDisplay();
}

namespace
{
/** Makes JUCE's desktop on a worker while it lives; its end waits for it. The desktop
    opens the X connection and asks the system for the display scale and the theme,
    each through a gsettings process it waits up to a fifth of a second for: that wait
    overlaps the patch's load. Nothing but the desktop itself touches the desktop until
    the wait is over. */
class DesktopStart
{
public:
    DesktopStart()
    {
        try
        {
            worker = std::thread ([] { juce::Desktop::getInstance(); });
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the first window makes the desktop, as it would anyway.
        }
    }

    ~DesktopStart()
    {
        if (worker.joinable())
            worker.join();
    }

private:
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (DesktopStart)
};
} // namespace

StandaloneFilterWindow* PluginStandalone::createWindow()
{
    // The patch loads while the desktop starts, and its artwork starts decoding on
    // workers while the window and the face are built.
    auto* settings = settingsFile.get();
    std::unique_ptr<StandalonePluginHolder> host;
    {
        const DesktopStart desktop;
        host = StandaloneFilterWindow::makeDeviceHost (settings);
    }

    return new StandaloneFilterWindow (getApplicationName(),
                                       juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                       settings, std::move (host));
}

void PluginStandalone::shutdown()
{
    appWindow = nullptr;
    settingsFile->saveIfNeeded();
    quitSignals = nullptr;
}

void PluginStandalone::systemRequestedQuit()
{
    if (appWindow != nullptr)
        if (auto* host = appWindow->getPluginHolder())
            host->savePluginState();

    auto& modal = *juce::ModalComponentManager::getInstance();
    const auto numModal = modal.getNumModalComponents();

    // Index 0 is the topmost; each dismissal moves the next one up.
    for (int i = 0; i < numModal; ++i)
        if (auto* component = modal.getModalComponent (0))
            component->exitModalState (0);

    if (numModal > 0)
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

} // namespace kelvane
