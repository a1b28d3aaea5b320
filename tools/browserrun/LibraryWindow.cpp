#include "LibraryWindow.h"

#include "browser/GUIProperties.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"

namespace lumetra
{

namespace
{
using kelvane::zbr::Identifiers;

juce::String escaped (const juce::String& text)
{
    return text.replace ("\n", "\\n").replace ("\t", " ");
}

juce::String valueText (const juce::var& value)
{
    if (value.isBool())
        return value ? "1" : "0";
    if (value.isArray())
        return juce::JSON::toString (value, true);
    return escaped (value.toString());
}

juce::String joined (std::initializer_list<juce::String> fields)
{
    return juce::StringArray (fields.begin(), (int) fields.size()).joinIntoString ("\t");
}
} // namespace

LibraryWindow::LibraryWindow (const juce::File& factoryFolder, int width, int height)
{
    setOpaque (true);
    setSize (width, height);

    KestroTestAudioProcessor::Options options;
    options.makePatchManager = factoryFolder == juce::File() ? lumetra::makePatchManager()
                                                             : lumetra::makePatchManager (factoryFolder);
    // As the standalone's holder makes it.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100, 512);

    auto& store = *processor->getPatchManager();
    guiProperties = kelvane::zbr::getGUIProperties (store.guiState);

    alertManager = std::make_shared<Lumetra_AlertManager> (this);
    alertManager->setLookAndFeel (new Lumetra_AlertManager::LookAndFeel(), true);

    setLookAndFeel (&lookAndFeelInstance);
    GUI_Base::lookAndFeel = &lookAndFeelInstance;

    library = std::make_unique<kelvane::zbr::PatchLibrary> (store.directories, store, guiProperties,
                                                            kelvane::SharedPointerHandle<kelvane::gui::AlertManager> (alertManager));
    library->setBounds (panelBounds (width, height));
    addAndMakeVisible (*library);
    applyLookAndFeelRecursively (this);
}

LibraryWindow::~LibraryWindow()
{
    // The panel and the alerts go before the store they use; the processor
    // last, which writes the browser state and settings on its way out.
    library = nullptr;
    alertManager = nullptr;
    setLookAndFeel (nullptr);
    processor = nullptr;
}

juce::Rectangle<int> LibraryWindow::panelBounds (int width, int height)
{
    const auto top = juce::jmin (height - 20, 250);
    const auto bottom = juce::jmin (height - 20 - top, 120);
    return { 10, 10 + top, width - 20, height - 20 - top - bottom };
}

void LibraryWindow::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeelInstance.getDarkBackgroundColour());
}

juce::String LibraryWindow::pressAlertButton (const juce::String& button, const juce::String& text, bool withText)
{
    auto* alert = alertManager->getAlerts().isEmpty()
                      ? nullptr
                      : dynamic_cast<kelvane::gui::AlertWithButtons*> (alertManager->getAlerts().getLast());
    if (alert == nullptr)
        return "no alert with buttons";

    if (withText)
    {
        auto* field = dynamic_cast<kelvane::gui::AlertWithTextbox*> (alert);
        if (field == nullptr)
            return "the alert has no text field";
        field->textEditor.setText (text, true);
    }

    for (auto* b : alert->buttons)
        if (b->getButtonText() == button)
        {
            b->triggerClick();
            return {};
        }

    return "the alert has no button " + button;
}

juce::StringArray LibraryWindow::dump() const
{
    juce::StringArray lines;
    const auto& panel = *library;

    const auto listLines = [&lines] (const char* name, const kelvane::zbr::PatchLibrary_List& list)
    {
        for (int row = 0; row < list.itemTree.getNumChildren(); ++row)
            lines.add (joined ({ "list", name, juce::String (row),
                                 escaped (list.itemTree.getChild (row)[Identifiers::ListDataID].toString()),
                                 list.isRowSelected (row) ? "*" : "-" }));
    };
    listLines ("collection", panel.collectionList);
    listLines ("category", panel.categoryList);
    listLines ("type", panel.typeList);
    listLines ("timbre", panel.timbreList);
    listLines ("patch", panel.patchList);

    const auto& slots = panel.programChangeList.slots;
    for (int row = 0; row < slots.getNumChildren(); ++row)
        lines.add (joined ({ "list", "progchange", juce::String (row),
                             escaped (slots.getChild (row)[Identifiers::assignedPatchID].toString()),
                             panel.programChangeList.isRowSelected (row) ? "*" : "-" }));

    for (int i = 0; i < guiProperties->getNumProperties(); ++i)
    {
        const auto key = guiProperties->getPropertyName (i);
        lines.add (joined ({ "gui", key.toString(), valueText (guiProperties->getProperty (key)) }));
    }

    auto& store = *processor->getPatchManager();
    for (const auto& child : *store.getPerUserState())
    {
        if (child.hasType (Identifiers::programChangeID))
            continue;
        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto key = child.getPropertyName (i);
            lines.add (joined ({ "state", child.getType().toString(), key.toString(), valueText (child[key]) }));
        }
    }

    for (int row = 0; row < slots.getNumChildren(); ++row)
        if (panel.programChangeList.testForRowOverwritten (row))
        {
            const auto slot = slots.getChild (row);
            lines.add (joined ({ "slot", juce::String (row + 1), escaped (slot[Identifiers::assignedPatchID].toString()),
                                 escaped (slot[Identifiers::pathID].toString()) }));
        }

    for (auto* alert : alertManager->getAlerts())
    {
        if (! alert->isVisible())
            continue;
        juce::StringArray buttons;
        if (auto* withButtons = dynamic_cast<const kelvane::gui::AlertWithButtons*> (alert))
            buttons = withButtons->buttonTexts;
        lines.add (joined ({ "alert", escaped (alert->title), escaped (alert->message), buttons.joinIntoString ("|") }));
    }

    lines.add (joined ({ "current", escaped (store.currentPatchPath) }));
    return lines;
}

} // namespace lumetra
