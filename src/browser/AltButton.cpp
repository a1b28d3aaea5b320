/*
 * Swaps the button's text by the command modifier as the mouse moves; mouseExit puts both the text
 * and altState back to their resting values.
 */
#include "browser/AltButton.h"

namespace kelvane::zbr
{

AltButton::AltButton() : juce::TextButton ("Save") {}

AltButton::~AltButton() = default;

void AltButton::mouseMove (const juce::MouseEvent& e)
{
    // The modifier is sampled on mouse moves, so pressing or releasing it over a resting mouse
    // shows at the next move.
    altState = e.mods.isCommandDown();
    const juce::String wanted (altState ? "Quick Save" : "Save");

    // setButtonText repaints only when the text changes.
    setButtonText (wanted);
}

void AltButton::mouseExit (const juce::MouseEvent& e)
{
    setButtonText ("Save");
    altState = false;
    juce::TextButton::mouseExit (e);
}

} // namespace kelvane::zbr
