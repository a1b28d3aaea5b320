#pragma once

#include <string>

/** What patch objects ask of the program that hosts the graph, beyond the graph
    itself: the audio processor implements it and hands it to its controller
    before the first load. Without a host (tools, tests) the objects that need
    one do nothing, or report the plain answer.

    The other links up are interfaces of their own, also owned here: parameters
    reach their host parameters through KFParameterHostLink, MIDI learn lives in
    SimpleMidiLearn, the face is reached through SimpleEditorLink. */
class SimpleHost
{
public:
    virtual ~SimpleHost() = default;

    /** True when the program runs as the standalone application ("pluginformat").
        Set before the first load and never changed: any thread. */
    virtual bool runsStandalone() const noexcept = 0;

    /** "patchhandler": the preset file at path is to be loaded, if the host lets
        that path through. Message thread. */
    virtual void loadPatchFile (const std::string& path) = 0;

    /** "batchstart" with an editor open: the current preset becomes a fresh,
        unsaved one (the template's metadata and no file behind it). Message thread. */
    virtual void startFreshPatch() = 0;

    /** Many declared parameters may change at once (a preset, a host's state, what
        a notification sets off). Until the matching end the host parameters take
        their new values without announcing each; the end announces, once, every one
        whose value changed, on the message thread. wholePatch: the batch may also
        change parameters past their host parameters (a preset puts those it does
        not name back to their defaults so), and the end looks at every one; else
        only at those set through their host link. Message thread, or the thread
        that builds the processor; batches nest. Without a host nothing is held back. */
    virtual void beginParameterBatch (bool /*wholePatch*/) {}
    virtual void endParameterBatch() {}
};

/** A parameter batch of the host for the lifetime of this object; nothing when
    there is no host. */
class SimpleParameterBatch
{
public:
    SimpleParameterBatch (SimpleHost* batchHost, bool wholePatch) : host (batchHost)
    {
        if (host != nullptr)
            host->beginParameterBatch (wholePatch);
    }

    ~SimpleParameterBatch()
    {
        if (host != nullptr)
            host->endParameterBatch();
    }

    SimpleParameterBatch (const SimpleParameterBatch&) = delete;
    SimpleParameterBatch& operator= (const SimpleParameterBatch&) = delete;

private:
    SimpleHost* const host;
};
