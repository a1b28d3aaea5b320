/*
 * Renders the row icons through PatchManager into one shared set, which get builds on its first
 * call.
 */
#include "browser/Icons.h"

#include "presets/PatchManager.h"

namespace kelvane::zbr
{

Icons::Icons()
{
    static constexpr struct { const char* file; int side; } files[] = {
        { "heart-filled.svg", 50 },
        { "heart-outline.svg", 50 },
        { "alpha.svg", 50 },
        { "menu-dots.svg", 50 },
        { "menu-dots.svg", 75 },
    };

    // A file's position in the table is its icon's index, and the loop runs over images, so both
    // must keep the same length and order.
    for (size_t i = 0; i < images.size(); ++i)
        images[i] = PatchManager::renderListboxRowIcon (files[i].file, files[i].side);
}

const Icons& Icons::get()
{
    static const Icons icons;
    return icons;
}

} // namespace kelvane::zbr
