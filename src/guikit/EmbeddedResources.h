#pragma once

/** Finds an embedded resource by the file name it was embedded from: the first
    exact, case-sensitive match in BinaryData's table of file names gives the
    resource name at the same index, which BinaryData turns into bytes.

    Returns the bytes (they live for the whole run) and stores their count in
    numBytes, and the resource name in resourceName when given; null and 0 for
    a name that is not embedded. Any thread. */
const char* findEmbeddedResource (const char* fileName, int& numBytes, const char** resourceName = nullptr);
