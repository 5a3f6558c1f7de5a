// A bitmap image: a Cairo image surface in premultiplied ARGB32, decoded
// from PNG, JPEG or GIF data.
#pragma once

#include "platform/base/Ref.h"
#include "platform/base/RefCounted.h"
#include "platform/graphics/GraphicsOwnership.h"

#include <cairo.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Image : public ThreadSafeRefCounted<Image> {
public:
    static constexpr int maximumDimension = 16384;
    // 16 megapixels (64 MiB decoded), far above any banner, icon or ad
    // asset: a small file that claims more is refused before it is decoded.
    static constexpr int64_t maximumPixelCount = int64_t(4096) * 4096;

    // Null when the data is not a complete PNG, JPEG or GIF image (other
    // formats are not tried), or when the image is wider or taller than
    // maximumDimension or has more than maximumPixelCount pixels; the size
    // is checked from the file's header, before any pixel is decoded. The
    // first frame of an animation is taken.
    static RefPtr<Image> imageWithData(std::string_view bytes);
    static RefPtr<Image> imageWithContentsOfFile(const std::string& path);
    // A transparent image.
    static Ref<Image> create(int width, int height);
    // Takes over a Cairo image surface (ARGB32 or RGB24) and its reference.
    static Ref<Image> adoptSurface(cairo_surface_t* surface) { return adoptRef(*new Image(adoptGRef(surface))); }

    int width() const;
    int height() const;
    // The memory its pixels take.
    size_t byteCount() const;
    cairo_surface_t* surface() const { return m_surface.get(); }

    std::optional<std::string> pngRepresentation() const;
    // "<Image WxH>".
    std::string description() const;

private:
    friend class ThreadSafeRefCounted<Image>;
    explicit Image(GRefPtr<cairo_surface_t> surface)
        : m_surface(std::move(surface))
    {
    }

    GRefPtr<cairo_surface_t> m_surface;
};

} // namespace platform
