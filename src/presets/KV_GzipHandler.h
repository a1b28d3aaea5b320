#pragma once

#include "engine/FileIdentity.h"
#include "presets/CheckedXml.h"

#include <juce_data_structures/juce_data_structures.h>

/** Reads and writes value-tree files: one zlib stream (RFC 1950) of JUCE's tree
    stream format. Message thread. */
class KV_GzipHandler final
{
public:
    /** What one file may hold, for the reader and the writer alike: the writer
        refuses a tree its reader would refuse, so the program reads every file it
        writes. */
    struct Limits
    {
        juce::int64 compressedBytes, inflatedBytes;
        /** The most trees and values in the whole stream. */
        juce::int64 items;
        /** When above 0, the trees and values are counted per entry (child of the
            root) instead: at most `entries` entries, and the stream as a whole no
            more than this many per entry on average. */
        int itemsPerEntry;
        int entries;
    };

    /** The caps below: settings, the browser state, collections. */
    static Limits defaultLimits() noexcept;

    /** The library cache's: a cap counted per preset entry, so that a library of
        maxLibraryEntries presets (whatever their folders) is written and read back. */
    static Limits libraryLimits() noexcept;

    static constexpr int maxLibraryEntries = 1 << 19;
    static constexpr int maxItemsPerLibraryEntry = 48;

    /** Writes the tree compressed, creating missing folders, through
        KV_DurableWriter: a failed write leaves the old file whole. A tree holding a type, property name or text that is not well-formed
        UTF-8 is refused (it would not read back). Returns false when nothing could
        be written. */
    static bool writeValueTreeToFile (const juce::ValueTree& tree, const juce::File& file);

    /** The same, giving the file written when it is in place (see FileIdentity). A
        tree beyond these limits is not written (the reader would refuse it): false,
        with a line in the log. */
    static bool writeValueTreeToFile (const juce::ValueTree& tree, const juce::File& file, FileIdentity& written,
                                      const Limits& limits = defaultLimits());

    /** The same for tree with lastChild appended as its last child (an invalid
        lastChild: tree alone), without copying lastChild, which may belong to
        another tree or be shared with listeners. Reads back as that whole tree. */
    static bool writeValueTreeToFile (const juce::ValueTree& tree, const juce::ValueTree& lastChild, const juce::File& file);

    /** The tree in the file, or an invalid tree when the file is missing, a folder,
        larger than the caps below, or its stream is damaged or cut short: a partial
        tree is never returned. */
    static juce::ValueTree getValueTreeFromFile (const juce::File& file);

    /** The tree in a zlib stream held in memory, with the same checks as
        getValueTreeFromFile; an invalid tree for anything else. */
    static juce::ValueTree getValueTreeFromCompressedData (const void* data, size_t size);

    /** Reads JUCE's tree stream format (as ValueTree::writeToStream writes it)
        without trusting it: every count is checked against the bytes left, trees
        and arrays nest at most maxTreeDepth deep, every text must be well-formed
        UTF-8 (no overlong forms, which JUCE would write back short), the counts
        stay within the caps below, and a stream that breaks any rule gives an
        invalid tree, never a partial one. */
    static juce::ValueTree readValueTree (const void* data, size_t size);

    /** Why a read gave an invalid tree. */
    enum class ReadFailure
    {
        none,
        missing,    // no file (or a folder) in its place
        unreadable, // there, but the system would not open or read it (permissions, an I/O error)
        damaged,    // not a whole, well-formed stream
        tooLarge,   // beyond maxCompressedSize, or inflating beyond maxDecompressedSize
        tooMany,    // more trees and values, properties in one tree or names than the caps below
        noMemory    // it fits the caps, but memory ran out while reading it
    };

    /** getValueTreeFromFile, getValueTreeFromCompressedData and readValueTree that say
        why they gave an invalid tree. Memory that runs out fails the read, never the
        caller. */
    static juce::ValueTree getValueTreeFromFile (const juce::File& file, ReadFailure& failure);
    /** The same, giving the file read (from the descriptor that read it). */
    static juce::ValueTree getValueTreeFromFile (const juce::File& file, ReadFailure& failure, FileIdentity& read);
    /** The same, giving the errno of an unreadable file (0 for every other failure),
        within these limits. */
    static juce::ValueTree getValueTreeFromFile (const juce::File& file, ReadFailure& failure, FileIdentity& read, int& error,
                                                 const Limits& limits = defaultLimits());
    static juce::ValueTree getValueTreeFromCompressedData (const void* data, size_t size, ReadFailure& failure,
                                                           const Limits& limits = defaultLimits());
    static juce::ValueTree readValueTree (const void* data, size_t size, ReadFailure& failure, const Limits& limits = defaultLimits());

    /** True when the reader would take the tree whole within these limits, written
        as writeValueTreeToFile writes it (inflatedBytes long). */
    static bool fitsLimits (const juce::ValueTree& tree, juce::int64 inflatedBytes, const Limits& limits);

    /** What the failure says of a file, to follow its name in a message ("is damaged"). */
    static juce::String describe (ReadFailure failure);
    /** The same for a read within these limits, whose figures it names. */
    static juce::String describe (ReadFailure failure, const Limits& limits);

    /** True when the fault is the file's own (damaged, too large, too many): a file
        that will never read, so it is set aside. A missing or unreadable file, or
        one that met a memory limit (whole, and readable another time), is not. */
    static bool isFileAtFault (ReadFailure failure) noexcept;

    /** No file larger than this is read, and no stream is inflated beyond the second
        cap. A collection of 4,000 presets inflates to about 50 MB. */
    static constexpr juce::int64 maxCompressedSize = 64 * 1024 * 1024;
    static constexpr juce::int64 maxDecompressedSize = 64 * 1024 * 1024;

    /** Trees (and arrays inside property values) nested deeper than this are refused. */
    static constexpr int maxTreeDepth = 32;

    /** Caps on what one stream may make, each far beyond what the program writes: they
        bound the memory of a tree (trees, properties and array items, about a hundred
        bytes each) and the time of JUCE's containers, which search a tree's
        properties and the pool of names one by one. The properties of one tree and
        the distinct names are the caps every reader of outside files keeps (the XML
        reader's, CheckedXml): one limit each, whatever the file's form. */
    static constexpr int maxTreeItems = 1 << 20;
    static constexpr int maxPropertiesPerTree = CheckedXml::maxPropertyEntries;
    static constexpr int maxDistinctNames = (int) CheckedXml::maxDistinctNames;

    KV_GzipHandler() = delete;
};
