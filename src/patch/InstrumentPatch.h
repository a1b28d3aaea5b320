#pragma once

#include <string>
#include <string_view>
#include <vector>

/** The instrument's patch, one line per entry (without line feeds), in patch order.
    Filled during static initialisation from the text embedded in the program; the
    controller's whole-patch load copies it, nothing else reads it. */
extern const std::vector<std::string> proj_blueprint;

namespace lumetra
{
/** The embedded patch text, byte for byte as src/patch/instrument.kpatch holds it. */
std::string_view builtInPatchText() noexcept;

/** Makes proj_blueprint the controller's built-in patch. Call once at start-up, beside
    installObjectTable (the processor, the tools and the tests do): a static library
    would drop a lone static initialiser that did this. */
void installBuiltInPatch();
} // namespace lumetra
