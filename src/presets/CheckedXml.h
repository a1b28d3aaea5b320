#pragma once

#include "engine/FileIdentity.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The one way in for XML that comes from outside the program: host state, the
    property files ("midi.xml", the processor's and the standalone's settings) and
    preset files. JUCE's parser trusts its text to be well-formed UTF-8; given a
    broken sequence it can read past the end of its buffer or never finish. So the
    bytes are checked first (size, UTF-8) and only then handed to the parser.
    Anything refused is "unreadable": nullptr, and the caller keeps its defaults.
    Message thread or any thread, no shared state. */
namespace CheckedXml
{
/** No XML text larger than this is parsed; settings, presets and host state are
    a few kilobytes. */
constexpr size_t maxBytes = 8 * 1024 * 1024;

/** Well-formed UTF-8 (RFC 3629): no overlong forms, surrogates, code points above
    U+10FFFF, cut-off sequences, and no NUL byte. */
bool isWellFormedUtf8 (const void* data, size_t size) noexcept;

/** The most distinct element and attribute names one document may use. JUCE keeps
    every attribute name (and ValueTree::fromXml every element name) in its pool of
    names, a sorted list that grows by one insertion a name: 100,000 names take it
    half a minute. The program's documents use a few hundred at most. The
    compressed tree reader (KV_GzipHandler) keeps the same cap. */
constexpr size_t maxDistinctNames = 4096;

/** The document in these bytes (a UTF-8 byte-order mark is allowed), or nullptr
    when they are too many, not well-formed UTF-8, hold a processing instruction
    other than the leading declaration (on which JUCE's parser can hang), use
    more than maxDistinctNames names, are not XML, or hold a "base64:" attribute
    whose block claims a size its text cannot fill (juce::ValueTree::fromXml
    would allocate that size). */
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size);

/** The calls the whole-file reader makes of the system, one to one with POSIX (a
    result below zero sets errno). Tests replace them to fail as a file the system
    will not let us read (EACCES, EIO) does. */
class ReadCalls
{
public:
    virtual ~ReadCalls() = default;
    /** open (path, flags). */
    virtual int open (const char* path, int flags);
    virtual ssize_t read (int fd, void* data, size_t size);

    static ReadCalls& system();
};

/** Routes every whole-file read of the process through other calls while it lives
    (tests). Not to be nested across threads. */
class ScopedReadCalls final
{
public:
    explicit ScopedReadCalls (ReadCalls& replacement);
    ~ScopedReadCalls();

    ScopedReadCalls (const ScopedReadCalls&) = delete;
    ScopedReadCalls& operator= (const ScopedReadCalls&) = delete;

private:
    ReadCalls* previous;
};

/** Reads the whole of a regular file of at most maxSize bytes into out, with one
    open and one status call. False when the file is missing, not a regular file
    (a folder; a pipe is never waited on), larger than maxSize or not read whole.
    With identity, that is the file read (from the descriptor that read it). With
    error, the errno when the system would not open or read it (EACCES, EIO; a
    file that ended early counts as EIO), else 0: a missing file is ENOENT, one
    that is no regular file or too large is 0. */
bool readWholeFile (const juce::File& file, juce::int64 maxSize, juce::MemoryBlock& out, FileIdentity* identity = nullptr,
                    int* error = nullptr);

/** Says once in this process, in one line, that a file could not be read and why
    (the system's text for error), what is done instead, and that it is left as it is. A file that
    cannot be read is never called damaged, moved or written over. */
void reportUnreadable (const juce::File& file, int error, const juce::String& instead = "defaults are used for this run");

/** The document in the file, or nullptr when it is missing, a folder, larger than
    maxBytes or unreadable as in parse. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

/** The XML of a host state in JUCE's binary form ("VC2!", a 32-bit little-endian
    length, the text), read as juce::AudioProcessor::getXmlFromBinary reads it but
    through parse; nullptr for anything else. */
std::unique_ptr<juce::XmlElement> fromBinaryState (const void* data, size_t size);

/** Decodes a memory block kept in JUCE's base-64 text form ("<size>.<characters>",
    as in host state and settings values), only when the size is a plain number
    that the characters can fill: JUCE's own decoder allocates whatever size the
    text claims, a negative one included. False (block unchanged) otherwise. */
bool decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& block);

/** The most entries ("VALUE" elements) a settings file may hold. JUCE's reader
    looks each entry up among those before it, so its time grows with the square of
    their number (50,000 take seconds); the program writes a few dozen. The
    compressed tree reader keeps the same cap on the properties of one tree. */
constexpr int maxPropertyEntries = 1024;

/** To be called before a settings file is opened with JUCE. A file that exists
    but cannot be opened or read (permissions, an I/O error) is left as it is, said
    once (reportUnreadable), and false is returned. A file that was read and is not
    readable as XML (see parseFile; with a non-empty tag, also when the root
    element is not that tag) or holds more than maxPropertyEntries entries or
    maxDistinctNames names is moved aside (keepDamagedFile) with a log line, so that
    the defaults stand and the next save does not overwrite it. Returns false only
    when the file is still in place and must not be handed to JUCE (nor written
    over): unreadable, or damaged and not movable. */
bool setAsideIfUnreadable (const juce::File& file, const juce::String& requiredTag);

/** How many set-aside copies of one file are kept: "<name>.bad", "<name>.bad.1"
    up to "<name>.bad.<maxSetAsides - 1>". */
constexpr int maxSetAsides = 5;

/** Moves a damaged file aside and logs it, never over an earlier copy: to the
    first free name of "<name>.bad", "<name>.bad.1", ...; when all are taken, the
    oldest copy ("<name>.bad") is dropped, each later one moves down a number and
    the file takes the last. Runs under the folder's lock (KV_DurableWriter::
    FolderLock), so that two instances setting one file aside at once keep every
    copy: a file already gone was set aside by the other. Returns true when the
    file is no longer in place. */
bool keepDamagedFile (const juce::File& file);

/** The same, the log line saying what is wrong with it ("is too large ...") where
    the other says "is damaged". */
bool keepDamagedFile (const juce::File& file, const juce::String& what);
} // namespace CheckedXml
