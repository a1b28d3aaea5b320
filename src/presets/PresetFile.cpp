#include "presets/PresetFile.h"

#include "presets/CheckedXml.h"

#include <cerrno>
#include <cstring>

namespace lumetra::PresetFile
{
namespace
{
bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto n = std::strlen (prefix);
    return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}

/** Moves past the terminator, or to the end when there is none. */
const char* skipPast (const char* p, const char* end, const char* terminator)
{
    const auto n = std::strlen (terminator);

    for (; p < end; ++p)
        if ((size_t) (end - p) >= n && std::memcmp (p, terminator, n) == 0)
            return p + n;

    return end;
}
} // namespace

bool isStructureAcceptable (const char* text, size_t size)
{
    const char* p = text;
    const char* const end = text + size;
    int depth = 0;
    bool elementSeen = false;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
            p = skipPast (p + 4, end, "-->");
        else if (startsWith (p, end, "<![CDATA["))
            p = skipPast (p + 9, end, "]]>");
        else if (startsWith (p, end, "<!"))
            return false; // no document type: its entities would be expanded
        else if (startsWith (p, end, "<?"))
        {
            // Inside an element, JUCE's parser loops for ever on a processing
            // instruction followed by text; our files have none there.
            if (elementSeen)
                return false;

            p = skipPast (p + 2, end, "?>");
        }
        else if (startsWith (p, end, "</"))
        {
            --depth;
            p = skipPast (p + 2, end, ">");
        }
        else
        {
            // A start tag: find its end outside quoted values. A "<" has no place in
            // a tag, quoted or not (the writer escapes it), so an unbalanced quote
            // can never hide one.
            elementSeen = true;
            ++p;
            char quote = 0;
            bool selfClosing = false;

            for (; p < end; ++p)
            {
                if (*p == '<')
                    return false;

                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                }
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                else if (*p == '>')
                {
                    selfClosing = *(p - 1) == '/';
                    ++p;
                    break;
                }
            }

            if (! selfClosing && ++depth > maxDepth)
                return false;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) maxFileBytes)
        return nullptr;

    // What preset files add to the checks of every XML from outside. The parser reads
    // these very bytes (UTF-8 only, no NUL), so the check sees the text it will read.
    if (! isStructureAcceptable (static_cast<const char*> (data), size))
        return nullptr;

    return CheckedXml::parse (data, size);
}

std::unique_ptr<juce::XmlElement> readXml (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return nullptr;

    juce::MemoryBlock bytes;

    // The size is checked again on what was read: the file may have grown. Read
    // with a descriptor no process started meanwhile inherits (JUCE's is not).
    if (! CheckedXml::readWholeFile (file, (juce::int64) maxFileBytes, bytes))
        return nullptr;

    return parseXml (bytes.getData(), bytes.getSize());
}

juce::String toText (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

KV_DurableWriter::Result writeTree (const juce::ValueTree& tree, const juce::File& target, KV_DurableWriter::Mode mode)
{
    const auto text = toText (tree);

    if (text.isEmpty())
    {
        KV_DurableWriter::Result refused;
        refused.error = EINVAL;
        refused.step = "create";
        return refused;
    }

    return KV_DurableWriter::writeText (target, text, mode);
}
} // namespace lumetra::PresetFile
