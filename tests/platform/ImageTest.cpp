/*
 * Tests Image: encoding to PNG and decoding it back, loading from data and from files, and
 * decoding JPEG and GIF data from other encoders. It also checks that truncated, foreign or
 * oversized data is refused. The helpers draw a known 4x3 image with cairo and encode blank images
 * of a chosen size to probe the decoder's limits on dimensions and pixel count.
 */
#include "platform/graphics/Image.h"
#include "tests/support/PlatformTestSupport.h"

#include "platform/system/FileSystem.h"
#include "tests/support/Pixels.h"

#include <cstdlib>
#include <filesystem>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

using namespace platform;
using namespace platform::test;

namespace {

using platform::test::pixelAt;

// Same per-channel comparison as in the graphics tests, returning a bool so it can serve as an
// EXPECT_PRED3 predicate.
bool channelsAreNear(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

// Opaque red on the left half, half-transparent blue, then a transparent
// column.
Ref<Image> drawnImage()
{
    auto image = Image::create(4, 3);
    cairo_t* context = cairo_create(image->surface());
    cairo_set_source_rgba(context, 1, 0, 0, 1);
    cairo_rectangle(context, 0, 0, 2, 3);
    cairo_fill(context);
    cairo_set_source_rgba(context, 0, 0, 1, 0.5);
    cairo_rectangle(context, 2, 0, 1, 3);
    cairo_fill(context);
    cairo_destroy(context);
    return image;
}

std::string pngData(int width, int height)
{
    // Encodes a blank image of the given size. Only its dimensions matter to the limit checks.
    return Image::create(width, height)->pngRepresentation().value_or("");
}

} // namespace

TEST(Image, DecodesThePNGItEncodes)
{
    auto original = drawnImage();
    EXPECT_EQ(original->description(), "<Image 4x3>");
    EXPECT_EQ(pixelAt(original, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(original, 3, 2), 0u);

    auto png = original->pngRepresentation();
    ASSERT_TRUE(png);
    auto decoded = Image::imageWithData(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 4);
    EXPECT_EQ(decoded->height(), 3);
    EXPECT_EQ(cairo_image_surface_get_format(decoded->surface()), CAIRO_FORMAT_ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_PRED3(channelsAreNear, pixelAt(*decoded, x, y), pixelAt(original, x, y), 1) << x << "," << y;
    }
    EXPECT_EQ(pixelAt(*decoded, 1, 2), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*decoded, 3, 0), 0u);

    TemporaryDirectory directory;
    ASSERT_TRUE(writeFile(directory.path("image.png"), *png));
    auto fromFile = Image::imageWithContentsOfFile(directory.path("image.png"));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->description(), "<Image 4x3>");
    // A missing file gives nullptr.
    EXPECT_EQ(Image::imageWithContentsOfFile(directory.path("missing.png")), nullptr);
}

TEST(Image, DecodesJPEGAndGIF)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 16, 8);
    // The pixbuf has no alpha channel, so the fill colour decodes as opaque. JPEG is lossy, hence
    // tolerance 4 at pixel 5,5.
    gdk_pixbuf_fill(pixbuf, 0x3366CCFF);
    gchar* buffer = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "95", nullptr));
    std::string jpeg(buffer, size);
    // The encoded buffer was allocated by gdk-pixbuf and must be freed with g_free once it has
    // been copied.
    g_free(buffer);
    g_object_unref(pixbuf);

    auto fromJPEG = Image::imageWithData(jpeg);
    ASSERT_TRUE(fromJPEG);
    EXPECT_EQ(fromJPEG->description(), "<Image 16x8>");
    EXPECT_PRED3(channelsAreNear, pixelAt(*fromJPEG, 5, 5), 0xFF3366CCu, 4);

    // A 1x1 GIF89a: a two-color table (red, blue) and one pixel of color 0.
    const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, // header and screen
        0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, // color table
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, // image descriptor
        2, 2, 0x44, 0x01, 0, // LZW: clear, 0, end
        0x3B, // trailer
    };
    auto fromGIF = Image::imageWithData({ reinterpret_cast<const char*>(gif), sizeof gif });
    ASSERT_TRUE(fromGIF);
    EXPECT_EQ(fromGIF->description(), "<Image 1x1>");
    EXPECT_EQ(pixelAt(*fromGIF, 0, 0), 0xFFFF0000u);
}

TEST(Image, RefusesDataThatIsNotACompleteImage)
{
    auto png = drawnImage()->pngRepresentation().value_or("");
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 random(42);
    std::string noise(4096, '\0');
    for (char& byte : noise)
        byte = char(random());

    // Cuts the PNG at half, 12 bytes short (the size of PNG's closing IEND chunk) and one byte
    // short. Each cut must be refused.
    for (size_t cut : { png.size() / 2, png.size() - 12, png.size() - 1 })
        EXPECT_EQ(Image::imageWithData(png.substr(0, cut)), nullptr) << cut;
    for (std::string_view data : {
             std::string_view(),
             std::string_view(noise),
             std::string_view("\x89PNG\r\n\x1A\n garbage"),
             std::string_view("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>"),
             std::string_view("GIF89a\x01\x00\x01\x00", 10),
         })
        EXPECT_EQ(Image::imageWithData(data), nullptr);

    // Exactly maximumDimension is accepted; one more in either direction is refused.
    EXPECT_NE(Image::imageWithData(pngData(Image::maximumDimension, 1)), nullptr);
    EXPECT_EQ(Image::imageWithData(pngData(Image::maximumDimension + 1, 1)), nullptr);
    EXPECT_EQ(Image::imageWithData(pngData(1, Image::maximumDimension + 1)), nullptr);
    // Within both dimensions, but one row more than the pixel count allows.
    int rows = int(Image::maximumPixelCount / Image::maximumDimension);
    EXPECT_NE(Image::imageWithData(pngData(Image::maximumDimension, rows)), nullptr);
    EXPECT_EQ(Image::imageWithData(pngData(Image::maximumDimension, rows + 1)), nullptr);
}
