/*
 * Turns the patch text embedded in the program into a vector of lines during static
 * initialisation, which installBuiltInPatch later hands to the controller.
 */
#include "patch/InstrumentPatch.h"

#include "engine/SimpleObjectController.h"

#include <LumetraPatchData.h>

namespace
{
// A closing line feed adds no empty entry, but blank lines inside the text are kept: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> splitLines (std::string_view text)
{
    std::vector<std::string> lines;

    for (size_t start = 0; start < text.size();)
    {
        auto end = text.find ('\n', start);

        if (end == std::string_view::npos)
            end = text.size();

        lines.emplace_back (text.substr (start, end - start));
        start = end + 1;
    }

    return lines;
}
} // namespace

const std::vector<std::string> proj_blueprint = splitLines (lumetra::builtInPatchText());

namespace lumetra
{
std::string_view builtInPatchText() noexcept
{
    return { LumetraPatchData::instrument_kpatch, (size_t) LumetraPatchData::instrument_kpatchSize };
}

void installBuiltInPatch()
{
    SimpleObjectController::setBuiltInPatch (proj_blueprint);
}
} // namespace lumetra
