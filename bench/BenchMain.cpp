#include "engine/VectorPaths.h"
#include "objects/ObjectTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* orderOption = "--cases-in-order=";

/** Splits "A,B,C" into its filters, empty ones dropped. */
std::vector<std::string> splitFilters (const char* text)
{
    std::vector<std::string> filters;
    std::string current;

    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c == ',')
        {
            if (! current.empty())
                filters.push_back (current);

            current.clear();
        }
        else
        {
            current += *c;
        }
    }

    if (! current.empty())
        filters.push_back (current);

    return filters;
}
} // namespace

/** The context printed before the figures (and written with them) names the vector
    level the loops ran at. Besides Google Benchmark's own options, --cases-in-order=FILTER,FILTER,... runs the
    cases each filter selects, one filter after another in the order given, on the
    console: Google Benchmark alone always runs cases in the order they were registered. */
int main (int argc, char** argv)
{
    lumetra::installObjectTable();
    // every run says the level its loops took (LUMETRA_VECTOR_LEVEL holds it lower)
    benchmark::AddCustomContext ("vector level", lumetra::vectorPaths::name (lumetra::vectorPaths::current()));

    std::vector<std::string> order;
    std::vector<char*> args;

    for (int k = 0; k < argc; ++k)
    {
        if (k > 0 && std::strncmp (argv[k], orderOption, std::strlen (orderOption)) == 0)
            order = splitFilters (argv[k] + std::strlen (orderOption));
        else
            args.push_back (argv[k]);
    }

    int count = (int) args.size();
    args.push_back (nullptr);
    benchmark::Initialize (&count, args.data());

    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;

    if (order.empty())
    {
        benchmark::RunSpecifiedBenchmarks();
    }
    else
    {
        // One reporter for every pass: the library's default one does not survive a second run.
        benchmark::ConsoleReporter reporter;

        for (const auto& filter : order)
        {
            if (benchmark::RunSpecifiedBenchmarks (&reporter, filter) == 0)
            {
                std::fprintf (stderr, "lumetra_bench: no case matches %s\n", filter.c_str());
                return 1;
            }
        }
    }

    benchmark::Shutdown();
    return 0;
}
