/*
 * Prints the notifications whose name is among the chosen keys. kindOfPayload decides how the
 * untyped payload pointer is read, so each cast below relies on its answer.
 */
#include "Tracer.h"

#include "objects/control/SimpleBasic.h"

#include <algorithm>

namespace lumetra
{

// The block is held by reference, so each line shows the counter's value at that moment; the
// caller's int must outlive the tracer.
NotificationTracer::NotificationTracer (std::vector<std::string> traceKeys, const int& currentBlock, std::FILE* output)
    : SimpleObject (0, nullptr), keys (std::move (traceKeys)), block (currentBlock), out (output)
{
    setTypeName ("patchruntrace");
}

void NotificationTracer::notify (const std::string& name, void* payload)
{
    if (std::find (keys.begin(), keys.end(), name) == keys.end())
        return;

    std::fprintf (out, "trace %d %s ", block, name.c_str());

    switch (kindOfPayload (name, payload, *this))
    {
        // Both kinds print alike, and the payload, which may be null, is not touched.
        case BusPayload::none:
        case BusPayload::bang:
            std::fprintf (out, "bang\n");
            break;

        case BusPayload::number:
            std::fprintf (out, "%.6f\n", (double) *static_cast<const float*> (payload));
            break;

        case BusPayload::integer:
        {
            // The MIDI notifications carry four integers ("midicp" three); others one.
            const bool midi = name.rfind ("midi", 0) == 0;
            const int count = ! midi ? 1 : (name == "midicp" ? 3 : 4);
            const auto* values = static_cast<const int*> (payload);

            // The line's prefix already ends in a blank, so only later values bring their own, as
            // in "trace 5 midicp 1 7 64".
            for (int k = 0; k < count; ++k)
                std::fprintf (out, k == 0 ? "%d" : " %d", values[k]);

            std::fprintf (out, "\n");
            break;
        }

        case BusPayload::text:
            std::fprintf (out, "%s\n", static_cast<const char*> (payload));
            break;
    }
}

} // namespace lumetra
