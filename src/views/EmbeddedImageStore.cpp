#include "views/EmbeddedImageStore.h"

#include "guikit/EmbeddedResources.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace
{
struct Store
{
    // JUCE's image formats are made first, so that they are destroyed after
    // the store and a worker still decoding at exit finds them.
    Store() { juce::ImageFileFormat::findImageFormatForFileExtension (juce::File ("/a.png")); }

    // Workers are detached; the store outlives them, since the program's exit
    // waits here for the last one.
    ~Store()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return workers == 0; });
    }

    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, juce::Image> images;
    std::map<std::string, int> decodes;
    std::set<std::string> inFlight;
    int workers = 0;
};

Store& store()
{
    static Store s;
    return s;
}
} // namespace

juce::Image EmbeddedImageStore::get (const std::string& fileName)
{
    auto& s = store();
    std::unique_lock<std::mutex> guard (s.lock);
    s.changed.wait (guard, [&] { return s.inFlight.count (fileName) == 0; });

    if (const auto found = s.images.find (fileName); found != s.images.end())
        return found->second;

    int numBytes = 0;
    const char* data = findEmbeddedResource (fileName.c_str(), numBytes);

    if (data == nullptr)
        return {};

    ++s.decodes[fileName];
    s.inFlight.insert (fileName);

    // Other images are fetched meanwhile; asking for this one waits.
    guard.unlock();
    auto image = juce::ImageFileFormat::loadFrom (data, (size_t) numBytes);
    guard.lock();

    s.inFlight.erase (fileName);

    if (image.isValid())
        s.images.emplace (fileName, image);

    s.changed.notify_all();
    return image;
}

void EmbeddedImageStore::prefetch (std::vector<std::string> fileNames)
{
    auto& s = store();
    {
        const std::lock_guard<std::mutex> guard (s.lock);
        ++s.workers;
    }

    std::thread ([names = std::move (fileNames)]
    {
        for (const auto& name : names)
            get (name);

        auto& st = store();
        const std::lock_guard<std::mutex> guard (st.lock);
        --st.workers;
        st.changed.notify_all();
    }).detach();
}

void EmbeddedImageStore::waitForPrefetches()
{
    auto& s = store();
    std::unique_lock<std::mutex> guard (s.lock);
    s.changed.wait (guard, [&] { return s.workers == 0; });
}

juce::Point<int> EmbeddedImageStore::pngSize (const void* data, int numBytes) noexcept
{
    // Signature (8 bytes), then the IHDR chunk: length, "IHDR", width and height big-endian.
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || numBytes < 24 || std::memcmp (bytes, signature, sizeof (signature)) != 0
        || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return {};

    auto bigEndian = [bytes] (int at) { return (int) juce::ByteOrder::bigEndianInt (bytes + at); };
    const int width = bigEndian (16), height = bigEndian (20);

    if (width <= 0 || height <= 0)
        return {};

    return { width, height };
}

int EmbeddedImageStore::timesDecoded (const std::string& fileName)
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    const auto found = s.decodes.find (fileName);
    return found != s.decodes.end() ? found->second : 0;
}

void EmbeddedImageStore::forgetAll()
{
    auto& s = store();
    std::unique_lock<std::mutex> guard (s.lock);
    s.changed.wait (guard, [&] { return s.inFlight.empty(); });
    s.images.clear();
    s.decodes.clear();
}
