// browserrun run as a program: its replies, the sheet it shows (read back from
// the snapshot it writes) and its exit codes.
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{
struct Run
{
    std::string output;
    int status = -1;
};

/** Runs browserrun with the arguments, feeding it the input; standard error joins the output. */
Run browserrun (const std::string& arguments, const std::string& input)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("browserrun");
    folder.createDirectory();
    const auto inputFile = folder.getChildFile ("input.txt");
    EXPECT_TRUE (inputFile.replaceWithText (input));

    const auto command = std::string ("\"") + BROWSERRUN_PATH + "\" " + arguments + " < \""
                       + inputFile.getFullPathName().toStdString() + "\" 2>&1";
    Run run;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets (buffer, sizeof (buffer), pipe) != nullptr)
            run.output += buffer;
        const auto status = pclose (pipe);
        run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    return run;
}

TEST (Browserrun, SheetSnapshotShowsHeaderTextBarAndRows)
{
    const auto png = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("browserrun/sheet.png");
    png.deleteFile();

    const auto run = browserrun ("--sheet", "png " + png.getFullPathName().toStdString() + "\nquit\n");
    EXPECT_EQ (run.status, 0);
    EXPECT_EQ (run.output, "ready\nok png\nok quit\n");

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 400);
    ASSERT_EQ (image.getHeight(), 300);

    struct Pixel
    {
        int x, y;
        juce::uint32 argb;
        const char* what;
    };
    const Pixel pixels[] {
        { 5, 5, 0xff222222, "header background" },
        { 200, 25, 0xff676767, "search bar background" },
        { 390, 80, 0xff676767, "text bar background" },
        { 300, 128, 0xff383838, "row 0" },
        { 300, 164, 0xff858585, "row 1, selected" },
        { 300, 200, 0xff383838, "row 2" },
        { 386, 215, 0xfffe5000, "row 2's mark" },
        { 300, 236, 0xff2b2b2b, "row 3" },
        { 395, 128, 0xff2b2b2b, "row 0's stripe" },
    };
    for (const auto& p : pixels)
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (p.argb)) << p.what;
}

TEST (Browserrun, UnknownOptionsAndCommandsEndWithStatusTwo)
{
    struct Case
    {
        const char* arguments;
        const char* input;
        const char* output;
    };
    const Case cases[] {
        { "--sheet --frobnicate", "quit\n", "browserrun: unknown option --frobnicate; usage: browserrun --sheet\n" },
        { "", "quit\n", "browserrun: nothing to show; usage: browserrun --sheet\n" },
        { "--sheet", "frobnicate now\nquit\n", "ready\nbrowserrun: unknown command: frobnicate now\n" },
        { "--sheet", "png /nonexistent-folder/sheet.png\n", "ready\nbrowserrun: cannot write /nonexistent-folder/sheet.png\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments + std::string (" / ") + c.input);
        const auto run = browserrun (c.arguments, c.input);
        EXPECT_EQ (run.status, 2);
        EXPECT_EQ (run.output, c.output);
    }
}

TEST (Browserrun, TheEndOfInputQuits)
{
    const auto run = browserrun ("--sheet", "");
    EXPECT_EQ (run.status, 0);
    EXPECT_EQ (run.output, "ready\nok quit\n");
}
} // namespace
