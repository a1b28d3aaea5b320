/*
 * Draws and lays out the settings dialogue: a header with logo, title and manual button, and the
 * settings below it. The constructor decides once whether it runs in a standalone program, and
 * both sizing and layout depend on that. Standalone, the dialogue keeps a fixed size and scrolls
 * the settings in a viewport; in a plug-in it grows to the height they need. The child components
 * take their fonts and button faces from the dialogue's own look-and-feel.
 */
#include "editor/PluginSettingsDialogue.h"

#include "guikit/EmbeddedResources.h"
#include "guikit/GlobalStyleSheet.h"

#ifndef LUMETRA_MANUAL_SITE
// A build can define another site. The manual's path is appended with its own leading slash, so
// the value should end without one.
#define LUMETRA_MANUAL_SITE "https://www.kelvane.com"
#endif

namespace kelvane::gui
{

//==============================================================================
void PluginSettingsDialogue::DialogLF::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                             const juce::Colour&, bool shouldDrawButtonAsHighlighted,
                                                             bool shouldDrawButtonAsDown)
{
    const auto width = (float) button.getWidth(), height = (float) button.getHeight();
    // The border is the orange left showing around the inset face, c / 2 wide. It is 2 pixels up
    // to a button width of 200 and grows with the width beyond that: 3 pixels at 300.
    const auto c = juce::jmax (4.0f, 0.02f * width);

    g.setColour (GlobalStyleSheet::Orange);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, c / 2.0f);

    auto face = GlobalStyleSheet::DarkGrey.darker (0.4f);
    // A button that is toggled on looks the same as one under the pointer. The pressed face is
    // tested last, so it wins over both.
    if (shouldDrawButtonAsHighlighted || button.getToggleState())
        face = GlobalStyleSheet::DarkGrey.withBrightness (0.2f);
    if (shouldDrawButtonAsDown)
        face = GlobalStyleSheet::DarkGrey.withBrightness (0.1f);

    g.setColour (face);
    g.fillRoundedRectangle (c / 2.0f, c / 2.0f, width - c, height - c, c);
}

juce::Font PluginSettingsDialogue::DialogLF::getOswaldFont()
{
    return getKitFont ("Oswald", 24.0f);
}

juce::Font PluginSettingsDialogue::DialogLF::getTextButtonFont (juce::TextButton&, int)
{
    return getOswaldFont();
}

juce::Font PluginSettingsDialogue::DialogLF::getPopupMenuFont()
{
    return getKitFont ("Sintony", juce::Font().getHeight());
}

juce::Font PluginSettingsDialogue::DialogLF::getComboBoxFont (juce::ComboBox& box)
{
    // The text height follows the box, so the row height also sets the size of the text in a
    // drop-down.
    return getOswaldFont().withHeight ((float) box.getHeight());
}

juce::Font PluginSettingsDialogue::DialogLF::getLabelFont (juce::Label&)
{
    return getOswaldFont();
}

//==============================================================================
juce::URL PluginSettingsDialogue::getManualUrl()
{
    return juce::URL (juce::String (LUMETRA_MANUAL_SITE) + "/user-manuals/" + "lumetra-fm");
}

juce::String PluginSettingsDialogue::getTitleText()
{
    // The text in brackets is the plug-in format found at run time, as in "Lumetra FM (Standalone)
    // - v1.0.1".
    return juce::String ("Lumetra FM") + " ("
           + juce::AudioProcessor::getWrapperTypeDescription (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
           + ") - v" + "1.0.1";
}

juce::String PluginSettingsDialogue::getManualNoticeText()
{
    return "No program could open the manual. It is at:\n" + getManualUrl().toString (true);
}

void PluginSettingsDialogue::openManual()
{
    // Without a browser the button would seem to do nothing: say where the page is.
    juce::Component::SafePointer<PluginSettingsDialogue> self (this);
    // The launch may report back after the dialogue has been closed. The safe pointer is null by
    // then, and the notice is dropped.
    const auto notice = [self]
    {
        if (self != nullptr)
            self->services->showMessageBoxAsync (juce::MessageBoxOptions()
                                                     .withIconType (juce::MessageBoxIconType::InfoIcon)
                                                     .withTitle ("Manual")
                                                     .withMessage (getManualNoticeText())
                                                     .withButton ("OK"),
                                                 nullptr);
    };

    // Failure can show in two ways, and both lead to the notice: a false return at once, or a
    // callback with false.
    if (! services->launchURL (getManualUrl(), [notice] (bool opened) { if (! opened) notice(); }))
        notice();
}

PluginSettingsDialogue::PluginSettingsDialogue (std::shared_ptr<juce::ValueTree> settings,
                                                std::vector<PluginSettingsComponent::Setting> rows,
                                                juce::AudioProcessor* processor)
    : settingsWindow (settings, rows, processor), numRows ((int) rows.size())
{
    setLookAndFeel (&lookAndFeel);

    int size = 0;
    if (const auto* data = findEmbeddedResource ("KV-logo-white-orange-dot.png", size))
        logo = juce::Drawable::createFromImageData (data, (size_t) size);

    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, GlobalStyleSheet::Orange);

    titleLabel.setJustificationType (juce::Justification::topRight);
    titleLabel.setText (getTitleText(), juce::dontSendNotification);
    addAndMakeVisible (titleLabel);

    manualButton.onClick = [this] { openManual(); };
    addAndMakeVisible (manualButton);

    addAndMakeVisible (settingsWindow);

    // An application sets this function pointer, while in a plug-in it stays null. It must be read
    // before the first setSize, because resized() branches on it.
    inStandalone = juce::JUCEApplicationBase::createInstance != nullptr;

    if (inStandalone)
    {
        viewport.setScrollBarsShown (true, false, false, false);
        // This moves the settings from the dialogue into the viewport. The false keeps ownership
        // here, since they are a member that the viewport must not delete.
        viewport.setViewedComponent (&settingsWindow, false);
        addAndMakeVisible (viewport);
    }

    // This runs resized(), which gives the settings the width that the next call reads back.
    setSize (600, 700);

    settingsWindow.setSize (settingsWindow.getWidth(), getContentHeight() + 24);

    // resized() takes 158 pixels of the height for header and margins. Content of height H makes
    // the settings H + 24 and the dialogue H + 158, which leaves them exactly H.
    if (! inStandalone)
        setSize (600, settingsWindow.getHeight() + 134);
}

