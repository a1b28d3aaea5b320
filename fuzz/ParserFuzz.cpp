// Feeds arbitrary bytes to the patch-text reader as a whole patch, with every
// registered object available. Any crash, hang or sanitizer report is a bug.
//
// One controller serves the whole process: making one (its event queue and
// parameter slots) costs more than most inputs. Each load rebuilds the graph;
// what a load does not reset (the header) is put back between inputs.

#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"
#include "objects/ObjectTable.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static SimpleObjectController* controller = []
    {
        lumetra::installObjectTable();
        auto* made = new SimpleObjectController(); // kept for the whole process
        made->prepare (44100.0, 64);
        return made;
    }();
    static const std::map<std::string, std::string> defaultHeader = controller->getHeaderProperties();

    // Copied back only when the last input changed it: most inputs name no header.
    if (controller->getHeaderProperties() != defaultHeader)
        controller->setHeaderProperties (defaultHeader);

    const std::string text (reinterpret_cast<const char*> (data), size);
    auto lines = split (text, "\n");

    controller->loadPatchLines (lines);
    controller->process (64, nullptr, 0);
    controller->runMessageThreadWork();

    // The graph goes with its input: the next one starts from an empty controller,
    // and what this input made is freed within it, so libFuzzer's leak check (which
    // re-runs every input that frees less than it allocates) only runs on a real leak.
    static const std::vector<std::string> empty;
    controller->loadPatchLines (empty);
    controller->runMessageThreadWork();

    return 0;
}
