#include "presets/CheckedXml.h"

#include "engine/KV_DurableWriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CheckedXml
{
bool isWellFormedUtf8 (const void* data, size_t size) noexcept
{
    const auto* s = static_cast<const uint8_t*> (data);
    size_t i = 0;

    while (i < size)
    {
        const uint8_t c = s[i];

        if (c == 0)
            return false;

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        uint32_t low = 0, code = 0;

        if (c >= 0xc2 && c <= 0xdf)      { extra = 1; low = 0x80;    code = c & 0x1f; }
        else if (c >= 0xe0 && c <= 0xef) { extra = 2; low = 0x800;   code = c & 0x0f; }
        else if (c >= 0xf0 && c <= 0xf4) { extra = 3; low = 0x10000; code = c & 0x07; }
        else return false;

        if (size - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (s[i + k] & 0x3f);
        }

        if (code < low || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

namespace
{
/** JUCE's parser never returns from a processing instruction followed by text
    inside an element ("<a><?p?>x</a>"): only the declaration at the very start is
    let through. Our files (and JUCE's own writer) never hold any other. */
bool hasLaterProcessingInstruction (const char* text, size_t size) noexcept
{
    const std::string_view view (text, size);
    size_t from = 0;

    if (view.compare (0, 2, "<?") == 0)
    {
        from = view.find ("?>");

        if (from == std::string_view::npos)
            return true;
    }

    return view.find ("<?", from) != std::string_view::npos;
}
/** Every "&" must open a complete reference ("&name;", "&#123;", "&#x1F;"), as XML
    requires and JUCE's writer always does: JUCE's parser reads past the end of
    the text on a numeric reference cut short. */
bool hasBrokenReference (const char* text, size_t size) noexcept
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto isHex = [&] (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    const auto isLetter = [] (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };

    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] != '&')
            continue;

        size_t k = i + 1;
        if (k < size && text[k] == '#')
        {
            ++k;
            const bool hex = k < size && (text[k] == 'x' || text[k] == 'X');
            k += hex ? 1 : 0;
            const size_t start = k;

            while (k < size && (hex ? isHex (text[k]) : isDigit (text[k])) && k - start < 8)
                ++k;

            if (k == start)
                return true;
        }
        else
        {
            const size_t start = k;

            while (k < size && isLetter (text[k]) && k - start < 16)
                ++k;

            if (k == start)
                return true;
        }

        if (k >= size || text[k] != ';')
            return true;

        i = k;
    }

    return false;
}

/** True when the text names more than maxDistinctNames elements and attributes.
    A plain scan, for any bytes: text between tags, quoted values, comments,
    sections and instructions are passed over; what the parser would refuse anyway
    may be miscounted. */
bool hasTooManyNames (const char* text, size_t size)
{
    const std::string_view view (text, size);
    std::unordered_set<std::string_view> names;
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto endsName = [&] (char c) { return isSpace (c) || c == '=' || c == '/' || c == '>' || c == '"' || c == '\''; };

    // Past what starts at from and ends with end, or to the end of the text.
    const auto skipTo = [&] (size_t from, std::string_view end)
    {
        const auto found = view.find (end, from);
        return found == std::string_view::npos ? size : found + end.size();
    };

    const auto tooMany = [&] (size_t from, size_t to)
    {
        return to > from && names.emplace (text + from, to - from).second && names.size() > maxDistinctNames;
    };

    for (size_t i = view.find ('<'); i < size; i = view.find ('<', i))
    {
        ++i;

        if (view.compare (i, 3, "!--") == 0)
            i = skipTo (i, "-->");
        else if (view.compare (i, 8, "![CDATA[") == 0)
            i = skipTo (i, "]]>");
        else if (i < size && (text[i] == '!' || text[i] == '?' || text[i] == '/'))
            i = skipTo (i, text[i] == '?' ? "?>" : ">");
        else
        {
            const auto start = i;

            while (i < size && ! endsName (text[i]))
                ++i;

            if (tooMany (start, i))
                return true;

            while (i < size && text[i] != '>')
            {
                if (text[i] == '"' || text[i] == '\'')
                {
                    i = skipTo (i + 1, std::string_view (text + i, 1));
                    continue;
                }

                if (isSpace (text[i]) || text[i] == '=' || text[i] == '/')
                {
                    ++i;
                    continue;
                }

                const auto name = i;

                while (i < size && ! endsName (text[i]))
                    ++i;

                if (tooMany (name, i))
                    return true;
            }
        }
    }

    return false;
}

/** A memory block's text whose size is a plain number that its characters can
    fill (see decodeMemoryBlock). */
bool claimsAFittingSize (const juce::String& text)
{
    const int dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto claimed = text.substring (0, dot).getLargeIntValue();
    const auto characters = (juce::int64) text.length() - dot - 1;

    return claimed <= (characters * 6 + 7) / 8;
}

/** juce::ValueTree::fromXml decodes every attribute named "base64:…" whose value
    has a dot as a memory block of the size the value claims, a negative or huge
    one included, which throws or exhausts memory. Our writers only ever write
    blocks whose size fits their text. */
bool hasOversizedBlockAttribute (const juce::XmlElement& root)
{
    juce::Array<const juce::XmlElement*> pending { &root };

    while (! pending.isEmpty())
    {
        const auto* element = pending.removeAndReturn (pending.size() - 1);

        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto& value = element->getAttributeValue (i);

            if (element->getAttributeName (i).startsWith ("base64:") && value.containsChar ('.')
                && ! claimsAFittingSize (value))
                return true;
        }

        for (const auto* child : element->getChildIterator())
            pending.add (child);
    }

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    if (size >= 3 && (uint8_t) bytes[0] == 0xef && (uint8_t) bytes[1] == 0xbb && (uint8_t) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0 || ! isWellFormedUtf8 (bytes, size) || hasLaterProcessingInstruction (bytes, size)
        || hasBrokenReference (bytes, size) || hasTooManyNames (bytes, size))
        return nullptr;

    // Parsed from a string, never from the file: no external entity is looked up.
    auto document = juce::XmlDocument::parse (juce::String::fromUTF8 (bytes, (int) size));

    if (document != nullptr && hasOversizedBlockAttribute (*document))
        return nullptr;

    return document;
}

namespace
{
std::atomic<ReadCalls*> installedReadCalls { nullptr };

ReadCalls& readCalls()
{
    auto* calls = installedReadCalls.load();
    return calls != nullptr ? *calls : ReadCalls::system();
}
} // namespace

int ReadCalls::open (const char* path, int flags)
{
    return ::open (path, flags);
}

ssize_t ReadCalls::read (int fd, void* data, size_t size)
{
    return ::read (fd, data, size);
}

ReadCalls& ReadCalls::system()
{
    static ReadCalls calls;
    return calls;
}

ScopedReadCalls::ScopedReadCalls (ReadCalls& replacement) : previous (installedReadCalls.exchange (&replacement))
{
}

ScopedReadCalls::~ScopedReadCalls()
{
    installedReadCalls.store (previous);
}

bool readWholeFile (const juce::File& file, juce::int64 maxSize, juce::MemoryBlock& out, FileIdentity* identity, int* error)
{
    auto& calls = readCalls();
    int failed = 0;
    const auto done = [&] (bool ok)
    {
        if (error != nullptr)
            *error = ok ? 0 : failed;
        return ok;
    };

    // Plain calls: JUCE's own checks each existence, kind and size again, and its
    // reader would block on a pipe.
    const int fd = calls.open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
    {
        failed = errno;
        return done (false);
    }

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0;

    if (! ok)
        failed = errno;

    ok = ok && S_ISREG (info.st_mode) && info.st_size <= maxSize;

    if (ok && identity != nullptr)
        *identity = FileIdentity::of (info);

    if (ok)
    {
        const auto size = (size_t) info.st_size;
        out.setSize (size, false);
        size_t got = 0;

        while (got < size)
        {
            const auto n = calls.read (fd, static_cast<char*> (out.getData()) + got, size - got);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                failed = errno;

            if (n <= 0)
                break;

            got += (size_t) n;
        }

        ok = got == size;

        // Cut short while it was read: not what the file holds, so not its fault.
        if (! ok && failed == 0)
            failed = EIO;
    }

    ::close (fd);
    return done (ok);
}

void reportUnreadable (const juce::File& file, int error, const juce::String& instead)
{
    static std::mutex lock;
    static std::set<juce::String> reported;
    const auto path = file.getFullPathName();

    {
        const std::lock_guard<std::mutex> held (lock);

        if (! reported.insert (path).second)
            return;
    }

    juce::Logger::writeToLog ("Lumetra FM: " + path + " could not be read ("
                              + juce::String (std::error_code (error != 0 ? error : EIO, std::generic_category()).message())
                              + "); " + instead + ", and the file is left as it is");
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    juce::MemoryBlock raw;

    if (! readWholeFile (file, (juce::int64) maxBytes, raw) || raw.getSize() == 0)
        return nullptr;

    return parse (raw.getData(), raw.getSize());
}

std::unique_ptr<juce::XmlElement> fromBinaryState (const void* data, size_t size)
{
    if (data == nullptr || size <= 8)
        return nullptr;

    const auto* bytes = static_cast<const uint8_t*> (data);
    const auto magic = juce::ByteOrder::littleEndianInt (bytes);
    const auto length = (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (magic != 0x21324356 || length <= 0)
        return nullptr;

    auto textSize = std::min ((size_t) length, size - 8);
    const auto* text = bytes + 8;

    // JUCE's reader ends the text at the first zero byte (the form's own terminator).
    if (const auto* zero = static_cast<const uint8_t*> (std::memchr (text, 0, textSize)))
        textSize = (size_t) (zero - text);

    return parse (text, textSize);
}

bool decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& block)
{
    if (! claimsAFittingSize (text))
        return false;

    return block.fromBase64Encoding (text);
}

bool keepDamagedFile (const juce::File& file)
{
    return keepDamagedFile (file, "is damaged");
}

namespace
{
/** rename that never replaces what is at to (EEXIST then). */
bool renameNoReplace (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* destination = to.getFullPathName().toRawUTF8();

    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without the flag: a link cannot replace either.
    if (::link (source, destination) != 0)
        return false;

    ::unlink (source);
    return true;
}
} // namespace

bool keepDamagedFile (const juce::File& file, const juce::String& what)
{
    const auto setAside = [&file] (int n)
    {
        return file.getSiblingFile (file.getFileName() + ".bad" + (n == 0 ? juce::String() : "." + juce::String (n)));
    };

    // One set-aside at a time in the folder, in every process: another instance
    // setting the same file aside, or rotating the names, never runs between
    // this one's steps.
    const KV_DurableWriter::FolderLock held (file.getParentDirectory());

    juce::File bad;
    int error = EEXIST;

    // The first free name; the lower the number, the older the copy. A file
    // that is gone was set aside by another instance: that copy is kept.
    for (int n = 0; n < maxSetAsides && error == EEXIST; ++n)
        error = renameNoReplace (file, bad = setAside (n)) ? 0 : errno;

    // All really taken: the oldest goes, each later one moves down a number,
    // and the new copy takes the last.
    if (error == EEXIST)
    {
        ::unlink (setAside (0).getFullPathName().toRawUTF8());

        for (int n = 1; n < maxSetAsides; ++n)
            ::rename (setAside (n).getFullPathName().toRawUTF8(), setAside (n - 1).getFullPathName().toRawUTF8());

        error = renameNoReplace (file, bad = setAside (maxSetAsides - 1)) ? 0 : errno;
    }

    const auto start = "Lumetra FM: " + file.getFullPathName() + " " + what;

    if (error == ENOENT)
        juce::Logger::writeToLog (start + "; defaults are used, and another instance has set the file aside");
    else if (error == 0)
        juce::Logger::writeToLog (start + "; defaults are used, the file is kept as " + bad.getFileName());
    else
        juce::Logger::writeToLog (start + " and could not be moved aside (" + juce::String (std::error_code (error, std::generic_category()).message())
                                  + "); it is left as it is");

    return error == 0 || error == ENOENT;
}

bool setAsideIfUnreadable (const juce::File& file, const juce::String& requiredTag)
{
    struct stat info {};

    // Missing, or a folder in the file's place: left alone, JUCE neither reads nor writes it.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return true;

    juce::MemoryBlock raw;
    int error = 0;
    const bool read = readWholeFile (file, (juce::int64) maxBytes, raw, nullptr, &error);

    // Not read is not damaged: left alone, and kept from JUCE's reader and writer.
    if (! read && error != 0)
    {
        reportUnreadable (file, error);
        return false;
    }

    const auto xml = read && raw.getSize() > 0 ? parse (raw.getData(), raw.getSize()) : nullptr;

    if (xml == nullptr)
    {
        const bool named = read && hasTooManyNames (static_cast<const char*> (raw.getData()), raw.getSize());
        return keepDamagedFile (file, named ? "holds more than " + juce::String ((int) maxDistinctNames) + " names" : juce::String ("is damaged"));
    }

    if (requiredTag.isNotEmpty() && ! xml->hasTagName (requiredTag))
        return keepDamagedFile (file);

    int entries = 0;

    for (const auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
    {
        (void) entry;

        if (++entries > maxPropertyEntries)
            return keepDamagedFile (file, "holds more than " + juce::String (maxPropertyEntries) + " entries");
    }

    return true;
}
} // namespace CheckedXml
