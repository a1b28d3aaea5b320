#include "editor/KestroTestAudioProcessorEditor.h"
#include "plugin/HostRunLoopLink.h"
#include "presets/Lumetra_PatchManager.h"
#include "processor/KestroTestAudioProcessor.h"

// The plug-in wrappers' one way in: the program's processor, with the product's
// preset store and editor. JUCE has set the wrapper type before this runs.

namespace
{
/** The product's face; the instance's run-loop link watches it (VST3 only has one). */
juce::AudioProcessorEditor* createEditorWithRunLoopLink (KestroTestAudioProcessor& processor)
{
    auto* editor = KestroTestAudioProcessorEditor::create (processor);

    if (auto* link = dynamic_cast<lumetra::plugin::HostRunLoopLink*> (processor.getVST3Extensions()); link != nullptr && editor != nullptr)
        link->editorOpened (*editor);

    return editor;
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    KestroTestAudioProcessor::setEditorFactory (&createEditorWithRunLoopLink);

    KestroTestAudioProcessor::Options options;
    options.makePatchManager = lumetra::makePatchManager();
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_VST3)
        options.vst3Extensions = std::make_shared<lumetra::plugin::HostRunLoopLink>();
    return new KestroTestAudioProcessor (std::move (options));
}
