/*
 * Decodes PNG, JPEG and GIF data into premultiplied ARGB32 Cairo image surfaces, and encodes
 * surfaces back to PNG. The first bytes of the data pick the decoder. PNG goes straight through
 * Cairo's reader once its header size and end chunk pass, while JPEG and GIF are fed in pieces to
 * a gdk-pixbuf loader whose size-prepared handler can stop an oversized image, and the pixbuf is
 * then converted pixel by pixel. Both decoders apply the same Image size limits, and each failure
 * gives null.
 */
#include "platform/graphics/Image.h"

#include "platform/system/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform {

namespace {

constexpr std::string_view pngSignature = "\x89PNG\r\n\x1A\n";
// An empty IEND chunk: its length, its type and its CRC.
constexpr std::string_view pngEnd { "\0\0\0\0IEND\xAE\x42\x60\x82", 12 };

// The gdk-pixbuf loader of the data's format, judged by its first bytes.
const char* loaderType(std::string_view bytes)
{
    if (bytes.starts_with(pngSignature))
        return "png";
    if (bytes.starts_with("\xFF\xD8\xFF"))
        return "jpeg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
        return "gif";
    // Data with none of these prefixes, empty data included, gets no loader, so imageWithData
    // returns null without trying any decoder.
    return nullptr;
}

// The size in the header of a PNG, checked before any decoding is done.
bool pngHeaderSizeIsAcceptable(std::string_view bytes)
{
    // The signature, then the IHDR chunk: length, type, width, height.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR")
        return false;
    // Big-endian 32-bit read: for example, bytes 00 00 01 00 give 256.
    auto readUInt32 = [&](size_t offset) {
        auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    uint32_t width = readUInt32(16);
    uint32_t height = readUInt32(20);
    // Only upper bounds are checked here, with the product in 64 bits so it cannot wrap: 4096 x
    // 4096 equals maximumPixelCount and passes, while 16384 x 16384 is within maximumDimension but
    // refused by the pixel count.
    return width <= uint32_t(Image::maximumDimension) && height <= uint32_t(Image::maximumDimension) && int64_t(width) * height <= Image::maximumPixelCount;
}

bool sizeIsAcceptable(int width, int height)
{
    // Unlike the PNG header check, this one also refuses a zero or negative side; it runs both
    // when the loader announces a size and on the finished pixbuf.
    return width > 0 && height > 0 && width <= Image::maximumDimension && height <= Image::maximumDimension && int64_t(width) * height <= Image::maximumPixelCount;
}

struct LoaderState {
    bool sizeRefused { false };
};

// Runs during a loader write, before pixels are allocated, and flags the LoaderState that the
// write loop watches.
void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    if (sizeIsAcceptable(width, height))
        return;
    static_cast<LoaderState*>(data)->sizeRefused = true;
    // Keeps the decoder from allocating the huge image while the rest of
    // the data is refused.
    gdk_pixbuf_loader_set_size(loader, 1, 1);
}

// Only 8-bit RGB with 3 channels, or 4 with alpha, is converted; any other layout, or a surface
// Cairo cannot allocate, gives null.
GRefPtr<cairo_surface_t> surfaceFromPixbuf(GdkPixbuf* pixbuf)
{
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (hasAlpha ? 4 : 3))
        return nullptr;

