#pragma once

namespace kelvane
{

/** A base for parameters that can tell AsyncAudioParameterListener to ignore
    their changes: while ignoreChanges is true, the listener drops them. */
class ProcessorParameterBase
{
public:
    virtual ~ProcessorParameterBase() = default;

    bool ignoreChanges = false;
};

} // namespace kelvane
