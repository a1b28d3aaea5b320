#include "presets/KV_GzipHandler.h"

#include <unordered_set>

// The limits a compressed tree file is read and written within, and the writer's
// check that the reader would take a tree whole.

KV_GzipHandler::Limits KV_GzipHandler::defaultLimits() noexcept
{
    return { maxCompressedSize, maxDecompressedSize, maxTreeItems, 0, 0 };
}

KV_GzipHandler::Limits KV_GzipHandler::libraryLimits() noexcept
{
    // A preset's entry takes about 450 bytes inflated and 20 trees and values.
    constexpr juce::int64 bytes = (juce::int64) maxLibraryEntries * 512;
    return { bytes / 2, bytes, 0, maxItemsPerLibraryEntry, maxLibraryEntries };
}

namespace
{
/** Counts what the reader counts in a tree (itself, its properties, the items of
    array values, its children in turn), and fails as soon as a per-tree cap or the
    depth does. */
struct FitCount
{
    juce::int64 items = 0;
    std::unordered_set<const void*> names; // JUCE pools its names: one address a name

    bool name (const juce::Identifier& id)
    {
        names.insert (id.getCharPointer().getAddress());
        return names.size() <= (size_t) KV_GzipHandler::maxDistinctNames;
    }

    bool value (const juce::var& v, int depth)
    {
        const auto* array = v.getArray();

        if (array == nullptr)
            return true;

        if (depth + 1 > KV_GzipHandler::maxTreeDepth)
            return false;

        items += array->size();

        for (const auto& item : *array)
            if (! value (item, depth + 1))
                return false;

        return true;
    }

    bool tree (const juce::ValueTree& t, int depth)
    {
        if (depth > KV_GzipHandler::maxTreeDepth || t.getNumProperties() > KV_GzipHandler::maxPropertiesPerTree || ! name (t.getType()))
            return false;

        items += 1 + t.getNumProperties();

        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto key = t.getPropertyName (i);

            if (! name (key) || ! value (t.getProperty (key), depth))
                return false;
        }

        for (const auto& child : t)
            if (! tree (child, depth + 1))
                return false;

        return true;
    }
};
} // namespace

bool KV_GzipHandler::fitsLimits (const juce::ValueTree& tree, juce::int64 inflatedBytes, const Limits& limits)
{
    if (inflatedBytes > limits.inflatedBytes)
        return false;

    // An invalid tree is written as three bytes and read as nothing: no cap is met.
    if (! tree.isValid())
        return true;

    FitCount count;

    if (! count.tree (tree, 1))
        return false;

    if (limits.itemsPerEntry <= 0)
        return count.items <= limits.items;

    return tree.getNumChildren() <= limits.entries
        && count.items <= 1 + maxPropertiesPerTree + (juce::int64) tree.getNumChildren() * limits.itemsPerEntry;
}
