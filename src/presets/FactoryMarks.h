#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace kelvane::zbr
{

/** The user's hearts and alpha ranks of factory presets. The factory folder is
    shared by every user of the machine and is not theirs to write, so these
    marks live in a small file of the user's own, each by the preset file's path
    inside the factory folder (so a moved factory folder keeps them), and are laid
    over the library's nodes whenever presets are read into it. Only marks that
    differ from the factory file's own are kept.

    The file is a compressed value tree written through the durable writer; every
    change reads it again, changes and writes it under its folder's lock (the
    writer's, shared by every process), so that another instance's marks are
    kept. A damaged file is set aside; one that cannot be read (permissions, I/O)
    or set aside is left alone and never written over in this run. Message thread. */
class FactoryMarks
{
public:
    /** The file the marks are kept in; nothing is read until load. */
    void setFile (juce::File markFile) { file = std::move (markFile); }
    const juce::File& getFile() const noexcept { return file; }

    /** Reads the marks; false (no marks) when the file is missing or could not be read. */
    bool load();

    bool isEmpty() const noexcept { return marks.empty(); }

    /** What the user chose for one preset: the "favourite" text ("1" or "0"), and
        the alpha rank (noRank: the preset's own rank taken away). */
    struct Mark
    {
        bool hasFavourite = false;
        juce::String favourite;
        bool hasAlpha = false;
        int alpha = noRank;
    };
    static constexpr int noRank = -1;

    /** The mark of this relative path, or nullptr. */
    const Mark* find (const juce::String& relativePath) const;

    /** Lays the mark of relativePath (if any) over a library node. */
    void applyTo (juce::ValueTree node, const juce::String& relativePath) const;

    /** Keeps the favourite and alpha rank of edited, a node or metadata of the
        factory preset at relativePath, where they differ from fileMetadata (the
        factory file's own), and writes the file. False, with nothing changed,
        when the file could not be written (or was unreadable at the last read). */
    bool set (const juce::String& relativePath, const juce::ValueTree& fileMetadata, const juce::ValueTree& edited);

    /** The marks as their file holds them. */
    juce::ValueTree toTree() const;

    inline static const juce::Identifier fileTypeID { "FactoryMarks" }, markID { "Mark" }, relativePathID { "file" };

private:
    /** Reads the file into marks; false when it could not be read (then the file is
        left alone, and not written in this run unless it was damaged and set aside).
        A missing file is no marks. again: the second read, under the folder's lock,
        of a file that was missing when read but there when looked at. */
    bool read (bool again = false);

    juce::File file;
    std::map<juce::String, Mark> marks;
    bool unreadable = false;
};

} // namespace kelvane::zbr
