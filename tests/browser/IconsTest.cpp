// The browser's row icons: black shapes inside their inset, the same pixels
// as the store's set.
#include "presets/PresetTestSupport.h"

#include "browser/Icons.h"
#include "presets/Lumetra_PatchManager.h"
#include "processor/Paths.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Walks the shared icon images pixel by pixel, first for size, inset and colour, then against the
// copies held by a freshly built store. The index ties an icon, its side length and the store's
// image together, so all three sets must keep one order.
TEST (Icons, BlackShapesInsideTheInsetAndTheSamePixelsAsTheStoresSet)
{
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    Lumetra_PatchManager store (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    const auto& icons = Icons::get().images;

    const int sides[] = { 50, 50, 50, 50, 75 };
    for (size_t i = 0; i < icons.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& image = icons[i];
        ASSERT_EQ (image.getWidth(), sides[i]);
        ASSERT_EQ (image.getHeight(), sides[i]);
        // The inset is cut to whole pixels: 12 for a side of 50, leaving 26 by 26, and 18 for a
        // side of 75, leaving 39 by 39.
        const auto inside = image.getBounds().reduced ((int) (sides[i] * 0.25));

        int shapePixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                if (pixel.getAlpha() == 0)
                    continue;
                ++shapePixels;
                ASSERT_TRUE (inside.contains (x, y)) << x << "," << y;
                // The OR of the channels is zero only when all three are, so any tint fails.
                ASSERT_EQ (pixel.getRed() | pixel.getGreen() | pixel.getBlue(), 0) << x << "," << y;
            }
        // A blank image would pass the loop above without a single check.
        EXPECT_GT (shapePixels, 0);

        const auto& stores = store.rowIcons[i];
        ASSERT_EQ (stores.getBounds(), image.getBounds());
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (stores.getPixelAt (x, y).getARGB(), image.getPixelAt (x, y).getARGB()) << x << "," << y;
    }
}
} // namespace
