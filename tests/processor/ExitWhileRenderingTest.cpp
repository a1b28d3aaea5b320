// A host that exits (a window's X error handler calling exit, say) while its audio
// thread is inside processBlock: exit runs the static destructors of the plug-in's
// library meanwhile, and what the audio side reads must outlive them.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>

TEST (ExitWhileRendering, TheAudioThreadRendersOnWhileTheProcessRunsItsStaticDestructors)
{
    FILE* child = ::popen (EXIT_WHILE_RENDERING_CHILD " 2>&1", "r");
    ASSERT_NE (child, nullptr);

    std::string output;
    char chunk[512];

    while (const size_t n = std::fread (chunk, 1, sizeof (chunk), child))
        output.append (chunk, n);

    const int status = ::pclose (child);

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status << ":\n" << output;
    EXPECT_NE (output.find ("rendered while exiting"), std::string::npos) << output;
}
