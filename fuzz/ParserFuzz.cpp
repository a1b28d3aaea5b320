// Feeds arbitrary bytes to the patch-text reader as a whole patch, with every
// registered object available. Any crash, hang or sanitizer report is a bug.

#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"
#include "objects/ObjectTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const bool installed = [] { lumetra::installObjectTable(); return true; }();
    (void) installed;

    const std::string text (reinterpret_cast<const char*> (data), size);
    auto lines = split (text, "\n");

    SimpleObjectController controller;
    controller.prepare (44100.0, 64);
    controller.loadPatchLines (lines);
    controller.process (64, nullptr, 0);
    controller.runMessageThreadWork();

    return 0;
}
