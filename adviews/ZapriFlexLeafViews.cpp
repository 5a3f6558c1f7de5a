/*
 * Draws the image and gradient leaf views. The image view asks for a redraw whenever its image or
 * bevel flag changes. The gradient view starts its animation when it appears and paints a white
 * base under a vertical gradient.
 */
#include "adviews/ZapriFlexLeafViews.h"

#include "platform/graphics/GraphicsContext.h"

namespace zapri {

using platform::Color;
using platform::GraphicsContext;
using platform::Rect;

ZapriImageView::ZapriImageView(Rect frame)
    : ZapriFlexTouchRecordingView(frame)
{
    // Clear, so the corners cut off by the rounded clip show what lies beneath.
    setBackgroundColor(Color::clear());
}

void ZapriImageView::setImage(platform::RefPtr<platform::Image> image)
{
    m_image = std::move(image);
    setNeedsDisplay();
}

void ZapriImageView::setBeveled(bool beveled)
{
    m_beveled = beveled;
    setNeedsDisplay();
}

void ZapriImageView::drawRect(GraphicsContext& context, Rect)
{
    Rect box = bounds();
    if (!m_beveled) {
        if (m_image)
            context.drawImage(*m_image, box);
        return;
    }
    double bw = m_bevelWidth;
    // Example: 50×50 bounds with bevelWidth 2 and bevelRadius 3 give an inner rect of (2, 2, 46,
    // 46), clipped with a corner radius of 5.
    Rect inner { box.x() + bw, box.y() + bw, box.width() - 2 * bw, box.height() - 2 * bw };
    context.saveGState();
    addRoundedRectanglePath(context, inner, bw + m_bevelRadius);
    context.clip();
    if (m_image)
        context.drawImage(*m_image, inner);
    // Restored before stroking, so the clip does not cut the bevel line.
    context.restoreGState();

    // Half the width in: the 2-wide line on (1, 1, 48, 48) covers exactly the band from 0 to 2 at
    // each edge.
    Rect line { box.x() + 0.5 * bw, box.y() + 0.5 * bw, box.width() - bw, box.height() - bw };
    strokeBevel(context, line, { bw, m_bevelRadius, m_bevelCornerMeetingPoint, m_bevelDarkColor.value_or(Color::white(0.4, 1)), m_bevelLightColor.value_or(Color::white(0.937, 1)) });
}

ZapriGradientView::ZapriGradientView(Rect frame, Color baseColor, float initialAlpha, float endPointY)
    : View(frame)
    , m_baseGradientColor(baseColor)
    , m_initialAlpha(initialAlpha)
    , m_endPointY(endPointY)
{
    // Opaque holds because drawRect first fills the whole bounds with white.
    setOpaque(true);
}

void ZapriGradientView::viewDidAppear()
{
    if (m_animation)
        layer().addAnimation(*m_animation, {});
}

void ZapriGradientView::drawRect(GraphicsContext& context, Rect)
{
    double width = bounds().width();
    double height = bounds().height();
    context.setFillColor(Color::whiteColor());
    context.fillRect({ 0, 0, width, height });
    context.drawLinearGradient({ m_baseGradientColor.colorWithAlphaComponent(m_initialAlpha), m_baseGradientColor }, { 0.0, 1.0 }, { width / 2, 0 }, { width / 2, m_endPointY * height }, platform::GradientExtension::AfterEnd);
}

} // namespace zapri
