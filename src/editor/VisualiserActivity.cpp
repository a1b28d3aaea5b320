#include "editor/VisualiserActivity.h"

#include "processor/KestroTestAudioProcessor.h"

#include <utility>

VisualiserActivity::VisualiserActivity (KestroTestAudioProcessor& p)
    : processor (p), clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    seenAudibleBlocks = processor.getAudibleBlockCount();
    lastActivity = clock();
    processor.addListener (this);
}

VisualiserActivity::~VisualiserActivity()
{
    processor.removeListener (this);
}

bool VisualiserActivity::shouldAnimate()
{
    const double now = clock();
    const uint32_t audible = processor.getAudibleBlockCount();
    const uint32_t changed = changes.load (std::memory_order_relaxed);

    // A count that moved since the last look means sound or a change in between,
    // however short.
    if (audible != seenAudibleBlocks || changed != seenChanges)
    {
        seenAudibleBlocks = audible;
        seenChanges = changed;
        lastActivity = now;
    }

    return now - lastActivity < holdMilliseconds;
}

void VisualiserActivity::setClock (Clock newClock)
{
    clock = std::move (newClock);
    lastActivity = clock();
}

void VisualiserActivity::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    changes.fetch_add (1, std::memory_order_relaxed);
}

void VisualiserActivity::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    changes.fetch_add (1, std::memory_order_relaxed);
}
