/*
 * Decodes images with EmbeddedImageStore and holds the result against what JUCE's own loader makes
 * of the same bytes. The bytes come from the embedded artwork, from writePng, which builds small
 * PNGs in memory, or from a JPEG written by JUCE. differenceBetween names the first mismatch, so
 * an empty string means a match. Two invalid images match as well, which is why the tests also
 * check isValid. Damaged PNGs are checked for validity alone and never reach the reference loader.
 */
#include "views/EmbeddedImageStore.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
/** Empty when both images hold the same pixels, format, size and properties;
    otherwise where they first differ. */
std::string differenceBetween (const juce::Image& ours, const juce::Image& juces)
{
    if (ours.isValid() != juces.isValid())
        return ours.isValid() ? "JUCE decodes nothing" : "decodes nothing";

    if (! ours.isValid())
        return {};

    // Has to precede the pixel loop, which reads both images with the height, width and stride of
    // the first.
    if (ours.getFormat() != juces.getFormat() || ours.getBounds() != juces.getBounds())
        return "format or size";

    // The property must be present in ours, not merely equal: two images that both lack it would
    // otherwise pass.
    if (ours.getProperties()->getVarPointer ("originalImageHadAlpha") == nullptr
        || *ours.getProperties() != *juces.getProperties())
        return "properties";

    const juce::Image::BitmapData a (ours, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (juces, juce::Image::BitmapData::readOnly);

    // Compares only width x stride bytes of each line, so padding at a line's end cannot count as
    // a difference.
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0)
            return "row " + std::to_string (y);

    return {};
}

juce::Image decodedByJuce (const void* data, size_t size) { return juce::ImageFileFormat::loadFrom (data, size); }

// Every piece of artwork the program embeds decodes exactly as JUCE's loader decodes it.
TEST (EmbeddedImageStore, EveryEmbeddedPngDecodesAsJucesLoaderDoes)
{
    int pngs = 0;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::string name (BinaryData::originalFilenames[i]);

        // The length is tested first: for a name under four characters size() - 4 would wrap and
        // compare would throw. The extension is taken from the original file name because resource
        // names are C++ identifiers and hold no dot.
        if (name.size() < 4 || name.compare (name.size() - 4, 4, ".png") != 0)
            continue;

        ++pngs;
        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        const auto ours = EmbeddedImageStore::decode (data, size);
        EXPECT_TRUE (ours.isValid()) << name;
        EXPECT_EQ (differenceBetween (ours, decodedByJuce (data, (size_t) size)), "") << name;
    }

    // Without this the test would pass if the loop found no PNG at all.
    EXPECT_GT (pngs, 0);
}

//==============================================================================
/** A small PNG written with libpng in any of its layouts; rows of channel values
    that vary across the image, so that a channel taken for another shows. */
struct PngLayout
{
    const char* name;
    // One of libpng's PNG_COLOR_TYPE values, and the bits per sample or, for a palette, per index.
    int colourType, bitDepth;
    bool interlaced = false;
    bool transparentEntries = false; // palette entries with alpha (tRNS)
};

// libpng's write callback. It is called many times for one file, so it appends to the vector
// registered as the io pointer.
void appendBytes (png_structp png, png_bytep data, png_size_t length)
{
    auto& out = *static_cast<std::vector<unsigned char>*> (png_get_io_ptr (png));
    out.insert (out.end(), data, data + length);
}

// Given explicitly because libpng replaces a null flush callback with one that treats the io
// pointer as a FILE.
void flushNothing (png_structp) {}

// Returns a complete PNG file of the given layout, or an empty vector if libpng reports an error.
std::vector<unsigned char> writePng (const PngLayout& layout, int width, int height)
{
    std::vector<unsigned char> out;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);

    // libpng reports errors by jumping back to this point, where setjmp then returns non-zero. It
    // must be set before the calls below that can fail.
    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, &info);
        return {};
    }

    png_set_write_fn (png, &out, appendBytes, flushNothing);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, layout.bitDepth, layout.colourType,
                  layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    std::vector<png_color> palette;
    std::vector<png_byte> alphas;

    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        // Sixteen entries cover every 4-bit index, so any packed byte is valid. Alpha runs from 0
        // to exactly 255 (15 x 17).
        for (int i = 0; i < 16; ++i)
        {
            palette.push_back ({ (png_byte) (i * 16), (png_byte) (255 - i * 11), (png_byte) (i * 7 + 3) });
            alphas.push_back ((png_byte) (i * 17));
        }

        png_set_PLTE (png, info, palette.data(), (int) palette.size());

        if (layout.transparentEntries)
            png_set_tRNS (png, info, alphas.data(), (int) alphas.size(), nullptr);
    }

    const int channels = png_get_channels (png, info);
    const int bytesPerSample = layout.bitDepth == 16 ? 2 : 1;
    // Known only once the header is set. Samples under a byte are packed: 37 pixels of 2 bits take
    // 74 bits, so 10 bytes.
    const auto rowBytes = png_get_rowbytes (png, info);
    std::vector<std::vector<png_byte>> rows ((size_t) height, std::vector<png_byte> (rowBytes));

    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
        {
            if (layout.colourType == PNG_COLOR_TYPE_PALETTE && layout.bitDepth < 8)
                rows[(size_t) y][i] = (png_byte) ((y * 31 + (int) i * 57) & 0xff); // packed indices
            else if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
                rows[(size_t) y][i] = (png_byte) ((y + (int) i) % 16);
            else
            {
                // Derived from the byte's position: byte 5 belongs to channel 1 at 8 bits but to
                // channel 2 at 16. The first rgba8 pixel comes out as 0, 100, 200, 44.
                const int channel = (int) (i / (size_t) bytesPerSample) % channels;
                // Alpha runs through 0, 255 and values between.
                rows[(size_t) y][i] = (png_byte) ((y * 13 + (int) i * 29 + channel * 71) & 0xff);
            }
        }

    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back (row.data());

    // libpng keeps these pointers rather than copying the pixels, so rows must stay alive and
    // unresized until png_write_png returns.
    png_set_rows (png, info, pointers.data());
    png_write_png (png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct (&png, &info);
    return out;
}

