// A view that shows an image scaled to its bounds. It does not take touches
// unless told to.
#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace platform {

class ImageView : public View {
public:
    // A view the size of the image (empty without one), at the origin.
    static Ref<ImageView> create(RefPtr<Image> image) { return adoptRef(*new ImageView(std::move(image))); }
    static Ref<ImageView> create(Rect frame, RefPtr<Image> image) { return adoptRef(*new ImageView(frame, std::move(image))); }

    const char* className() const override { return "ImageView"; }
    // A view's, and image (the name of an image resource).
    const PropertyTable& settableProperties() const override;

    Image* image() const { return m_image.get(); }
    // Keeps the frame; the new image is scaled to it.
    void setImage(RefPtr<Image>);

    void drawRect(GraphicsContext&, Rect) override;

protected:
    explicit ImageView(RefPtr<Image>);
    ImageView(Rect frame, RefPtr<Image>);

private:
    RefPtr<Image> m_image;
};

} // namespace platform
