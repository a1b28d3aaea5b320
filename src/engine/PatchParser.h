#pragma once

#include <string>

class SimpleObject;
class SimpleObjectController;
class SimplePatchBuilder;
struct KestroStringArray;

/** Reads lines of patch text into a controller's graph: one function per
    command letter. Lines that are not commands are skipped silently; malformed
    commands are logged and skipped. Message thread. */
class PatchParser final
{
public:
    /** Reads into owner's graph; builder holds the state of the load under way. */
    PatchParser (SimpleObjectController& owner, SimplePatchBuilder& loadState) : controller (owner), builder (loadState) {}

    PatchParser (const PatchParser&) = delete;
    PatchParser& operator= (const PatchParser&) = delete;

    /** Reads one line; parent is the container it belongs to (null at top level). */
    void parseLine (SimpleObject* parent, const std::string& line, bool appendAtEnd);

private:
    /** The words of the line being read, and the line itself for messages. */
    struct Line
    {
        const std::string& text;
        const KestroStringArray& words;
        const std::string& word (int i) const;
        int count() const;
    };

    void header (const Line& line);                                        // "!"
    void object (SimpleObject* parent, const Line& line, bool appendAtEnd);    // "+"
    void container (SimpleObject* parent, const Line& line, bool appendAtEnd); // "{"
    void closeContainer();                                                 // "}"
    void parameter (const Line& line);                                     // "-"
    void listener (const Line& line);                                      // "l"
    void variable (const Line& line);                                      // "&"
    void namedData (const Line& line);                                     // "x"
    void connection (SimpleObject* parent, const std::string& text);       // ">"

    void malformed (const Line& line, const char* what);
    /** The object at a position of the parent's list, or null. */
    SimpleObject* objectAt (SimpleObject* parent, int position) const;

    SimpleObjectController& controller;
    SimplePatchBuilder& builder;
};
