#include "editor/KestroTestAudioProcessorEditor.h"

// The settings dialogue is not built yet: the settings button has nothing to open.
void KestroTestAudioProcessorEditor::launchSettingsDialogue()
{
}
