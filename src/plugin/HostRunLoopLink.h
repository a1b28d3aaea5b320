#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lumetra::plugin
{

/** Keeps the VST3 faces of this process alive while any is open, in hosts that
    give every plug-in instance the one run loop (Ardour).

    JUCE's VST3 wrapper on Linux reads its X connection and message queue only
    when the host's run loop says they are ready. It has one handler for the whole
    process and counts the frames that named a run loop; when one face closes it
    takes every count of that run loop away, so with one run loop shared by all
    instances the handler leaves the loop while other faces are still open, and
    those faces neither paint nor take clicks until a face opens again.

    Each instance hands its link the host's component handler; a host whose
    handler answers for its run loop (as its view's frame does; Ardour's once a
    face exists) lets the link reach it. When a face closes and others of this process stay open, the link
    asks the loop for a timer and, at its first tick (the wrapper has let go by
    then), hands the loop a handler of its own for the descriptors JUCE reads,
    where the loop takes none twice: a loop that still serves the wrapper's
    handler refuses it. That handler leaves when the last face closes, before the
    wrapper's own message thread takes over again. Message thread only. */
class HostRunLoopLink final : public juce::VST3ClientExtensions, private juce::ComponentListener
{
public:
    HostRunLoopLink() = default;
    ~HostRunLoopLink() override;

    void setIComponentHandler (Steinberg::FUnknown* handler) override;

    /** A face of this instance is open; its deletion is watched. */
    void editorOpened (juce::Component& editor);

private:
    void componentBeingDeleted (juce::Component& component) override;

    JUCE_DECLARE_NON_COPYABLE (HostRunLoopLink)
};

} // namespace lumetra::plugin
