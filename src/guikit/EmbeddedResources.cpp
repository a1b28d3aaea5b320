/*
 * Walks BinaryData's two parallel tables, file names and resource names, after clearing the
 * outputs so that each early return reports nothing found.
 */
#include "guikit/EmbeddedResources.h"

#include "BinaryData.h"

#include <cstring>

const char* findEmbeddedResource (const char* fileName, int& numBytes, const char** resourceName)
{
    numBytes = 0;

    if (resourceName != nullptr)
        *resourceName = nullptr;

    if (fileName == nullptr)
        return nullptr;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (BinaryData::originalFilenames[i], fileName) != 0)
            continue;

        const char* name = BinaryData::namedResourceList[i];

        if (name == nullptr || name[0] == 0)
            return nullptr;

        const char* data = BinaryData::getNamedResource (name, numBytes);

        // The name is given only together with its bytes, so a non-null name means data was found.
        if (data != nullptr && resourceName != nullptr)
            *resourceName = name;

        return data;
    }

    return nullptr;
}
