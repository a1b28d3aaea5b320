// Feeds arbitrary bytes to the settings readers as the files they read: a property
// file ("midi.xml") through the checked XML entry and then JUCE's PropertiesFile,
// and the user settings "props.kelvane" through UserSettings. Any crash, hang or
// sanitizer report is a bug, and so is a damaged file that is not kept aside.

#include "FuzzFiles.h"
#include "FuzzProcessor.h"
#include "NamePool.h"
#include "presets/CheckedXml.h"
#include "presets/Paths.h"
#include "processor/UserSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Plain system calls: the fixture's own file work is not what is tested, and JUCE's
// file calls each check existence, links and folders first.
void removeIfThere (const juce::File& file)
{
    if (::unlink (file.getFullPathName().toRawUTF8()) != 0 && errno != ENOENT)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The paths once: finding the settings folder reads the XDG configuration each time.
    static const auto folder = []
    {
        fuzzsupport::fuzzHome();
        const auto made = Paths::getSettingsFolder();

        if (! made.createDirectory().wasOk())
            std::abort();

        return made;
    }();
    static const auto midiFile = folder.getChildFile ("midi.xml");
    static const auto badFile = folder.getChildFile ("midi.xml.bad");
    static const auto props = UserSettings::getFileOnDisk();
    static const auto propsBad = props.getSiblingFile ("props.kelvane.bad");

    // What an input leaves behind is reset here: the files set aside go, and the
    // two settings files are written anew (truncated) before they are read.
    removeIfThere (badFile);
    removeIfThere (propsBad);
    fuzzsupport::writeBytes (midiFile, data, size);

    // The oracle parses the bytes in memory: the reader under test reads the file.
    const bool readable = CheckedXml::parse (data, size) != nullptr;

    if (! CheckedXml::setAsideIfUnreadable (midiFile, "PROPERTIES"))
        std::abort(); // the folder is ours: moving aside cannot fail

    // What the check lets through is safe for JUCE's own reader.
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile properties (midiFile, options);
        (void) properties.getAllProperties().size();
    }

    // Exactly one of them: the file was readable and stays, or it was kept aside.
    if (midiFile.existsAsFile() == badFile.existsAsFile() || (! readable && midiFile.existsAsFile()))
    {
        std::fprintf (stderr, "settings fuzz: a damaged file was neither kept nor left\n");
        std::abort();
    }

    // The compressed user settings, read as the program reads them (the decoder
    // alone is tree_reader_fuzz's).
    fuzzsupport::writeBytes (props, data, size);
    {
        UserSettings settings;
        if (! settings.getTree().hasType ("user") || settings.getTree().getNumProperties() != 8)
        {
            std::fprintf (stderr, "settings fuzz: the settings lost their defaults\n");
            std::abort();
        }
    }

    fuzzsupport::sweepNamePool();
    return 0;
}
