#include "editor/KestroTestAudioProcessorEditor.h"
#include "presets/Lumetra_PatchManager.h"
#include "processor/KestroTestAudioProcessor.h"

// The plug-in wrappers' one way in: the program's processor, with the product's
// preset store and editor. JUCE has set the wrapper type before this runs.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    KestroTestAudioProcessor::setEditorFactory (&KestroTestAudioProcessorEditor::create);

    KestroTestAudioProcessor::Options options;
    options.makePatchManager = lumetra::makePatchManager();
    return new KestroTestAudioProcessor (std::move (options));
}
