#include "platform/screens/ScreenBackend.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"
#include "platform/ui/Event.h"
#include "platform/ui/ViewRenderer.h"

#include <cmath>

namespace platform {

ScreenBackend::ScreenBackend(Window& window, double scale)
    : m_window(window)
    , m_scale(scale)
{
}

bool ScreenBackend::treeAnimates(View& view)
{
    if (view.layer().hasAnimations())
        return true;
    for (auto& subview : view.subviews()) {
        if (treeAnimates(subview))
            return true;
    }
    return false;
}

Ref<Image> ScreenBackend::snapshot()
{
    Rect frame = m_window->frame();
    auto context = GraphicsContext::createImageContext({ std::ceil(frame.width()), std::ceil(frame.height()) }, m_scale);
    context->setFillColor(Color::black());
    context->fillRect({ 0, 0, frame.width(), frame.height() });
    context->translateCTM(-frame.x(), -frame.y());
    renderView(m_window, *context, Clock::current().monotonicTime());
    return context->makeImage();
}

bool ScreenBackend::saveSnapshot(const std::string& path)
{
    auto png = snapshot()->pngRepresentation();
    return png && writeFileAtomically(path, *png);
}

void ScreenBackend::touchDown(Point point)
{
    if (m_touch)
        touchCancel();
    double now = Clock::current().now();
    Event event(now);
    View* target = m_window->hitTest(m_window->convertPoint(point, nullptr), &event);
    if (!target)
        return;
    m_touch = Touch::create(m_window, point, now);
    m_touch->setView(target);
    Ref<View> protectedTarget { *target };
    target->touchesBegan({ *m_touch }, event);
}

void ScreenBackend::touchMove(Point point)
{
    if (!m_touch)
        return;
    Ref<Touch> touch = *m_touch;
    double now = Clock::current().now();
    touch->setPhase(Touch::Phase::Moved);
    touch->setLocationInWindow(point);
    touch->setTimestamp(now);
    Event event(now);
    if (RefPtr<View> view = touch->view())
        view->touchesMoved({ touch }, event);
}

void ScreenBackend::touchUp(Point point)
{
    if (!m_touch)
        return;
    Ref<Touch> touch = *m_touch;
    m_touch = nullptr;
    double now = Clock::current().now();
    touch->setPhase(Touch::Phase::Ended);
    touch->setLocationInWindow(point);
    touch->setTimestamp(now);
    Event event(now);
    if (RefPtr<View> view = touch->view())
        view->touchesEnded({ touch }, event);
}

void ScreenBackend::touchCancel()
{
    if (!m_touch)
        return;
    Ref<Touch> touch = *m_touch;
    m_touch = nullptr;
    touch->setPhase(Touch::Phase::Cancelled);
    Event event(Clock::current().now());
    if (RefPtr<View> view = touch->view())
        view->touchesCancelled({ touch }, event);
}

void ScreenBackend::tap(Point point)
{
    touchDown(point);
    touchUp(point);
}

} // namespace platform
