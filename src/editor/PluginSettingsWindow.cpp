/*
 * Lays out the settings rows and, when a standalone device host is on the desktop, an audio and
 * MIDI section above them. The constructor looks for the host; without one it stops early,
 * audioSection and channelBox stay null, and the later methods test for that. With one, the
 * section listens to the shared settings tree and the channel box writes back to it. The
 * destructor undoes these links before it releases the section.
 */
#include "editor/PluginSettingsWindow.h"

#include "processor/UserSettings.h"

namespace kelvane::gui
{

StandaloneDeviceHost* PluginSettingsWindow::findStandaloneHost()
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        return nullptr;

    if (juce::PluginHostType::jucePlugInClientCurrentWrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return nullptr;

    auto& desktop = juce::Desktop::getInstance();

    // The first window of the right type decides the result, even if the host it returns is null.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<StandaloneDeviceHost::Window*> (desktop.getComponent (i)))
            return window->getStandaloneDeviceHost();

    return nullptr;
}

PluginSettingsWindow::PluginSettingsWindow (std::shared_ptr<juce::ValueTree> settings,
                                            std::vector<PluginSettingsComponent::Setting> rows,
                                            juce::AudioProcessor* processorToUse)
    : processor (processorToUse), settingsComponent (settings, std::move (rows)), tree (settings)
{
    addAndMakeVisible (settingsComponent);

    auto* host = findStandaloneHost();

    if (host == nullptr)
        return;

    int numIns = 0, numOuts = 0;

    if (host->getPreferredChannelCounts (numIns, numOuts))
    {
        numIns = juce::jmax (0, numIns);
        numOuts = juce::jmax (0, numOuts);
    }

    // The default layout of the processor's first bus overrides the preferred count, each
    // direction on its own. With 2 in and 2 out preferred, a mono input bus and no output bus give
    // 1 in and 2 out.
    if (processor != nullptr)
    {
        if (auto* bus = processor->getBus (true, 0))
            numIns = juce::jmax (0, bus->getDefaultLayout().size());

        if (auto* bus = processor->getBus (false, 0))
            numOuts = juce::jmax (0, bus->getDefaultLayout().size());
    }

    audioSection = std::make_unique<AudioMidiSettingsWindow> (*host, host->getDeviceManager(), numIns, numOuts);
    tree->addListener (audioSection.get());

    auto& selector = audioSection->selector;

    if (tree->hasProperty (UserSettings::ActiveMidiChannel))
    {
        channelBox = selector.channelBox;
        // Asynchronous, as the stored value is already what the callback would write.
        channelBox->setSelectedItemIndex ((int) tree->getProperty (UserSettings::ActiveMidiChannel),
                                          juce::sendNotificationAsync);
        // Leaves the audio section out of the notification, so a choice made in its own box does
        // not come back to it as a settings change; the tree's other listeners still hear it.
        channelBox->onChange = [this] {
            tree->setPropertyExcludingListener (audioSection.get(), UserSettings::ActiveMidiChannel,
                                                channelBox->getSelectedItemIndex(), nullptr);
        };
    }
    else
    {
        // The selector still keeps the box's row, which stays blank.
        selector.removeChildComponent (selector.getChannelLabel());
        selector.removeChildComponent (selector.channelBox.get());
    }

    addAndMakeVisible (audioSection.get());
}

PluginSettingsWindow::~PluginSettingsWindow()
{
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);

    // The callback captures this and the box is shared, so another owner could keep it alive past
    // this window.
    if (channelBox != nullptr)
        channelBox->onChange = nullptr;

    // The tree is shared and may outlive the section, so it must drop its pointer before the
    // section is deleted.
    if (audioSection != nullptr)
        tree->removeListener (audioSection.get());

    channelBox.reset();
    audioSection.reset();
}

void PluginSettingsWindow::setPlatformServices (std::shared_ptr<PlatformServices> services)
{
    if (audioSection != nullptr)
        audioSection->selector.setPlatformServices (services);

    settingsComponent.setPlatformServices (std::move (services));
}

void PluginSettingsWindow::resized()
{
    if (audioSection == nullptr)
    {
        settingsComponent.setBounds (getLocalBounds());
        return;
    }

    audioSection->setBounds (0, 0, getWidth(), 50);
    // The recommended height is asked for only once the section has its real width; the 50 is a
    // provisional height.
    audioSection->setSize (getWidth(), audioSection->getRecommendedHeight());
    settingsComponent.setBounds (0, audioSection->getBottom() + 24, getWidth(), getHeight());
}

void PluginSettingsWindow::childBoundsChanged (juce::Component* child)
{
    // A section that changes its own height moves the rows with it: at 300 high, they start at y =
    // 324.
    if (! resizing && audioSection != nullptr && child == audioSection.get())
        settingsComponent.setBounds (0, audioSection->getBottom() + 24, getWidth(), getHeight());
}

} // namespace kelvane::gui
