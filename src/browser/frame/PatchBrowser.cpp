#include "browser/frame/PatchBrowser.h"

#include "browser/GUIProperties.h"
#include "browser/frame/BottomBar.h"
#include "browser/frame/MetadataDisplay.h"
#include "browser/library/PatchLibrary.h"
#include "guikit/EmbeddedResources.h"

namespace kelvane::zbr
{

namespace
{
/** A look-and-feel colour, or black when the look-and-feel does not define it. */
juce::Colour colourOrBlack (juce::Component& component, int colourId)
{
    return component.getLookAndFeel().isColourSpecified (colourId) || component.isColourSpecified (colourId)
               ? component.findColour (colourId)
               : juce::Colours::black;
}

/** The popup's item height: h, times its owner's font scale when the owner is a
    browser widget with a look-and-feel. */
void setPopupItemHeight (TransformablePopup& popup, float h)
{
    float scale = 1.0f;
    if (auto* widget = dynamic_cast<GUI_Base*> (popup.owner); widget != nullptr && widget->lookAndFeel != nullptr)
        scale = widget->lookAndFeel->fontScale;
    popup.itemHeight = h * scale;
}
} // namespace

#define PATCH_BROWSER_TEMPLATE template <class L, class B, class M, class D, class S>
#define PATCH_BROWSER PatchBrowser<L, B, M, D, S>

PATCH_BROWSER_TEMPLATE
PATCH_BROWSER::BrowserBorder::BrowserBorder()
{
    setInterceptsMouseClicks (false, false);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::BrowserBorder::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (colourOrBlack (*this, juce::ListBox::outlineColourId));
    g.drawLine (0.0f, 0.2f * h, w, 0.2f * h, 2.0f);
    g.drawLine (0.0f, 0.9f * h, w, 0.9f * h, 2.0f);
}

PATCH_BROWSER_TEMPLATE
PATCH_BROWSER::PatchBrowser (PatchManager& store)
    : perUserState (store.getPerUserState()),
      alertManager (std::make_shared<kelvane::gui::AlertManager> (this)),
      patchManager (store),
      mdlManager (store.metadataLibrary.get()),
      directories (store.directories),
      guiProps (kelvane::zbr::getGUIProperties (store.guiState)),
      macroSection (mdlManager),
      metadataDisplay (mdlManager),
      patchLibrary (directories, store, guiProps, alertManager),
      bottomBar (&store.audition)
{
    setOpaque (true);

    addAndMakeVisible (metadataDisplay);
    metadataDisplay.setOpaque (true);
    patchManager.addListener (this);
    addAndMakeVisible (patchLibrary);
    patchLibrary.metadataDisplay = &metadataDisplay;

    addAndMakeVisible (bottomBar);
    bottomBar.setOpaque (true);
    if ((bool) guiProps->getProperty (Identifiers::SaveMenuVisibleID))
        bottomBar.showSaveMenuBar();
    else if ((bool) guiProps->getProperty (Identifiers::DirectoryMenuVisibleID))
        bottomBar.showAddColMenuBar();
    else
        bottomBar.showLoadMenuBar();
    bottomBar.setGuiProperties (guiProps);

    installCallbacks();

    addAndMakeVisible (logo);
    int size = 0;
    if (const auto* data = findEmbeddedResource ("KV-logo-white-orange-dot.png", size))
        logo.setImage (juce::ImageCache::getFromMemory (data, size));
    addAndMakeVisible (border);

    showCurrentPatch();

    GUI_Base::component = this;
    GUI_Base::lookAndFeel = &defaultLookAndFeel;
    setLookAndFeel (&defaultLookAndFeel);
    applyLookAndFeelRecursively (this);
}

PATCH_BROWSER_TEMPLATE
PATCH_BROWSER::~PatchBrowser()
{
    patchManager.audition.switchOff();
    patchManager.removeListener (this);
    setLookAndFeel (nullptr);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::installCallbacks()
{
    auto& patchList = patchLibrary.patchList;

    // A double-clicked preset is loaded; the click then closes the browser through
    // whatever action "Close" holds when the posted click runs.
    patchList.doubleClickCallback = [this] { bottomBar.closeButton.triggerClick(); };
    bottomBar.prevButton.onClick = [this] { patchLibrary.patchList.selectPrev (false); };
    bottomBar.nextButton.onClick = [this] { patchLibrary.patchList.selectNext (false); };
    bottomBar.randomButton.onClick = [this] { selectRandomPatch(); };
    bottomBar.closeButton.onClick = [this] { setVisible (false); };
    bottomBar.progChangeButton.onClick = [this] { toggleProgramChange(); };
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::showCurrentPatch()
{
    auto node = MDL_Manager::parsePatchMetadata (patchManager.currentPatch, patchManager.currentPatchPath);
    node.setProperty (Identifiers::selectedID, true, nullptr);
    patchLibrary.patchList.nodeSelected (node);
    patchLibrary.collectionList.nodeSelected (node);
    macroSection.nodeSelected (node);
    metadataDisplay.nodeSelected (node);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::selectRandomPatch()
{
    auto& list = patchLibrary.patchList;
    if (list.getNumRows() < 2)
        return;

    int row = 0;
    do
        row = list.random.nextInt (list.getNumRows());
    while (list.isRowSelected (row));

    mdlManager->selectPatch (list.itemTree.getChild (row).getProperty (Identifiers::pathID).toString(), true);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::toggleProgramChange()
{
    const bool visible = ! patchLibrary.programChangeVisible;
    patchLibrary.setProgramChangeVisible (visible);
    guiProps->setProperty (Identifiers::ShowProgramChangeID, visible, nullptr);
}

PATCH_BROWSER_TEMPLATE
bool PATCH_BROWSER::loadInitPatch()
{
    const auto path = patchManager.getPathToInitPatch();

    if (path.isEmpty() || ! juce::File (path).existsAsFile())
    {
        if (auto* alerts = alertManager.get())
            alerts->createAndShowAlertWithButtons (
                "WARNING",
                "Could not find Init patch in the factory directory. Please make sure your chosen factory directory "
                "includes the Init patch. If you are unsure, please contact support.",
                nullptr, { "Close" });
        return false;
    }

    for (auto* list : { &patchLibrary.collectionList, &patchLibrary.categoryList, &patchLibrary.typeList,
                        &patchLibrary.timbreList })
        list->selectRow (0);

    mdlManager->selectPatch (path, true);
    return true;
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::setFontSize (float scale)
{
    if (lookAndFeel == nullptr)
        return;

    lookAndFeel->fontScale = scale;
    const auto font = lookAndFeel->getRegularFont();

    for (auto* list : { &patchLibrary.collectionList, &patchLibrary.categoryList, &patchLibrary.typeList,
                        &patchLibrary.timbreList })
        list->update();
    patchLibrary.patchList.update();

    auto& slots = patchLibrary.programChangeList;
    slots.setRowHeight (juce::jmax (1, lookAndFeel->getListRowHeight()));
    slots.updateContent();
    slots.repaint();

    patchLibrary.patchHeader.searchBar.applyFontToAllText (font);

    for (auto* child : metadataDisplay.getChildren())
        child->repaint();
    metadataDisplay.resized();

    transformChanged (transform);

    for (auto& knob : macroSection.knobs)
        knob.slider.repaint();
    repaint();
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::transformChanged (juce::AffineTransform newTransform)
{
    transform = newTransform;
    const float h = transform.mat10 * 50.0f + transform.mat11 * 50.0f + transform.mat12;

    setPopupItemHeight (patchLibrary.collectionList.popup, h);
    setPopupItemHeight (patchLibrary.patchList.popup, h);
    // The slot list keeps the transform for its own menus.
    patchLibrary.programChangeList.transform = transform;
    setPopupItemHeight (patchLibrary.patchHeader.searchBar.optionsMenu, h);
    setPopupItemHeight (bottomBar.audition.noteButton.popup, h);
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::parentHierarchyChanged()
{
    if (auto* alerts = alertManager.get())
        alerts->setOwner (getParentComponent());
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::paint (juce::Graphics& g)
{
    g.setColour (colourOrBlack (*this, juce::ResizableWindow::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));
}

PATCH_BROWSER_TEMPLATE
void PATCH_BROWSER::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto part = [] (float f, int size) { return (int) (f * (float) size); };

    const int m = juce::jmin (H, part (0.2f, H));
    const int x1 = juce::jmin (W, part (0.15f, W));
    const int mw = juce::jmin (W - x1, part (0.35f, W));
    macroSection.setBounds (x1, 0, mw, m);
    metadataDisplay.setBounds (x1 + mw, 0, W - x1 - mw, m);

    const int l = juce::jmin (H - m, part (0.7f, H));
    patchLibrary.setBounds (0, m, W, l);
    bottomBar.setBounds (0, m + l, W, H - m - l);

    const int lx = juce::jmin (W, part (0.025f, W));
    logo.setBounds (lx, 0, juce::jmin (W - lx, part (0.1f, W)), juce::jmin (H, part (0.1f, H)));
    border.setBounds (0, 0, W, H);
}

#undef PATCH_BROWSER
#undef PATCH_BROWSER_TEMPLATE

template class PatchBrowser<PatchLibrary, BottomBar, MetadataDisplay, DirectoryMenu, SaveMenu>;

} // namespace kelvane::zbr
