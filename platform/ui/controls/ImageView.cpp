/*
 * Draws an image scaled to the view's bounds. One constructor sizes the view to the image, the
 * other takes a frame, and both turn off touches.
 */
#include "platform/ui/controls/ImageView.h"

#include "platform/graphics/GraphicsContext.h"

namespace platform {

static Rect frameForImage(const Image* image)
{
    if (!image)
        return {};
    return { 0, 0, double(image->width()), double(image->height()) };
}

const PropertyTable& ImageView::settableProperties() const
{
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<ImageView>("image", ImageProperty {}, &ImageView::setImage),
        } };
    return table;
}

ImageView::ImageView(RefPtr<Image> image)
    : View(frameForImage(image.get()))
    , m_image(std::move(image))
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(Rect frame, RefPtr<Image> image)
    : View(frame)
    , m_image(std::move(image))
{
    setUserInteractionEnabled(false);
}

void ImageView::setImage(RefPtr<Image> image)
{
    // Setting the same image again skips the redraw.
    if (m_image == image.get())
        return;
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::drawRect(GraphicsContext& context, Rect)
{
    // An image with no width or no height draws nothing.
    if (!m_image || !m_image->width() || !m_image->height())
        return;
    context.drawImage(*m_image, bounds());
}

} // namespace platform
