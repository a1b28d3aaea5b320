#include "views/EmbeddedImageStore.h"

#include "guikit/EmbeddedResources.h"

#include <png.h>
#include <sys/mman.h>

#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
//==============================================================================
// The face's full-frame artwork is 2700 x 1800: JUCE's PNG loader reads it into a
// 19 MB buffer of its own, then copies it into a second one, so that every page
// is faulted in twice. This reader writes the rows straight into the image,
// with the same libpng transforms and the same pixel conversion, so the pixels
// are identical; anything it does not handle goes to JUCE's loader.

struct PngSource
{
    const unsigned char* bytes = nullptr;
    size_t size = 0, position = 0;
};

struct PngHeader
{
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    bool hasAlpha = false;
};

struct PngRows
{
    const PngHeader* header = nullptr;
    png_byte* row = nullptr;
    juce::uint8* pixels = nullptr;
    int lineStride = 0, pixelStride = 0;
};

void readPngBytes (png_structp png, png_bytep out, png_size_t length)
{
    auto& source = *static_cast<PngSource*> (png_get_io_ptr (png));

    if (length > source.size - source.position)
        png_error (png, "truncated");

    std::memcpy (out, source.bytes + source.position, length);
    source.position += length;
}

[[noreturn]] void onPngError (png_structp png, png_const_charp) { png_longjmp (png, 1); }
void onPngWarning (png_structp, png_const_charp) {}

// libpng reports errors by longjmp: the bodies below hold only trivially
// destructible locals, and everything they fill is owned by the caller.
bool runGuarded (png_structp png, void (*body) (png_structp, png_infop, void*), png_infop info, void* context)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    body (png, info, context);
    return true;
}

void readPngHeader (png_structp png, png_infop info, void* context)
{
    auto& header = *static_cast<PngHeader*> (context);
    png_read_info (png, info);
    png_get_IHDR (png, info, &header.width, &header.height, &header.bitDepth, &header.colourType, &header.interlace, nullptr, nullptr);

    // The transforms JUCE's loader asks for, in its order: always 8-bit RGBA out.
    if (header.bitDepth == 16)
        png_set_strip_16 (png);

    if (header.colourType == PNG_COLOR_TYPE_PALETTE || header.bitDepth < 8)
        png_set_expand (png);

    if (header.colourType == PNG_COLOR_TYPE_GRAY || header.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    if (png_get_valid (png, info, PNG_INFO_tRNS))
        png_set_expand (png);

    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);

    png_bytep transparentAlpha = nullptr;
    png_color_16p transparentColour = nullptr;
    int numTransparent = 0;
    png_get_tRNS (png, info, &transparentAlpha, &numTransparent, &transparentColour);
    header.hasAlpha = (header.colourType & PNG_COLOR_MASK_ALPHA) != 0 || numTransparent != 0;
}

void readPngPixels (png_structp png, png_infop info, void* context)
{
    const auto& rows = *static_cast<PngRows*> (context);
    const auto& header = *rows.header;

    for (png_uint_32 y = 0; y < header.height; ++y)
    {
        png_read_row (png, rows.row, nullptr);
        const png_byte* src = rows.row;
        auto* dest = rows.pixels + (size_t) y * (size_t) rows.lineStride;

        if (header.hasAlpha)
        {
            for (png_uint_32 x = 0; x < header.width; ++x, src += 4, dest += rows.pixelStride)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (dest);
                pixel->setARGB (src[3], src[0], src[1], src[2]);
                pixel->premultiply();
            }
        }
        else
        {
            for (png_uint_32 x = 0; x < header.width; ++x, src += 4, dest += rows.pixelStride)
                reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0, src[0], src[1], src[2]);
        }
    }

    png_read_end (png, info);
}

/** Asks for huge pages under a large, not yet touched block, so that filling it
    faults a few times instead of once per 4 KiB page. Only a hint. */
void preferHugePages (void* data, size_t numBytes)
{
   #ifdef MADV_HUGEPAGE
    constexpr uintptr_t hugePage = 2u << 20;
    const auto begin = (reinterpret_cast<uintptr_t> (data) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t> (data) + numBytes) & ~(hugePage - 1);

    if (end > begin)
        madvise (reinterpret_cast<void*> (begin), end - begin, MADV_HUGEPAGE);
   #else
    juce::ignoreUnused (data, numBytes);
   #endif
}

/** What the reader made of some bytes: an image, damage, or something it leaves
    to JUCE's loader (not a PNG, or an interlaced one). */
struct PngResult
{
    juce::Image image;
    bool handled = false;
};

/** The PNG decoded as JUCE's loader decodes it. A damaged PNG gives an invalid
    image: JUCE's loader cannot be given one, since its error handler returns to
    libpng, which then jumps into a finished call frame. */
PngResult decodePng (const char* data, int numBytes)
{
    PngSource source { reinterpret_cast<const unsigned char*> (data), (size_t) std::max (0, numBytes), 0 };

    if (source.size < 8 || png_sig_cmp (source.bytes, 0, 8) != 0)
        return {};

    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);

    if (png == nullptr)
        return {};

    auto* info = png_create_info_struct (png);
    PngHeader header;
    PngResult result;

    if (info != nullptr)
    {
        png_set_read_fn (png, &source, readPngBytes);
        result.handled = true;

        if (! runGuarded (png, readPngHeader, info, &header) || header.width == 0 || header.height == 0
            || header.width > 0x7fff || header.height > 0x7fff)
        {
            // Damaged, or larger than any image JUCE makes.
        }
        else if (header.interlace != PNG_INTERLACE_NONE)
        {
            result.handled = false;
        }
        else
        {
            auto image = juce::Image (header.hasAlpha ? juce::Image::ARGB : juce::Image::RGB,
                                      (int) header.width, (int) header.height, header.hasAlpha);
            image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

            std::vector<png_byte> row ((size_t) header.width * 4);
            bool read = false;
            {
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
                preferHugePages (pixels.data, (size_t) pixels.lineStride * (size_t) pixels.height);
                PngRows rows { &header, row.data(), pixels.data, pixels.lineStride, pixels.pixelStride };

                // The native image type may not give the format asked for.
                if (image.hasAlphaChannel() == header.hasAlpha)
                    read = runGuarded (png, readPngPixels, info, &rows);
                else
                    result.handled = false;
            }

            if (read)
                result.image = image;
        }
    }

    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    return result;
}

//==============================================================================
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
    auto image = decode (data, numBytes);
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

juce::Image EmbeddedImageStore::decode (const void* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return {};

    if (auto png = decodePng (static_cast<const char*> (data), numBytes); png.handled)
        return png.image;

    return juce::ImageFileFormat::loadFrom (data, (size_t) numBytes);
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