class PngLayouts : public ::testing::TestWithParam<PngLayout> {};

// The layouts the artwork does not use still decode as JUCE's loader decodes
// them, whether this store reads them itself or hands them to JUCE.
TEST_P (PngLayouts, DecodeAsJucesLoaderDoes)
{
    // Neither side is a multiple of 8, so packed rows end within a byte and the interlacing passes
    // meet incomplete blocks at the edges.
    const auto bytes = writePng (GetParam(), 37, 23);
    ASSERT_FALSE (bytes.empty());

    const auto ours = EmbeddedImageStore::decode (bytes.data(), (int) bytes.size());
    EXPECT_TRUE (ours.isValid());
    EXPECT_EQ (differenceBetween (ours, decodedByJuce (bytes.data(), bytes.size())), "");
}

INSTANTIATE_TEST_SUITE_P (Table, PngLayouts, ::testing::Values (
    PngLayout { "rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8 },
    PngLayout { "rgb8", PNG_COLOR_TYPE_RGB, 8 },
    PngLayout { "rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16 },
    PngLayout { "rgb16", PNG_COLOR_TYPE_RGB, 16 },
    PngLayout { "grey8", PNG_COLOR_TYPE_GRAY, 8 },
    PngLayout { "grey2", PNG_COLOR_TYPE_GRAY, 2 },
    PngLayout { "greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8 },
    PngLayout { "palette8", PNG_COLOR_TYPE_PALETTE, 8 },
    PngLayout { "palette4WithAlpha", PNG_COLOR_TYPE_PALETTE, 4, false, true },
    PngLayout { "paletteWithAlpha", PNG_COLOR_TYPE_PALETTE, 8, false, true },
    PngLayout { "interlacedRgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, true }),
    [] (const auto& row) { return std::string (row.param.name); });

// Damaged PNGs give no image, and a crash never (JUCE's own loader may not be
// given them: its error handler returns to libpng); other formats still go to
// JUCE's loaders.
TEST (EmbeddedImageStore, DamagedPngsGiveNoImageAndOtherFormatsStillDecode)
{
    const auto png = writePng ({ "rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8 }, 64, 48);
    // Makes sure that the cut at 40 bytes really shortens the file. The signature and header chunk
    // take 33, so that cut falls in the start of the next chunk.
    ASSERT_GT (png.size(), 100u);

    auto corrupted = png;
    // XOR with a non-zero mask is certain to change the byte.
    corrupted[corrupted.size() / 2] ^= 0x5a;

    struct Case { const char* what; std::vector<unsigned char> bytes; };
    const std::vector<Case> damaged {
        { "cut after the header", { png.begin(), png.begin() + 40 } },
        { "cut in the pixels", { png.begin(), png.begin() + (long) png.size() / 2 } },
        { "a byte flipped in the pixels", corrupted },
        { "a signature only", { png.begin(), png.begin() + 8 } },
    };

    for (const auto& c : damaged)
        EXPECT_FALSE (EmbeddedImageStore::decode (c.bytes.data(), (int) c.bytes.size()).isValid()) << c.what;

    // The same bytes undamaged do decode, so the refusals above come from the damage and not from
    // the layout.
    EXPECT_TRUE (EmbeddedImageStore::decode (png.data(), (int) png.size()).isValid());
    EXPECT_FALSE (EmbeddedImageStore::decode (nullptr, 10).isValid());
    EXPECT_FALSE (EmbeddedImageStore::decode (png.data(), 0).isValid());

    const std::string notAnImage ("not an image");
    EXPECT_FALSE (EmbeddedImageStore::decode (notAnImage.data(), (int) notAnImage.size()).isValid());

    juce::MemoryOutputStream jpeg;
    {
        juce::Image small (juce::Image::RGB, 8, 8, true);
        small.setPixelAt (3, 4, juce::Colours::orange);
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (small, jpeg));
    }
    // JPEG is lossy, so the result is compared with JUCE's decoding and not with the pixels that
    // were written.
    const auto fromJpeg = EmbeddedImageStore::decode (jpeg.getData(), (int) jpeg.getDataSize());
    EXPECT_EQ (differenceBetween (fromJpeg, decodedByJuce (jpeg.getData(), jpeg.getDataSize())), "");
    EXPECT_TRUE (fromJpeg.isValid());
}
} // namespace
