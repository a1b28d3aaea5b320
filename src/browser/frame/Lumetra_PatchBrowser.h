#pragma once

#include "browser/frame/BottomBar.h"
#include "browser/frame/MetadataDisplay.h"
#include "browser/frame/PatchBrowser.h"
#include "browser/library/PatchLibrary.h"
#include "browser/save/SaveMenu.h"
#include "guikit/Lumetra_AlertManager.h"

/** The product's browser frame: its own pixel layout and drawing (an accent
    rim around a dark inset), the product's alert manager, and no audition
    controls on the bottom bar. The alert manager stays with the frame until
    its owner moves it. Message thread. */
class Lumetra_PatchBrowser final
    : public kelvane::zbr::PatchBrowser
{
public:
    explicit Lumetra_PatchBrowser (kelvane::zbr::PatchManager& store);
    ~Lumetra_PatchBrowser() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Adding the frame to a parent leaves the alert manager where it is. */
    void parentHierarchyChanged() override {}
    void paintOverChildren (juce::Graphics&) override;

    /** The product alert manager that the constructor put in the shared handle. */
    Lumetra_AlertManager& getAlertManager() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lumetra_PatchBrowser)
};
