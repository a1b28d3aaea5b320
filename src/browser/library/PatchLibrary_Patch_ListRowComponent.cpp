/*
 * Handles one row of the patch list: its heart, alpha mark and menu icon, and the gathering and
 * dragging of rows in the program-change view. The list box reuses row components, so construction
 * and later refreshes both go through update, which binds the component to a row's item. One
 * layout function serves both resized and iconsLeft, so the list's text stops where the icons
 * begin. A press changes the "multidrag" flags on the shared items, and the drag that follows
 * reads them to choose its description and label.
 */
#include "browser/library/PatchLibrary_Patch_ListRowComponent.h"

#include "browser/Icons.h"
#include "browser/LookAndFeel.h"
#include "browser/library/PatchLibrary_PatchList.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

namespace
{
// An ImageButton also shows its down image while toggled on, so the heart's down image doubles as
// its favourite state. The final 0.0f makes the whole button clickable, transparent pixels
// included.
void setAllStates (juce::ImageButton& button, const juce::Image& normal, juce::Colour normalColour,
                   const juce::Image& over, juce::Colour overColour, const juce::Image& down, juce::Colour downColour)
{
    button.setImages (false, false, true, normal, 1.0f, normalColour, over, 1.0f, overColour, down, 1.0f, downColour,
                      0.0f);
}

bool anyGathered (const juce::ValueTree& items)
{
    for (const auto& child : items)
        if ((bool) child[Identifiers::multidragID])
            return true;
    return false;
}

int countGathered (const juce::ValueTree& items)
{
    int n = 0;
    for (const auto& child : items)
        if ((bool) child[Identifiers::multidragID])
            ++n;
    return n;
}
} // namespace

PatchLibrary_Patch_ListRowComponent::PatchLibrary_Patch_ListRowComponent (PatchLibrary_PatchList& list, int row)
    : owner (list)
{
    const auto& icons = Icons::get().images;
    setAllStates (favouriteButton, icons[1], juce::Colours::white, icons[1], juce::Colours::grey, icons[0],
                  juce::Colours::white);
    setAllStates (alphaMark, icons[2], juce::Colours::white, icons[2], juce::Colours::white, icons[2],
                  juce::Colours::white);
    setAllStates (menuButton, icons[3], juce::Colours::black, icons[3], juce::Colours::grey, icons[3],
                  juce::Colours::black);

    // Outside the program-change view the row lets clicks through to the list box, which selects
    // the row, while the child buttons still get theirs. In that view the row takes the press
    // itself.
    setInterceptsMouseClicks (owner.programChangeMode, true);
    dragDescription = "ProgramChange";

    addAndMakeVisible (alphaMark);
    alphaMark.setInterceptsMouseClicks (false, false);
    addChildComponent (menuButton);
    addAndMakeVisible (favouriteButton);
    favouriteButton.setClickingTogglesState (true);

    menuButton.onClick = [this] { owner.popup.showPopupMenu ([] (int) {}); };
    // The button has already flipped its state here. Writing favID makes the list set the toggle
    // again, but without a notification, so this handler is not re-entered.
    favouriteButton.onClick = [this]
    {
        if (item.isValid())
            item.setProperty (Identifiers::favID, favouriteButton.getToggleState(), nullptr);
    };

    update (row);
}

PatchLibrary_Patch_ListRowComponent::~PatchLibrary_Patch_ListRowComponent() = default;

void PatchLibrary_Patch_ListRowComponent::setIconColour (juce::Colour c)
{
    const auto& icons = Icons::get().images;
    setAllStates (favouriteButton, icons[1], c, icons[1], juce::Colours::grey, icons[0], c);
    setAllStates (alphaMark, icons[2], c, icons[2], c, icons[2], c);
}

void PatchLibrary_Patch_ListRowComponent::update (int row)
{
    rowNumber = row;
    item = owner.itemTree.getChild (row);

    const auto pcMode = owner.programChangeMode;
    setInterceptsMouseClicks (pcMode, true);

    // With nothing selected getSelectedRow gives -1, which a negative row must not match. The
    // popup's actions work on the first selected row, so no other row offers the menu.
    const auto isFirstSelected = row >= 0 && row == owner.getSelectedRow (0);
    const auto showMenu = ! pcMode && isFirstSelected;

    // A row that neither was first selected nor gets the menu now still has white icons and a
    // hidden menu, so it needs no change.
    if (wasSelected || showMenu)
    {
        setIconColour (showMenu ? juce::Colours::black : juce::Colours::white);
        menuButton.setVisible (showMenu);
    }

    favouriteButton.setToggleState ((bool) item[Identifiers::favID], juce::dontSendNotification);
    alphaMark.setVisible (item.hasProperty (Identifiers::alphaID));
    wasSelected = isFirstSelected;
    resized();
}

// Slots are cut from the right, after a 4% margin: menu, heart, alpha. Each takes 7.5% of the
// width, but 35 pixels when that rounds below 36, and no more than is left, so none starts below
// 0. At 200 by 30 the slots start at 157, 122 and 87; at width 80 the alpha mark gets just the
// last 7 pixels.
PatchLibrary_Patch_ListRowComponent::Layout PatchLibrary_Patch_ListRowComponent::layoutFor (int w, int h)
{
    if (w <= 0 || h <= 0)
        return {};

    const auto r = w - juce::jmin (w, juce::roundToInt (0.04 * w));
    auto s = juce::roundToInt (0.075 * w);
    if (s < 36)
        s = 35;
    const auto v = juce::roundToInt (0.1 * h);
    const auto p = juce::roundToInt (0.1 * s);
    const auto H = juce::jmax (0, h - 2 * v);

    Layout layout;
    const auto a = juce::jmin (r, s);
    const auto x1 = r - a;
    layout.menu = { x1 + p, v + p, juce::jmax (0, a - 2 * p), juce::jmax (0, H - 2 * p) };

    const auto b = juce::jmin (x1, s);
    const auto x2 = x1 - b;
    layout.heart = { x2, v, b, H };

    const auto c = juce::jmin (x2, s);
    layout.alpha = { x2 - c, v, c, H };
    return layout;
}

