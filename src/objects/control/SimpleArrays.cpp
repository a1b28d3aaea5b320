#include "objects/control/SimpleArrays.h"

#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"
#include "engine/NumericHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
/** A named-data record this family may use, or nullptr. */
KestroData* findPlainArray (SimpleObjectController* controller, const std::string& name)
{
    if (controller == nullptr)
        return nullptr;

    auto* record = controller->findNamedData (name);
    return record != nullptr && record->kind == KestroData::plainArray ? record : nullptr;
}
} // namespace

//==============================================================================
ArrayStorage::~ArrayStorage()
{
    destroy (offered.exchange (nullptr));
    freeRetired();
    delete[] record.data;
}

void ArrayStorage::destroy (Buffer* b) noexcept
{
    if (b != nullptr)
    {
        delete[] b->data;
        delete b;
    }
}

bool ArrayStorage::offer (int64_t size)
{
    auto* b = new (std::nothrow) Buffer();

    if (b == nullptr)
        return false;

    // One float at least, so a record of size 0 still has an array.
    b->data = new (std::nothrow) float[(size_t) std::max<int64_t> (size, 1)]();
    b->size = size;

    if (b->data == nullptr)
    {
        delete b;
        return false;
    }

    // An earlier offer that no install has taken was never seen by a reader.
    destroy (offered.exchange (b));
    return true;
}

void ArrayStorage::install() noexcept
{
    auto* b = offered.exchange (nullptr);

    if (b == nullptr)
        return;

    float* const oldData = record.data;
    const int64_t oldSize = record.size;
    record.data = b->data;
    record.size = b->size;

    // The node carries the old buffer back; the message thread frees it.
    b->data = oldData;
    b->size = oldSize;
    b->next = retired.load();

    while (! retired.compare_exchange_weak (b->next, b))
    {
    }
}

void ArrayStorage::freeRetired() noexcept
{
    for (auto* b = retired.exchange (nullptr); b != nullptr;)
    {
        auto* next = b->next;
        destroy (b);
        b = next;
    }
}

//==============================================================================
SimpleArray::SimpleArray (int argc, const std::string* argv)
    : SimpleObject (argc, argv), storage (std::make_shared<ArrayStorage>())
{
    typeName = "array";
    addInlet ("size - int - sending size value resets data and outputs size - bang outputs current array size", CONTYPE_FLOAT);
    addOutlet ("current size", CONTYPE_FLOAT);
    description = "initialise a named array with a size - use tabread and tabwrite or tabread~ tabwrite~ for signals";
    categories = "Basic";

    arrayName = getAttribute ("arg1");

    // A negative size means an empty array.
    int64_t size = std::max<int32_t> (0, numeric::truncateToInt32 ((float) std::atof (getAttribute ("arg2").c_str())));

    if (size > maxSize)
    {
        print ("array \"%s\": size %lld is too large, using 0", arrayName.c_str(), (long long) size);
        size = 0;
    }

    auto& record = storage->record;
    record.name = arrayName;
    record.flag = 0;
    record.kind = KestroData::plainArray;

    // Nothing can read the record yet, so the first buffer goes in at once.
    if (! storage->offer (size))
    {
        print ("array \"%s\": not enough memory for %lld floats", arrayName.c_str(), (long long) size);
        storage->offer (0);
    }

    storage->install();
    storage->freeRetired();
}

SimpleArray::~SimpleArray()
{
    if (controller != nullptr)
        controller->unregisterNamedData (&storage->record);

    // Queued installs may still hold the storage; it goes with the last of them.
    storage->freeRetired();
}

void SimpleArray::activate()
{
    arrayName = getAttribute ("arg1");
    storage->record.name = arrayName;

    if (controller == nullptr)
        return;

    // The first registration of a name wins; a later array keeps its own record unregistered.
    if (auto* found = controller->findNamedData (arrayName))
    {
        if (found->kind != KestroData::plainArray)
            logOnce ("the name holds data of another kind; this array does nothing");
        return;
    }

    controller->registerNamedData (&storage->record);
}

