#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads and writes value-tree files: one zlib stream (RFC 1950) of JUCE's tree
    stream format. Message thread. */
class KV_GzipHandler final
{
public:
    /** Writes the tree compressed, creating missing folders. The new file is written
        beside the old one and renamed over it, so a failed write leaves the old file
        whole. Returns false when nothing could be written. */
    static bool writeValueTreeToFile (const juce::ValueTree& tree, const juce::File& file);

    /** The tree in the file, or an invalid tree when the file is missing, a folder,
        larger than the caps below, or its stream is damaged or cut short: a partial
        tree is never returned. */
    static juce::ValueTree getValueTreeFromFile (const juce::File& file);

    /** No file larger than this is read, and no stream is inflated beyond the second cap. */
    static constexpr juce::int64 maxCompressedSize = 64 * 1024 * 1024;
    static constexpr juce::int64 maxDecompressedSize = 256 * 1024 * 1024;

    KV_GzipHandler() = delete;
};
