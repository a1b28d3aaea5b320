#include "app/LumetraPluginStandalone.h"
#include "app/ProgramStart.h"
#include "editor/KestroTestAudioProcessorEditor.h"
#include "processor/KestroTestAudioProcessor.h"

#include <iostream>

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

// juce_CreateApplication: exactly one PluginStandalone for the process.
JUCE_CREATE_APPLICATION_DEFINE (lumetra::PluginStandalone)

// JUCE's start, unless the arguments or a missing display end the run first.
extern "C" int main (int argc, char* argv[])
{
    if (const auto code = lumetra::exitCodeBeforeStart (argc, argv, std::cout, std::cerr))
        return *code;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
