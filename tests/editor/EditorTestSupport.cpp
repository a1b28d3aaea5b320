/*
 * Supplies the editor tests with a patch, a processor running it and an editor on that processor.
 * Patch lines go into the processor's options, and the editor is then requested from the finished
 * processor, which must outlive it. The preset folder is created under the user's home, so a test
 * that redirects the home folder must do so before making a processor.
 */
#include "EditorTestSupport.h"

#include "presets/Lumetra_PatchManager.h"

namespace test
{
// The header must stay the first line, and the order of the objects fixes the indices by which
// tests fetch them; the braces and their contents count as one. A ui_y measures up from the canvas
// bottom: the settings button, 72 high at 1600, has its top at 1800 - 1600 - 72 = 128.
std::vector<std::string> facePatch()
{
    return {
        "! canvas_colour=\"203040\", canvas_image=\"\", canvas_ui_height=\"1800\", canvas_ui_width=\"2700\",",
        "- gain 1 0 1 0 Gain",
        "- hidden 1 0 1 2 O1 Hidden",
        "- oscbalance 0.000000 -1.000000 1.000000 5 0.000000 Macro: Mix",
        "& alpha one",
        "& beta two",
        "& gamma three",
        "{ colour_back=\"ff0000\", colour_back2=\"0000ff\", draw_background=\"1\", draw_frame=\"0\", name=\"container\", "
        "round_rect=\"0\", ui=\"1\", ui_x=\"100\", ui_y=\"200\", window_height=\"600\", window_width=\"800\",",
        "+ draw_background=\"0\", draw_frame=\"0\", name=\"knobui\", parameter=\"gain\", size_height=\"100\", size_width=\"100\", "
        "ui=\"1\", ui_x=\"50\", ui_y=\"40\",",
        "+ name=\"optionmenu\", size_height=\"40\", size_width=\"200\", ui=\"1\", ui_x=\"500\", ui_y=\"500\",",
        "}",
        "+ colour_corona=\"00ff00\", corona_width=\"16\", draw_background=\"0\", draw_frame=\"0\", name=\"knobui\", "
        "parameter=\"hidden\", size_height=\"100\", size_width=\"100\", ui=\"2\", ui_x=\"2200\", ui_y=\"1000\",",
        "+ name=\"knobui\", parameter=\"gain\", ui=\"0\", ui_x=\"10\", ui_y=\"10\",",
        "+ name=\"knobui\", parameter=\"gain\", ui_x=\"10\", ui_y=\"10\",",
        "+ image=\"SettingsButtonDark-72x72.png\", name=\"buttonui\", size_height=\"72\", size_width=\"72\", ui=\"1\", "
        "ui_x=\"2500\", ui_y=\"1600\",",
        "+ name=\"optionmenu\", size_height=\"40\", size_width=\"200\", ui=\"1\", ui_x=\"2000\", ui_y=\"1700\",",
        "+ name=\"2xscope\", size_height=\"1400\", size_width=\"1400\", ui=\"1\", ui_x=\"650\", ui_y=\"200\",",
        "+ name=\"changeuiheight\",",
        "+ name=\"changeuiwidth\",",
        "+ arg1=\"alpha\", name=\"getvariable\",",
        "+ arg1=\"gamma\", name=\"setvariable\",",
        "> 9 0 10 0",
    };
}

std::vector<std::string> facePatchWithHeader (const std::string& header)
{
    auto lines = facePatch();
    // Replaces the whole first line, so the caller passes a complete header, canvas size included.
    lines[0] = header;
    return lines;
}

std::unique_ptr<KestroTestAudioProcessor> makeEditorProcessor (std::vector<std::string> lines)
{
    KestroTestAudioProcessor::Options options;
    // A preset store over an empty factory folder in the test's home, for the browser.
    const auto factory = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("factory");
    factory.createDirectory();
    options.makePatchManager = lumetra::makePatchManager (factory);

    // With no lines the option keeps its default, which selects the built-in patch.
    if (! lines.empty())
        options.patchLines = std::move (lines);

    return std::make_unique<KestroTestAudioProcessor> (std::move (options));
}

std::unique_ptr<KestroTestAudioProcessorEditor> makeEditor (KestroTestAudioProcessor& processor)
{
    // The factory is static and has to be set before the processor is asked for an editor; setting
    // it on every call frees tests from depending on each other's order.
    KestroTestAudioProcessor::setEditorFactory (&KestroTestAudioProcessorEditor::create);
    // The caller owns the result. createEditorIfNeeded() returns the existing editor while one is
    // alive, so the previous one must be destroyed before calling this again for the same
    // processor.
    std::unique_ptr<KestroTestAudioProcessorEditor> editor (
        dynamic_cast<KestroTestAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    return editor;
}

void openedLongAgo (KestroTestAudioProcessorEditor& editor)
{
    // The guard takes the window as shown when the clock is set, and then the
    // clock moves a minute on.
    auto offset = std::make_shared<double> (0.0);
    // The clock outlives this function, so it shares ownership of the offset; the change below
    // therefore reaches the clock already installed.
    editor.getOpeningClickGuard().setClock ([offset] { return juce::Time::getMillisecondCounterHiRes() + *offset; });
    *offset = 60000.0;
}
} // namespace test