KestroData* SimpleArray::findRecord()
{
    if (controller == nullptr)
        return &storage->record;

    auto* found = controller->findNamedData (arrayName);

    if (found == nullptr)
        return &storage->record;

    return found->kind == KestroData::plainArray ? found : nullptr;
}

void SimpleArray::logOnce (const char* reason)
{
    // Never from the audio thread, where logging is not allowed.
    if (logged || ! isMessageThread())
        return;

    logged = true;
    print ("array \"%s\": %s", arrayName.c_str(), reason);
}

void SimpleArray::bang (int inlet)
{
    if (inlet != 0)
        return;

    if (auto* record = findRecord())
        sendFloat (0, (float) record->size);
    else
        logOnce ("the name holds data of another kind; this array does nothing");
}

void SimpleArray::floatvalue (int inlet, const float* value)
{
    if (inlet != 0 || value == nullptr)
        return;

    auto* record = findRecord();

    if (record == nullptr)
    {
        logOnce ("the name holds data of another kind; this array does nothing");
        return;
    }

    // Records of named-data lines and of other arrays belong to someone else.
    if (record != &storage->record)
    {
        logOnce ("the name belongs to another array or a data line; only its owner resizes it");
        return;
    }

    const bool onMessageThread = isMessageThread();

    if (onMessageThread)
        storage->freeRetired();

    const int64_t size = std::max<int32_t> (0, numeric::truncateToInt32 (*value));

    if (size > maxSize)
    {
        if (onMessageThread)
            print ("array \"%s\": size %lld is too large, resize ignored", arrayName.c_str(), (long long) size);
        return;
    }

    if (! storage->offer (size))
    {
        if (onMessageThread)
            print ("array \"%s\": not enough memory for %lld floats", arrayName.c_str(), (long long) size);
        return;
    }

    // While audio runs from the message thread, signal objects may be reading the
    // old buffer: the audio thread installs the new one between blocks. Otherwise no
    // block is in progress (loading, no queue, or we are the audio thread ourselves).
    const bool audioMayRun = controller != nullptr && eventQueue != nullptr && ! controller->isLoading()
                             && onMessageThread;

    if (audioMayRun)
    {
        auto shared = storage;

        if (! eventQueue->push ([shared] { shared->install(); }))
            print ("array \"%s\": event queue full, the resize waits for the next one", arrayName.c_str());
    }
    else
    {
        storage->install();

        if (onMessageThread)
            storage->freeRetired();
    }

    setAttribute ("arg2", std::to_string (size));
    sendFloat (0, *value);
}

//==============================================================================
TabWrite::TabWrite (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    typeName = "tabwrite";
    addInlet ("index (0 to array size)", CONTYPE_FLOAT);
    addInlet ("value to write", CONTYPE_FLOAT);
    description = "write values to a named array - must put an array name eg(\"tabwrite array-name0\")";
    categories = "array";
    arrayName = getAttribute ("arg1");
}

void TabWrite::activate()
{
    arrayName = getAttribute ("arg1");
}

void TabWrite::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    if (inlet == 0)
    {
        writeIndex = numeric::truncateToInt32 (*value);
        return;
    }

    if (inlet != 1)
        return;

    auto* record = findPlainArray (controller, arrayName);

    if (record == nullptr || record->data == nullptr || writeIndex < 0 || writeIndex >= record->size)
        return;

    record->data[writeIndex] = *value;
    notifyParent (arrayName, &writeIndex);
}

//==============================================================================
TabRead::TabRead (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    typeName = "tabread";
    addInlet ("index to read (integer)", CONTYPE_FLOAT);
    addOutlet ("data", CONTYPE_FLOAT);
    description = "read values from a named array - must put an array name eg(\"tabread array-name0\")";
    categories = "array";
    arrayName = getAttribute ("arg1");
}

void TabRead::activate()
{
    arrayName = getAttribute ("arg1");
}

void TabRead::floatvalue (int inlet, const float* value)
{
    if (inlet != 0 || value == nullptr)
        return;

    auto* record = findPlainArray (controller, arrayName);

    if (record == nullptr || record->data == nullptr)
        return;

    const int32_t i = numeric::truncateToInt32 (*value);

    if (i >= 0 && i < record->size)
        sendFloat (0, record->data[i]);
}
