// Pixels of drawn pictures for tests: single pixels, whole images, and the
// comparison with a golden PNG under tests/fixtures/golden/.
#pragma once

#include "platform/graphics/Image.h"
#include "platform/system/FileSystem.h"

#include <cairo.h>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace platform::test {

// The colour of one pixel of an image surface as 0xAARRGGBB (premultiplied;
// opaque for surfaces without alpha).
inline uint32_t pixelAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t value = reinterpret_cast<const uint32_t*>(row)[x];
    return cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 ? (value | 0xFF000000u) : value;
}

inline uint32_t pixelAt(const platform::Image& image, int x, int y)
{
    return pixelAt(image.surface(), x, y);
}

// The premultiplied ARGB pixels of an image, row by row.
inline std::vector<uint32_t> pixels(const platform::Image& image)
{
    cairo_surface_flush(image.surface());
    auto* data = cairo_image_surface_get_data(image.surface());
    int stride = cairo_image_surface_get_stride(image.surface());
    std::vector<uint32_t> result;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        result.insert(result.end(), row, row + image.width());
    }
    return result;
}

// Compares the image with the golden PNG of the name: each channel within
// 8 levels, except in at most 0.5 % of the pixels (text antialiasing varies
// a little between font versions). ZAPRI_UPDATE_GOLDEN=1 rewrites it.
inline ::testing::AssertionResult matchesGolden(const platform::Image& image, const std::string& name)
{
    std::string path = std::string(ZAPRI_FIXTURES) + "/golden/" + name + ".png";
    if (const char* update = std::getenv("ZAPRI_UPDATE_GOLDEN"); update && std::string_view(update) == "1") {
        auto png = image.pngRepresentation();
        if (!png || !platform::writeFileAtomically(path, *png))
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    auto golden = platform::Image::imageWithContentsOfFile(path);
    if (!golden)
        return ::testing::AssertionFailure() << "no golden image " << path << " (run with ZAPRI_UPDATE_GOLDEN=1)";
    if (golden->width() != image.width() || golden->height() != image.height())
        return ::testing::AssertionFailure() << "size " << image.description() << ", golden " << golden->description();
    auto actual = pixels(image);
    auto expected = pixels(*golden);
    size_t differing = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            if (std::abs(int(actual[i] >> shift & 0xFF) - int(expected[i] >> shift & 0xFF)) > 8) {
                ++differing;
                break;
            }
        }
    }
    if (differing > actual.size() / 200)
        return ::testing::AssertionFailure() << differing << " of " << actual.size() << " pixels differ from " << path;
    return ::testing::AssertionSuccess();
}

} // namespace platform::test
