// Feeds arbitrary bytes to the host state restore: the checked XML entry on its
// own, then setStateInformation of a processor on the built-in patch. Any crash,
// hang or sanitizer report is a bug.

#include "FuzzProcessor.h"
#include "NamePool.h"
#include "presets/CheckedXml.h"

#include <climits>
#include <cstddef>
#include <cstdint>

// The processor is built before the first input, so that input's time limit
// covers the input alone.
extern "C" int LLVMFuzzerInitialize (int*, char***);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzsupport::processor();

    if (auto xml = CheckedXml::fromBinaryState (data, size))
        juce::ValueTree::fromXml (*xml);

    CheckedXml::parse (data, size);

    if (size > 0 && size < (size_t) INT_MAX)
        processor.setStateInformation (data, (int) size);

    // A restore that named a preset or asked for message-thread work does it now.
    processor.runMessageThreadWork();
    fuzzsupport::sweepNamePool();
    return 0;
}
