/*
 * Implements three message objects that work on float arrays shared by name through the
 * controller's named data. The declaring object creates its storage in the constructor, but others
 * can find it only after activate() has registered the record. The reader and writer therefore
 * look the name up on each access instead of keeping a pointer, and follow whatever record the
 * name leads to at that moment. Elements and sizes are reached through
 * ArrayStorage::viewForThisThread(), whereas a resize goes to the storage behind the record.
 */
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
    // Objects are built before they know their controller, so a lookup can come too early; it then
    // reads as a name that was not found.
    if (controller == nullptr)
        return nullptr;

    auto* record = controller->findNamedData (name);
    // A record of another kind gives the same nullptr as a missing one, so callers need a single
    // test and cannot touch data laid out for another use.
    return record != nullptr && record->kind == KestroData::plainArray ? record : nullptr;
}
} // namespace

//==============================================================================
SimpleArray::SimpleArray (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("array");
    addInlet ("size - int - sending size value resets data and outputs size - bang outputs current array size", CONTYPE_FLOAT);
    addOutlet ("current size", CONTYPE_FLOAT);
    setDescription ("initialise a named array with a size - use tabread and tabwrite or tabread~ tabwrite~ for signals");
    setCategories ("Basic");

    arrayName = getAttribute ("arg1");

    // A negative size means an empty array.
    int64_t size = std::max<int32_t> (0, numeric::truncateToInt32 ((float) std::atof (getAttribute ("arg2").c_str())));

    // The limit is checked before anything is allocated. An argument of "12.9" arrives here as 12,
    // "-5" as 0, and text that is not a number as 0 too, because std::atof returns 0 for it.
    if (size > ArrayStorage::maxSize)
    {
        print ("array \"%s\": size %lld is too large (at most %lld), using 0", arrayName.c_str(), (long long) size,
               (long long) ArrayStorage::maxSize);
        size = 0;
    }

    storage = ArrayStorage::create (arrayName, size, 0);

    // Out of memory the line fails as any line whose object cannot be made: the load
    // names the first few and counts the rest, and is not complete.
    if (storage == nullptr)
        throw std::bad_alloc();
}

SimpleArray::~SimpleArray()
{
    if (storage == nullptr)
        return;

    // The record lives inside the storage, so it leaves the named data before the storage goes;
    // otherwise a later lookup could return a dangling pointer. The record may not be registered
    // at all, since activate() skips that when the name is taken.
    if (getController() != nullptr)
        getController()->unregisterNamedData (&storage->record);

    // Installs still queued for the audio thread find the storage gone and do nothing.
    storage->freeRetired();
}

void SimpleArray::activate()
{
    // Read again because an argument that names a patch variable has its value only from here on;
    // the constructor saw it too early.
    arrayName = getAttribute ("arg1");

    if (storage == nullptr || getController() == nullptr)
        return;

    // Both records get the final name before registration, since lookups go by name and the
    // constructor may have stored a different one.
    storage->record.name = storage->audioView.name = arrayName;

    // The first registration of a name wins; a later array keeps its own record unregistered.
    if (auto* found = getController()->findNamedData (arrayName))
    {
        // A plain array under the name needs no message: findRecord() will return that one, so
        // this object works on the array registered first.
        if (found->kind != KestroData::plainArray)
            logOnce ("the name holds data of another kind; this array does nothing");
        return;
    }

    getController()->registerNamedData (&storage->record);
}

KestroData* SimpleArray::findRecord()
{
    KestroData* own = storage != nullptr ? &storage->record : nullptr;

    if (getController() == nullptr)
        return own;

    // Looked up on each call, so the answer follows arrays that are registered or removed later.
    auto* found = getController()->findNamedData (arrayName);

    if (found == nullptr)
        return own;

    // There is no falling back to our own record here: the name is taken, and a resize of the
    // private array would be invisible to everyone who uses the name.
    return found->kind == KestroData::plainArray ? found : nullptr;
}