PluginSettingsDialogue::~PluginSettingsDialogue()
{
    // The look-and-feel is a member, so the component lets go of it before the members are
    // destroyed.
    setLookAndFeel (nullptr);
}

// Allows one and a half row heights for each row and for two lines more, plus the audio section.
// Four rows at a row height of 24 give 180 + 36 = 216 before that section.
int PluginSettingsDialogue::getContentHeight() const
{
    const auto h = (float) settingsWindow.getRowHeight();
    const auto rowsHeight = (int) ((float) (numRows + 1) * 1.5f * h);
    return (int) ((float) rowsHeight + 1.5f * h) + settingsWindow.getAudioSectionHeight();
}

void PluginSettingsDialogue::setPlatformServices (std::shared_ptr<PlatformServices> s)
{
    // The dialogue keeps its own reference for the manual's notice. It is copied first, because
    // the move below empties s.
    services = s;
    settingsWindow.setPlatformServices (std::move (s));
}

void PluginSettingsDialogue::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();

    g.setColour (GlobalStyleSheet::Orange);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.005f * width);
    g.setColour (GlobalStyleSheet::DarkGrey);
    // Both insets derive from the width, so the orange frame is equally thick on all sides: 3
    // pixels at a width of 600.
    g.fillRoundedRectangle (0.005f * width, 0.005f * width, width - 0.01f * width, height - 0.01f * width,
                            0.01f * width);

    if (logo != nullptr)
        logo->drawWithin (g,
                          { 24.0f, 24.0f, 0.2f * (float) juce::jmax (0, getWidth() - 48),
                            (float) juce::jmin (juce::jmax (0, getHeight() - 48), 100) },
                          juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop, 1.0f);
}

void PluginSettingsDialogue::resized()
{
    const auto width = getWidth(), height = getHeight();
    const auto innerWidth = juce::jmax (0, width - 48);
    const auto band = juce::jmin (100, juce::jmax (0, height - 48));

    // At a width of 600 the title is 358 wide and starts at 218, and the button is 89 wide and
    // starts at 487. Both end at 576, level with the right margin.
    const auto titleWidth = juce::jmin (innerWidth, (int) ((float) innerWidth * 0.65f));
    const auto titleHeight = juce::jmin (band, (int) ((float) band * 0.3f));
    titleLabel.setBounds (innerWidth + 24 - titleWidth, 24, titleWidth, titleHeight);

    const auto rest = band - titleHeight;
    const auto buttonWidth = juce::jmin (titleWidth, (int) ((float) titleWidth * 0.25f));
    manualButton.setBounds (innerWidth + 24 - buttonWidth, titleHeight + 24, buttonWidth,
                            juce::jmin (rest, (int) ((float) rest * 0.4f)));

    const auto top = juce::jmin (height, 110);
    const juce::Rectangle<int> area (24, top + 24, juce::jmax (0, width - 48), juce::jmax (0, height - top - 48));

    if (! inStandalone)
    {
        settingsWindow.setBounds (area);
        return;
    }

    contentArea = area;
    viewport.setBounds (area);
    // The height comes from the content and not from the visible area, so the viewport has
    // something to scroll when the rows do not fit.
    settingsWindow.setBounds (24, top + 24, area.getWidth(), juce::jmax (0, getContentHeight() + 12));
}

} // namespace kelvane::gui
