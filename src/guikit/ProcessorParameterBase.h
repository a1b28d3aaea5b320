#pragma once

namespace kelvane
{

/** A base for parameters that can tell AsyncAudioParameterListener to ignore
    their changes: while ignoreChanges is true, the listener drops them. */
class ProcessorParameterBase
{
public:
    virtual ~ProcessorParameterBase() = default;

    /** Set and read on the thread that changes the parameter: the listener reads
        it inside the change's notification. */
    bool ignoreChanges = false;
};

} // namespace kelvane
