#pragma once

#include "editor/PluginSettingsWindow.h"
#include "guikit/GlobalLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kelvane::gui
{

/** The settings dialogue: an orange-framed dark panel with the maker's logo, the
    product, wrapper and version, a "Manual" button and the settings window (in a
    scrolling viewport inside the standalone program). Message thread. */
class PluginSettingsDialogue : public juce::Component
{
public:
    /** Orange buttons with a dark face, Oswald text, Sintony menus. */
    class DialogLF : public GlobalLookAndFeel
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        juce::Font getPopupMenuFont() override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getLabelFont (juce::Label&) override;

        juce::Font getOswaldFont();
    };

    PluginSettingsDialogue (std::shared_ptr<juce::ValueTree> settings,
                            std::vector<PluginSettingsComponent::Setting> rows, juce::AudioProcessor* processor);
    ~PluginSettingsDialogue() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The manual's address: the build's site and "/user-manuals/lumetra-fm". */
    static juce::URL getManualUrl();

    /** "Lumetra FM (<wrapper>) - v1.0.1". */
    static juce::String getTitleText();

    /** The text of the notice shown when no program could open the manual. */
    static juce::String getManualNoticeText();

    /** Sends the manual, the confirmation and error boxes here instead of to the desktop. */
    void setPlatformServices (std::shared_ptr<PlatformServices> services);

    PluginSettingsWindow& getSettingsWindow() noexcept { return settingsWindow; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Rectangle<int> getContentArea() const noexcept { return contentArea; }
    bool isInStandalone() const noexcept { return inStandalone; }

    DialogLF lookAndFeel;
    std::unique_ptr<juce::Drawable> logo;
    juce::Label titleLabel;
    juce::TextButton manualButton { "Manual" };

private:
    /** The "Manual" button's action: the page in the browser, or a notice with its address. */
    void openManual();

    /** The rows' share of the content height plus the audio section's: A. */
    int getContentHeight() const;

    PluginSettingsWindow settingsWindow;
    juce::Viewport viewport { "viewport" };
    juce::Rectangle<int> contentArea;
    int numRows = 0;
    bool inStandalone = false;
    std::shared_ptr<PlatformServices> services = PlatformServices::makeDefault();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettingsDialogue)
};

} // namespace kelvane::gui
