#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

class KestroTestAudioProcessor;

/** Decides when the face's visualiser draws new frames: while the instrument
    sounds, and for a short hold after the last sound, the last parameter change
    and its first look (the visualiser's first tick). The display voice plays on
    with nothing held, so without a rest the visualiser would redraw its rings 60
    times a second on a silent face; resting, it keeps its last frame and asks for
    no repaint.

    shouldAnimate is for the message thread; parameter changes may arrive on any
    thread. */
class VisualiserActivity final : private juce::AudioProcessorListener
{
public:
    /** Milliseconds on a steady clock. */
    using Clock = std::function<double()>;

    /** How long the visualiser keeps moving after the last sound or change. */
    static constexpr double holdMilliseconds = 3000.0;

    explicit VisualiserActivity (KestroTestAudioProcessor& processor);
    ~VisualiserActivity() override;

    /** Message thread: whether the visualiser should draw new frames now. */
    bool shouldAnimate();

    /** Message thread: replaces the clock (tests); the hold starts afresh at the next look. */
    void setClock (Clock newClock);

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    KestroTestAudioProcessor& processor;
    Clock clock;
    std::atomic<uint32_t> changes { 0 };
    uint32_t seenChanges = 0;
    uint32_t seenAudibleBlocks = 0;
    double lastActivity = 0.0;
    bool looked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualiserActivity)
};
