// A writer of presets for the tests of two writers and of killed saves: the
// product's store over a small patch in this HOME, saving in a loop as the
// browser does (the preset, then the library cache written and read back), and
// printing "saved<TAB>PATH" after each save the store reports done.
//
//   preset_writer_child PREFIX ROUNDS MODE [CALLS]     (ROUNDS 0: until killed)
//
// With CALLS, the program kills itself with SIGKILL just before its CALLS-th call
// of the file system (through the durable writer): a kill at an exact step of a
// save, the preset's or the cache's.
//
// MODE "new": PREFIX-0, PREFIX-1, ... each a file of its own. "saveas": the
// name "Same" in one collection each time, never over a file (the store finds
// the next free name, and the preset takes it). "same": "Same.xml" overwritten in place. "churn":
// new names, every other round an earlier one overwritten in place.
//
// MODE "hold": a live writer of another instance, caught mid-write: the program
// starts a file "PREFIX.xml" in the user folder, writes part of it, prints
// "holding" and waits until it is killed.
//
// Exit 0 when every save worked and left its file whole; 1, with a line on
// standard error, at the first that did not; 2 for bad arguments.

#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "presets/PresetFile.h"
#include "processor/KestroTestAudioProcessor.h"

#include "engine/KV_DurableWriter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace
{
/** The system's calls, until the given one: then the process dies on the spot. */
class DyingFileSystem final : public KV_DurableWriter::FileSystem
{
public:
    explicit DyingFileSystem (long callsLeft) : left (callsLeft) {}

    int createExclusive (const char* path, mode_t mode) override { step(); return FileSystem::createExclusive (path, mode); }
    ssize_t write (int fd, const void* data, size_t size) override { step(); return FileSystem::write (fd, data, size); }
    int fsync (int fd) override { step(); return FileSystem::fsync (fd); }
    int close (int fd) override { step(); return FileSystem::close (fd); }
    int openFolder (const char* path) override { step(); return FileSystem::openFolder (path); }
    int rename (const char* from, const char* to) override { step(); return FileSystem::rename (from, to); }
    int renameNoReplace (const char* from, const char* to) override { step(); return FileSystem::renameNoReplace (from, to); }
    int link (const char* existing, const char* newPath) override { step(); return FileSystem::link (existing, newPath); }
    int unlink (const char* path) override { step(); return FileSystem::unlink (path); }

private:
    void step()
    {
        if (--left <= 0)
            std::raise (SIGKILL);
    }

    long left;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
        return 2;

    const juce::String prefix (argv[1]), mode (argv[3]);
    const int rounds = std::atoi (argv[2]);

    if (! juce::StringArray { "new", "saveas", "same", "churn", "hold" }.contains (mode))
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;

    KestroTestAudioProcessor::Options options;
    options.patchLines = std::vector<std::string> { "- pfloat 0.25 0 10 0 Float", "l l_fxlfo 0 0 1 0" };
    options.standalone = false;
    options.makePatchManager = lumetra::makePatchManager (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("factory"));
    KestroTestAudioProcessor processor (std::move (options));

    // Counted from the first save on; the start's own cache write is not one.
    DyingFileSystem dying (argc == 5 ? std::atol (argv[4]) : 0);
    std::unique_ptr<KV_DurableWriter::ScopedFileSystem> dyingInstalled;
    if (argc == 5)
        dyingInstalled = std::make_unique<KV_DurableWriter::ScopedFileSystem> (dying);

    auto& store = *processor.getPatchManager();

    if (mode == "hold")
    {
        KV_DurableWriter::Stream stream (store.getUserPatchDirectory().getChildFile (prefix + ".xml"));

        if (! stream.write ("<patch>", 7))
            return 1;

        std::printf ("holding\n");
        std::fflush (stdout);

        for (;;)
            ::pause();
    }

    auto& parameter = *processor.getController().getDeclaredByName().at ("pfloat");
    const auto folder = store.getUserPatchDirectory();

    for (int i = 0; rounds == 0 || i < rounds; ++i)
    {
        auto metadata = kelvane::zbr::PatchManager::createTemplateMetadata();
        metadata.setProperty ("author", prefix, nullptr);
        metadata.setProperty ("collection", "Pads", nullptr);
        parameter.setValue ((float) (i % 10));
        bool saved = false;

        if (mode == "new" || (mode == "churn" && (i % 2 == 0 || i < 2)))
        {
            metadata.setProperty ("name", prefix + "-" + juce::String (i), nullptr);
            saved = store.savePatch (metadata, folder.getFullPathName(), false);
        }
        else if (mode == "saveas")
        {
            metadata.setProperty ("name", "Same", nullptr);
            saved = store.savePatch (metadata, folder.getFullPathName(), false);
        }
        else
        {
            // An earlier preset of this writer, or the shared one, over its own file.
            const auto name = mode == "same" ? juce::String ("Same") : prefix + "-" + juce::String ((i / 2) % 5 * 2);
            metadata.setProperty ("name", name, nullptr);
            const auto file = folder.getChildFile (name + ".xml");
            saved = file.existsAsFile() ? store.savePatchInPlace (metadata, file.getFullPathName())
                                        : store.savePatch (metadata, folder.getFullPathName(), true);
        }

        store.metadataLibrary->storeAndReload();

        if (! saved)
        {
            std::fprintf (stderr, "preset_writer_child: not saved: %s (%s)\n", store.lastSaveTarget.getFullPathName().toRawUTF8(),
                          store.lastSaveError.toRawUTF8());
            return 1;
        }

        if (lumetra::PresetFile::readXml (store.lastSaveTarget) == nullptr)
        {
            std::fprintf (stderr, "preset_writer_child: not whole after its save: %s\n", store.lastSaveTarget.getFullPathName().toRawUTF8());
            return 1;
        }

        std::printf ("saved\t%s\n", store.lastSaveTarget.getFullPathName().toRawUTF8());
        std::fflush (stdout);
    }

    return 0;
}
