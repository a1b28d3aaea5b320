// Runs the fuzz target over files given on the command line, with the normal
// compiler, so the seed corpus stays a regression test where libFuzzer is absent.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        std::ifstream in (argv[i], std::ios::binary);

        if (! in)
        {
            std::fprintf (stderr, "corpus replay: cannot read %s\n", argv[i]);
            return 2;
        }

        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
        std::fprintf (stderr, "corpus replay: %s ok\n", argv[i]);
    }

    return 0;
}
