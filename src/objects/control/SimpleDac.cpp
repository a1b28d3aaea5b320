#include "objects/control/SimpleDac.h"

#include <algorithm>

SimpleDac::SimpleDac (int argc, const std::string* argv) : SimpleObject ("dac~", 2, 0, argc, argv)
{
    setDescription ("audio output device");
    setCategories ("Audio");
    setupInlet (CONTYPE_SIGNAL, 0, "");
    setupInlet (CONTYPE_SIGNAL, 1, "");
}

void SimpleDac::render (int n) noexcept
{
    // An inlet never connected has no block: its channel keeps what the processor cleared.
    if (const float* left = inlets[0]->buffer; left != nullptr && outputLeft != nullptr)
        std::copy (left, left + n, outputLeft);

    if (const float* right = inlets[1]->buffer; right != nullptr && outputRight != nullptr)
        std::copy (right, right + n, outputRight);
}
