// JUCE's LV2 host searches the machine's LV2 folders (~/.lv2, /usr/lib/lv2,
// /usr/local/lib/lv2) whenever it is made, whatever else a host asks of it. In
// this suite its copy of lilv lists folders through the function below instead
// (juce_audio_processors_lv2_libs.cpp is compiled with opendir renamed, see
// CMakeLists.txt), which opens only the folder that holds the built bundle and
// what lies inside it: the tests see the project's bundle and no other.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <string>

extern "C" DIR* lumetra_lv2_host_opendir (const char* path)
{
    static const std::string allowed = []
    {
        char resolved[PATH_MAX];
        return std::string (realpath (LUMETRA_LV2_FOLDER, resolved) != nullptr ? resolved : LUMETRA_LV2_FOLDER);
    }();

    std::string folder = path != nullptr ? path : "";

    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    if (folder == allowed || folder.compare (0, allowed.size() + 1, allowed + "/") == 0)
        return opendir (path);

    errno = ENOENT;
    return nullptr;
}
