#include "app/LumetraPluginStandalone.h"
#include "editor/KestroTestAudioProcessorEditor.h"
#include "processor/KestroTestAudioProcessor.h"

namespace
{
// The processor cannot link the editor's library, so the program hands it the
// editor's factory before the application (and with it the processor) starts.
[[maybe_unused]] const bool editorInstalled = []
{
    KestroTestAudioProcessor::setEditorFactory (&KestroTestAudioProcessorEditor::create);
    return true;
}();
} // namespace

// juce_CreateApplication and main: exactly one PluginStandalone for the process.
START_JUCE_APPLICATION (lumetra::PluginStandalone)