int PatchLibrary_Patch_ListRowComponent::iconsLeft (int width, int height, bool alphaShown)
{
    // An empty layout would put the icons at 0 and leave the text no room, so a row without height
    // gives it the full width.
    if (width <= 0 || height <= 0)
        return juce::jmax (0, width);

    const auto layout = layoutFor (width, height);
    return alphaShown ? layout.alpha.getX() : layout.heart.getX();
}

void PatchLibrary_Patch_ListRowComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    const auto layout = layoutFor (w, h);
    menuButton.setBounds (layout.menu);
    favouriteButton.setBounds (layout.heart);
    alphaMark.setBounds (layout.alpha);
}

void PatchLibrary_Patch_ListRowComponent::paint (juce::Graphics& g)
{
    const auto pcMode = owner.programChangeMode;
    // Looked up from the item, as rowNumber may be out of date after a sort. An item no longer in
    // the tree gives -1 and is drawn unselected.
    const auto index = owner.itemTree.indexOf (item);
    const auto selected = index >= 0 && owner.isRowSelected (index);

    if (owner.lookAndFeel != nullptr)
        owner.lookAndFeel->drawPatchListboxComponent (g, getWidth(), getHeight(), pcMode, selected && ! pcMode,
                                                      item[Identifiers::ListDataID].toString(),
                                                      { 0, 0, getWidth(), getHeight() });

    if ((bool) item[Identifiers::multidragID] && pcMode)
    {
        g.setColour (juce::Colours::white);
        const auto area = getLocalBounds().reduced (juce::jmin (3, getWidth() / 2), juce::jmin (3, getHeight() / 2));
        g.drawRoundedRectangle (area.toFloat(), 8.0f, 2.0f);
    }
}

// Command toggles this row. Shift adds the range from the anchor: anchor 2 and row 5 flag rows 2
// to 5, or rows 0 to 5 if none was gathered. A plain press on a gathered row keeps the set, so
// that it can be dragged.
void PatchLibrary_Patch_ListRowComponent::mouseDown (const juce::MouseEvent& e)
{
    auto items = owner.itemTree;

    if (e.mods.isCommandDown())
    {
        item.setProperty (Identifiers::multidragID, ! (bool) item[Identifiers::multidragID], nullptr);
    }
    else if (e.mods.isShiftDown())
    {
        if (anyGathered (items))
        {
            const auto anchor = owner.multiDragAnchor;
            // An anchor cleared by the list falls back to this row.
            const auto from = anchor >= 0 ? juce::jmin (anchor, rowNumber) : rowNumber;
            const auto to = anchor >= 0 ? juce::jmax (anchor, rowNumber) : rowNumber;
            for (int i = from; i <= to; ++i)
                items.getChild (i).setProperty (Identifiers::multidragID, true, nullptr);
        }
        else
        {
            owner.setAllMultiDragFalse();
            for (int i = 0; i <= rowNumber; ++i)
                items.getChild (i).setProperty (Identifiers::multidragID, true, nullptr);
        }
    }
    else if (! (bool) item[Identifiers::multidragID])
    {
        owner.setAllMultiDragFalse();
        item.setProperty (Identifiers::multidragID, true, nullptr);
    }

    // Must come last, since setAllMultiDragFalse resets the anchor to -1.
    owner.multiDragAnchor = rowNumber;
    owner.repaint();
}

std::optional<juce::String> PatchLibrary_Patch_ListRowComponent::prepareDrag()
{
    const auto& items = owner.itemTree;
    const auto gathered = countGathered (items);

    // A command press may just have taken this row out of the set; dragging it must not carry the
    // others. With none gathered, the row is dragged alone.
    if (gathered > 0 && ! (bool) item[Identifiers::multidragID])
        return std::nullopt;

    const auto name = item[Identifiers::ListDataID].toString();
    if (gathered < 2)
    {
        dragDescription = "ProgramChange";
        return name;
    }

    dragDescription = "ProgramChangeMulti";
    // Three gathered rows read as the name followed by " + 2 more".
    return name + " + " + juce::String (gathered - 1) + " more";
}

// Called repeatedly during one drag; startRowDrag ignores the calls while a drag is active.
void PatchLibrary_Patch_ListRowComponent::mouseDrag (const juce::MouseEvent&)
{
    if (const auto label = prepareDrag())
        startRowDrag (*this, dragDescription, *label);
}

juce::Image renderDragImage (const juce::String& label, int width, int height)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont ((float) height * 0.8f);
    g.drawText (label, image.getBounds(), juce::Justification::left, true);
    return image;
}

void startRowDrag (juce::Component& source, const juce::String& description, const juce::String& label)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&source);
    if (container == nullptr || container->isDragAndDropActive())
        return;

    const auto w = source.getWidth(), h = source.getHeight();
    // At two image pixels per point, the label shows at 0.45 of the row's size: a 200-point row
    // gives 180 pixels, drawn 90 points wide.
    const auto image = renderDragImage (label, w, h)
                           .rescaled (juce::jmax (1, juce::roundToInt (0.9 * w)), juce::jmax (1, juce::roundToInt (0.9 * h)));
    container->startDragging (description, &source, juce::ScaledImage (image, 2.0), false);
}

} // namespace kelvane::zbr
