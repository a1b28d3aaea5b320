#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ArrayStorage;
class PatchParser;
class SimpleObject;
class SimpleObjectController;
class SimpleOutlet;

/** Builds a controller's graph from patch text: makes objects and connections,
    reads lines through PatchParser, fills template copies, runs the load pass, and
    performs whole-patch loads (parked while a block runs). Part of
    SimpleObjectController, which forwards to it. Message thread only; a whole-patch
    load runs with the audio side kept out. */
class SimplePatchBuilder final
{
public:
    explicit SimplePatchBuilder (SimpleObjectController& owner);
    ~SimplePatchBuilder();
    SimplePatchBuilder (const SimplePatchBuilder&) = delete;
    SimplePatchBuilder& operator= (const SimplePatchBuilder&) = delete;

    /** See SimpleObjectController::createObject. */
    int createObject (SimpleObject* parent, const std::string& objectText, bool appendAtEnd);
    void appendObject (SimpleObject* parent, SimpleObject* object, bool appendAtEnd);
    void adopt (SimpleObject* object);
    bool connectObject (SimpleObject* parent, int s, int o, int d, int i);
    static void connectPorts (SimpleOutlet* outlet, SimpleObject* destination, int inlet);
    void parseCommand (SimpleObject* parent, const std::string& line, bool appendAtEnd);
    void fillTemplates();
    void loadBang (std::vector<SimpleObject*>* list);

    void loadBlueprint (const std::string& text);
    void loadPatchLines (const std::vector<std::string>& lines);
    bool lastLoadFailed() const noexcept { return loadFailed; }

    bool hasParkedLoad() const noexcept { return reloadPending; }
    const std::string& getParkedText() const noexcept { return parkedText; }
    void loadParked();

    /** Inside a batch, the copies filled from one template read its lines once. Nests. */
    void beginTemplateBatch() noexcept { ++templateBatchDepth; }
    void endTemplateBatch() noexcept;

    /** Logs a line that ran out of memory (for floats floats, when not negative); in a
        load, only the first few by their text. */
    void reportLineWithoutMemory (const std::string& line, int64_t floats = -1) noexcept;

private:
    friend class PatchParser;
    class ObjectBudget;

    void park (const std::vector<std::string>& lines, const std::string& text);
    void buildFrom (const std::vector<std::string>& lines);
    /** buildFrom that lets no failed allocation escape. */
    void buildGuarded (const std::vector<std::string>& lines);
    std::shared_ptr<const std::vector<std::string>> templateLinesOf (SimpleObject* source);

    SimpleObjectController& controller;
    std::unique_ptr<PatchParser> parser;

    // Everything below: message thread only.

    // A load asked for while a block ran.
    bool reloadPending = false;
    std::string parkedText;
    std::vector<std::string> parkedLines;

    // True while a whole-patch load parses its lines: template copies are then only
    // collected, and objects wait for the load pass to init. Written and read on the
    // message thread.
    std::atomic<bool> parsing { false };
    std::vector<SimpleObject*> openContainers;
    std::vector<SimpleObject*> templateSources;
    std::vector<SimpleObject*> templateCopies;
    int templateFillDepth = 0; // fills under way: a copy line read in a fill fills again
    bool templateCycleReported = false;

    // The object budget of one load (or one fill outside a load).
    int budgetDepth = 0;
    size_t objectsMade = 0;
    bool budgetSpent = false;
    bool memoryRanOut = false, loadFailed = false;
    size_t linesWithoutMemory = 0;

    // Inside a template batch: the last template read and its lines.
    int templateBatchDepth = 0;
    const SimpleObject* batchSource = nullptr;
    std::shared_ptr<const std::vector<std::string>> batchLines;
    // Inside a template batch: each object text's items, cut once for all the copies.
    std::unordered_map<std::string, std::vector<std::string>> batchItems;

    /** Records made by named-data lines, with the arrays they own. */
    std::vector<std::shared_ptr<ArrayStorage>> ownedNamedData;
};
