#include "views/EmbeddedImageStore.h"

#include "guikit/EmbeddedResources.h"

#include <cstring>
#include <map>
#include <mutex>

namespace
{
struct Store
{
    std::mutex lock;
    std::map<std::string, juce::Image> images;
    std::map<std::string, int> decodes;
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
    const std::lock_guard<std::mutex> guard (s.lock);

    if (const auto found = s.images.find (fileName); found != s.images.end())
        return found->second;

    int numBytes = 0;
    const char* data = findEmbeddedResource (fileName.c_str(), numBytes);

    if (data == nullptr)
        return {};

    ++s.decodes[fileName];
    auto image = juce::ImageFileFormat::loadFrom (data, (size_t) numBytes);

    if (image.isValid())
        s.images.emplace (fileName, image);

    return image;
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
    const std::lock_guard<std::mutex> guard (s.lock);
    s.images.clear();
    s.decodes.clear();
}
