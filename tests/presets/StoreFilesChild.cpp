// One instance's part in the tests of two instances sharing the user's files. It
// waits until its standard input ends (the test lets both go at once), then:
//
//   store_files_child setaside FILE               sets the damaged FILE aside
//   store_files_child marks FILE PREFIX COUNT     hearts the factory presets
//                                                 "PREFIX-0.xml" ... in the marks FILE
//   store_files_child marks-late FILE PREFIX COUNT  the same, but its first read
//                                                 comes as another instance makes
//                                                 FILE: it waits for FILE, and that
//                                                 read finds no file (as if FILE came
//                                                 just after it)
//
// Exit 0 when every step reported success; 1 at the first that did not; 2 for
// bad arguments.

#include "presets/CheckedXml.h"
#include "presets/FactoryMarks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace
{
/** The first open of the file fails as a missing file's does; every other read is the system's. */
class MissingAtFirstOpen final : public CheckedXml::ReadCalls
{
public:
    explicit MissingAtFirstOpen (juce::File aimedAt) : file (std::move (aimedAt)) {}

    int open (const char* path, int flags) override
    {
        if (! failed && juce::File (juce::CharPointer_UTF8 (path)) == file)
        {
            failed = true;
            errno = ENOENT;
            return -1;
        }

        return ReadCalls::open (path, flags);
    }

private:
    juce::File file;
    bool failed = false;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;

    char go = 0;
    while (::read (0, &go, 1) > 0)
    {
    }

    const juce::File file (juce::String::fromUTF8 (argv[2]));

    if (std::strcmp (argv[1], "setaside") == 0 && argc == 3)
        return CheckedXml::keepDamagedFile (file) ? 0 : 1;

    const bool late = std::strcmp (argv[1], "marks-late") == 0;

    if ((! late && std::strcmp (argv[1], "marks") != 0) || argc != 5)
        return 2;

    kelvane::zbr::FactoryMarks marks;
    marks.setFile (file);

    if (late)
    {
        // The other instance's first write; it goes on marking meanwhile.
        for (int i = 0; i < 60000 && ! file.existsAsFile(); ++i)
            ::usleep (1000);

        if (! file.existsAsFile())
        {
            std::fprintf (stderr, "store_files_child: %s never appeared\n", argv[2]);
            return 1;
        }

        MissingAtFirstOpen missing (file);
        const CheckedXml::ScopedReadCalls installed (missing);
        marks.load();
    }
    else
    {
        marks.load();
    }
    const juce::ValueTree asShipped ("metadata"), hearted = juce::ValueTree ("metadata").setProperty ("favourite", "1", nullptr);

    for (int i = 0; i < std::atoi (argv[4]); ++i)
    {
        if (! marks.set (juce::String (argv[3]) + "-" + juce::String (i) + ".xml", asShipped, hearted))
        {
            std::fprintf (stderr, "store_files_child: mark %d not kept\n", i);
            return 1;
        }
    }

    return 0;
}
