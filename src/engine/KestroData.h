#pragma once

#include <cstdint>
#include <string>

class ArrayStorage;

/** A named float array shared between objects through the controller.
    flag 0: the record owns a zero-filled array of size floats;
    any other flag: the storage belongs to whoever registered the record.
    kind tells what the storage is, so an object never reads a record of
    another kind as its own (a delay line is not a table). */
struct KestroData
{
    enum Kind : int32_t
    {
        plainArray = 0, // named-data lines and "array"
        signalTable = 1,
        delayLine = 2
    };

    float* data = nullptr;
    std::string name;
    int64_t size = 0;
    int32_t flag = 0;
    int32_t kind = plainArray;
    /** The owner of a plain array's buffer, through which every resize goes; none
        when whoever registered the record keeps its storage. */
    ArrayStorage* storage = nullptr;

    /** The most floats one array, table or delay line may hold when patch text sets
        its size (about 23.8 s at 44.1 kHz, 4 MB). Every object that allocates samples
        from a creation argument or a message keeps within it and logs what it made
        instead; more would only let one line of patch text exhaust memory. */
    static constexpr int64_t maxSize = int64_t (1) << 20;
};