    auto surface = adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Cairo needs a flush before its pixels are written directly, and mark_dirty afterward.
    cairo_surface_flush(surface.get());
    const guchar* sourceRows = gdk_pixbuf_read_pixels(pixbuf);
    int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* destinationRows = cairo_image_surface_get_data(surface.get());
    int destinationStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // Row offsets are computed in size_t so that y times stride is not done in int; each
        // destination pixel is one native 32-bit word with alpha in the top byte.
        const guchar* source = sourceRows + size_t(y) * sourceStride;
        auto* destination = reinterpret_cast<uint32_t*>(destinationRows + size_t(y) * destinationStride);
        for (int x = 0; x < width; ++x, source += channels) {
            uint32_t alpha = hasAlpha ? source[3] : 255;
            // Cairo wants each color multiplied by alpha, rounded.
            auto premultiply = [alpha](uint32_t color) { return (color * alpha + 127) / 255; };
            // Worked example: red 200 at alpha 128 gives (200 * 128 + 127) / 255 = 100; at alpha
            // 255 each channel stays unchanged, because the added 127 is below 255.
            destination[x] = alpha << 24 | premultiply(source[0]) << 16 | premultiply(source[1]) << 8 | premultiply(source[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

RefPtr<Image> Image::imageWithData(std::string_view bytes)
{
    const char* type = loaderType(bytes);
    if (!type)
        return nullptr;
    if (!std::strcmp(type, "png")) {
        // A download cut short must not pass for the image: the data must
        // end with the image-end chunk.
        if (!bytes.ends_with(pngEnd) || !pngHeaderSizeIsAcceptable(bytes))
            return nullptr;
        // Cairo reads PNG straight into its own premultiplied format, with
        // no intermediate pixel buffer; libpng reports corrupt data.
        struct Reader {
            std::string_view rest;
        } reader { bytes };
        auto surface = adoptGRef(cairo_image_surface_create_from_png_stream([](void* closure, unsigned char* data, unsigned length) {
            auto& source = *static_cast<Reader*>(closure);
            // Cairo asks for an exact count; fewer bytes left means the data ran out, which Cairo
            // turns into an error surface that the status check below refuses.
            if (source.rest.size() < length)
                return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, source.rest.data(), length);
            source.rest.remove_prefix(length);
            return CAIRO_STATUS_SUCCESS; }, &reader));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            return nullptr;
        return adoptRef(*new Image(std::move(surface)));
    }

    auto loader = adoptGRef(gdk_pixbuf_loader_new_with_type(type, nullptr));
    if (!loader)
        return nullptr;
    LoaderState state;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &state);

    // Write failures are combined after the loop with the close result and the refusal flag; close
    // comes first in that expression, so the loader is closed even after a failed write.
    bool succeeded = true;
    // Data goes in 64 KiB pieces so that a refusal raised during one write stops the feeding; 150
    // KiB takes three writes unless an earlier one refuses.
    constexpr size_t chunkSize = 64 * 1024;
    for (size_t offset = 0; succeeded && offset < bytes.size() && !state.sizeRefused; offset += chunkSize) {
        auto chunk = bytes.substr(offset, chunkSize);
        succeeded = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(chunk.data()), chunk.size(), nullptr);
    }
    // Closing reports data that ended before the image did.
    succeeded = gdk_pixbuf_loader_close(loader.get(), nullptr) && succeeded && !state.sizeRefused;

    GRefPtr<cairo_surface_t> surface;
    if (succeeded) {
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
        // The loader can succeed yet give no pixbuf; the size is checked once more on the result.
        if (pixbuf && sizeIsAcceptable(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)))
            surface = surfaceFromPixbuf(pixbuf);
    }
    if (!surface)
        return nullptr;
    return adoptRef(*new Image(std::move(surface)));
}

RefPtr<Image> Image::imageWithContentsOfFile(const std::string& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return nullptr;
    return imageWithData(*bytes);
}

Ref<Image> Image::create(int width, int height)
{
    // Negative sizes are clamped to 0, giving a 0x0 image.
    return adoptRef(*new Image(adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0)))));
}

int Image::width() const
{
    return cairo_image_surface_get_width(m_surface.get());
}

int Image::height() const
{
    return cairo_image_surface_get_height(m_surface.get());
}

size_t Image::byteCount() const
{
    // Stride times height, so row padding counts.
    return size_t(cairo_image_surface_get_stride(m_surface.get())) * size_t(std::max(height(), 0));
}

std::optional<std::string> Image::pngRepresentation() const
{
    std::string png;
    // The PNG bytes arrive in pieces through appendToString; an encoding or surface error gives
    // nullopt rather than a partial PNG.
    if (cairo_surface_write_to_png_stream(m_surface.get(), appendToString, &png) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return png;
}

std::string Image::description() const
{
    return "<Image " + std::to_string(width()) + "x" + std::to_string(height()) + ">";
}

} // namespace platform
