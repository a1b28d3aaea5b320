/*
 * Checks that embedded files are found by resource name through BinaryData and by file name
 * through findEmbeddedResource. One test walks the two BinaryData tables in step and derives each
 * resource name from the file name at the same index. Another gives getNamedResource a good, a
 * wrong and a null name, and the parameterised test runs once for each row of the table at the
 * end.
 */
#include "guikit/EmbeddedResources.h"

#include "BinaryData.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{
/** Resource names come from file names: spaces and the dot before the
    extension become "_", other characters that are not letters or digits go. */
std::string resourceNameFor (const std::string& fileName)
{
    // Only the last dot becomes "_"; earlier dots and hyphens are dropped, so
    // "PlusCrossButton-48x48.png" gives "PlusCrossButton48x48_png". Without a dot this is npos,
    // which no index equals.
    const auto dot = fileName.rfind ('.');
    std::string name;

    for (size_t i = 0; i < fileName.size(); ++i)
    {
        const char c = fileName[i];

        if (c == ' ' || i == dot)
            name += '_';
        else if (std::isalnum ((unsigned char) c))
            name += c;
    }

    return name;
}

TEST (EmbeddedResources, TablesAreParallelAndNamedByTheRule)
{
    ASSERT_GT (BinaryData::namedResourceListSize, 0);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (BinaryData::originalFilenames[i]);
        EXPECT_EQ (BinaryData::namedResourceList[i], resourceNameFor (BinaryData::originalFilenames[i]));
    }
}

TEST (EmbeddedResources, GetNamedResourceTakesResourceNamesOnly)
{
    int n = -1;
    EXPECT_NE (BinaryData::getNamedResource ("BarlowSemiCondensedRegular_ttf", n), nullptr);
    EXPECT_EQ (n, 100096);

    // n still holds 100096 from the hit above, so the 0 expected next shows that a miss overwrites
    // the size.
    EXPECT_EQ (BinaryData::getNamedResource ("BarlowSemiCondensed-Regular.ttf", n), nullptr);
    EXPECT_EQ (n, 0);

    n = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, n), nullptr);
    EXPECT_EQ (n, 0);
}

struct LookupCase
{
    const char* fileName;
    int bytes; // 0: not embedded
    const char* resourceName;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// LookupCase.
void PrintTo (const LookupCase& c, std::ostream* os) { *os << '"' << c.fileName << '"'; }

class FileNameLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P (FileNameLookup, FindsExactNamesOnly)
{
    const auto& c = GetParam();
    int n = -1;
    // Starts non-null so that the null expected on a miss must have been written by the call.
    const char* resourceName = "unset";
    const char* data = findEmbeddedResource (c.fileName, n, &resourceName);

    EXPECT_EQ (data != nullptr, c.bytes > 0);
    EXPECT_EQ (n, c.bytes);

    if (c.resourceName != nullptr)
        EXPECT_STREQ (resourceName, c.resourceName);
    else
        EXPECT_EQ (resourceName, nullptr);
}

INSTANTIATE_TEST_SUITE_P (Table, FileNameLookup, ::testing::Values (
    LookupCase { "BarlowSemiCondensed-Regular.ttf", 100096, "BarlowSemiCondensedRegular_ttf" },
    LookupCase { "PlusCrossButton-48x48.png", BinaryData::PlusCrossButton48x48_pngSize, "PlusCrossButton48x48_png" },
    LookupCase { "pluscrossbutton-48x48.png", 0, nullptr },   // case-sensitive
    LookupCase { "PlusCrossButton-48x48", 0, nullptr },       // a typing error
    LookupCase { "PlusCrossButton48x48_png", 0, nullptr },    // a resource name is no file name
    LookupCase { "", 0, nullptr }),
    test::PrintedName());

} // namespace
