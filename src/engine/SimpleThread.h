#pragma once

/** The engine's one answer to "is this the message thread?".

    True on JUCE's message thread, and on every thread while no message manager
    exists (tools that run the graph on their only thread). The answer is cached
    per thread and asked again only when the message manager changes, so the
    audio thread pays one thread-local read. Never creates the message manager:
    the first caller may be the audio thread. Any thread. */
bool isMessageThread() noexcept;