void SimpleArray::logOnce (const char* reason)
{
    // Never from the audio thread, where logging is not allowed.
    if (logged || ! isMessageThread())
        return;

    // Set after the thread test, so a call from the audio thread does not use up the one report.
    logged = true;
    print ("array \"%s\": %s", arrayName.c_str(), reason);
}

void SimpleArray::bang (int inlet)
{
    if (inlet != 0)
        return;

    if (auto* record = ArrayStorage::viewForThisThread (findRecord()))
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

    // The record under the name is resized, whoever made it. One whose storage
    // belongs to whoever registered it is not ours to replace.
    auto* owner = record->storage;

    if (owner == nullptr)
        return;

    // Remembered because the failure messages below may be printed on the message thread only;
    // elsewhere the resize is dropped silently.
    const bool onMessageThread = isMessageThread();
    const int64_t size = std::max<int32_t> (0, numeric::truncateToInt32 (*value));

    if (size > ArrayStorage::maxSize)
    {
        if (onMessageThread)
            print ("array \"%s\": size %lld is too large (at most %lld), resize ignored", arrayName.c_str(),
                   (long long) size, (long long) ArrayStorage::maxSize);
        return;
    }

    // While audio may run, signal objects keep the old buffer until the next block.
    const bool audioMayRun = getController() != nullptr && getEventQueue() != nullptr && ! getController()->isLoading();

    // On failure the method leaves before the argument and the outlet are touched, so neither
    // reports a size the array does not have.
    if (! owner->resize (size, audioMayRun ? getEventQueue() : nullptr, getController() != nullptr ? &getController()->getLog() : nullptr))
    {
        if (onMessageThread)
            print ("array \"%s\": not enough memory for %lld floats, resize ignored", arrayName.c_str(), (long long) size);
        return;
    }

    // The constructor takes its size from this same argument, so the two stay in step after a
    // resize.
    setAttribute ("arg2", std::to_string (size));
    sendFloat (0, *value);
}

//==============================================================================
TabWrite::TabWrite (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("tabwrite");
    addInlet ("index (0 to array size)", CONTYPE_FLOAT);
    addInlet ("value to write", CONTYPE_FLOAT);
    setDescription ("write values to a named array - must put an array name eg(\"tabwrite array-name0\")");
    setCategories ("array");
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
        // Stored without a range check, because the array may be resized or replaced before the
        // value arrives. Truncation goes towards zero: 2.9 selects element 2 and -0.5 selects
        // element 0.
        writeIndex = numeric::truncateToInt32 (*value);
        return;
    }

    if (inlet != 1)
        return;

    auto* record = ArrayStorage::viewForThisThread (findPlainArray (getController(), arrayName));

    // The index is tested against the size of the very view that is written to. With 4 elements, 0
    // to 3 pass, while 4 and -1 are ignored.
    if (record == nullptr || record->data == nullptr || writeIndex < 0 || writeIndex >= record->size)
        return;

    record->data[writeIndex] = *value;
    // The payload is the address of the int32_t index, not of the value. kindOfPayload() in
    // SimpleBasic.cpp relies on this when it reads notifications under a named-data name as
    // integers.
    notifyParent (arrayName, &writeIndex);
}

//==============================================================================
TabRead::TabRead (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("tabread");
    addInlet ("index to read (integer)", CONTYPE_FLOAT);
    addOutlet ("data", CONTYPE_FLOAT);
    setDescription ("read values from a named array - must put an array name eg(\"tabread array-name0\")");
    setCategories ("array");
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

    auto* record = ArrayStorage::viewForThisThread (findPlainArray (getController(), arrayName));

    if (record == nullptr || record->data == nullptr)
        return;

    // The fraction is dropped, so 1.9 reads element 1. An index outside the array sends nothing,
    // not a zero, and whatever listens keeps its last value.
    const int32_t i = numeric::truncateToInt32 (*value);

    if (i >= 0 && i < record->size)
        sendFloat (0, record->data[i]);
}
