/*
 * Implements what both screens share: picking the windows shown, drawing them with the view
 * renderer, and routing one touch and key input to views. The window list always comes from
 * visibleWindows(), which starts at the screen's own window, so drawing, hit testing and key
 * dispatch never reach a window below it. A single touch lives in m_touch from touchDown until
 * touchUp or touchCancel clears it.
 */
#include "platform/screens/ScreenBackend.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>

namespace platform {

ScreenBackend::ScreenBackend(Window& window, double scale)
    : m_window(window)
    , m_scale(scale)
{
    // The screen's window is shown from the start, under any window that
    // is already up.
    auto windows = Application::shared().windows();
    // A window already on the application's stack keeps its place.
    if (std::find(windows.begin(), windows.end(), &window) == windows.end())
        Application::shared().orderWindowFront(window);
}

std::vector<Window*> ScreenBackend::visibleWindows() const
{
    auto windows = Application::shared().windows();
    auto own = std::find(windows.begin(), windows.end(), m_window.ptr());
    std::vector<Window*> result;
    if (own == windows.end()) {
        // Taken off the application's stack: the screen still shows it.
        result.push_back(m_window.ptr());
        return result;
    }
    // Starting at the screen's own window drops every window below it; for a stack A, B (own), C
    // hidden, D the result is B, D.
    for (auto it = own; it != windows.end(); ++it) {
        if (!(*it)->isHidden())
            result.push_back(*it);
    }
    return result;
}

namespace {

// The shown web views of the tree, in the order they are drawn.
void collectShownWebViews(View& view, double time, std::vector<WebView*>& webViews)
{
    if (view.isHidden())
        return;
    if (auto* webView = dynamic_cast<WebView*>(&view))
        webViews.push_back(webView);
    // As the renderer orders them: by zPosition, then in the subviews'
    // order.
    std::vector<std::pair<double, View*>> subviews;
    for (auto& subview : view.subviews())
        subviews.push_back({ subview->layer().presentationValues(time).zPosition, subview.ptr() });
    // stable_sort keeps equal zPositions in subview order, so zPositions 1, 0, 1 give the second
    // subview, then the first, then the third.
    std::stable_sort(subviews.begin(), subviews.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [zPosition, subview] : subviews)
        collectShownWebViews(*subview, time, webViews);
}

} // namespace

void ScreenBackend::drawWindows(GraphicsContext& context, double time)
{
    for (Window* window : visibleWindows()) {
        // A window faded out costs nothing; its pages, which may show
        // themselves, are told that they are gone too.
        if (window != m_window.ptr() && window->layer().presentationValues(time).opacity <= 0) {
            std::vector<WebView*> webViews;
            collectShownWebViews(*window, time, webViews);
            for (WebView* webView : webViews)
                webView->updatePlacement();
            continue;
        }
        renderView(*window, context, time);
    }
}

void ScreenBackend::drawWindowsOverPages(GraphicsContext& context, double time)
{
    auto windows = visibleWindows();
    std::vector<Rect> pages;
    // Ends as the index of the last, so highest, window with a shown page; lastPage being null,
    // not this index, is what marks none.
    size_t topmostWithPage = windows.size();
    WebView* lastPage = nullptr;
    for (size_t index = 0; index < windows.size(); ++index) {
        Window* window = windows[index];
        if (window != m_window.ptr() && window->layer().presentationValues(time).opacity <= 0)
            continue;
        std::vector<WebView*> webViews;
        collectShownWebViews(*window, time, webViews);
        if (webViews.empty())
            continue;
        topmostWithPage = index;
        lastPage = webViews.back();
        for (WebView* webView : webViews)
            pages.push_back(m_window->convertRect(webView->convertRectTo(webView->bounds(), nullptr), nullptr));
    }
    if (!lastPage)
        return;
    // FIXME: one drawing over all pages serves the topmost window with a
    // page; views over a page of a lower window, when a window above shows
    // a page too, are still drawn under it (no screen shows such a stack
    // yet: a landing page covers the pages under it).
    context.saveGState();
    context.beginPath();
    for (const Rect& page : pages)
        context.addRect(page);
    // The clip is the union of every page rectangle gathered, lower windows' pages included.
    context.clip();
    // In that window only the views drawn after lastPage are rendered, then the windows above it.
    renderViewAfter(*windows[topmostWithPage], *lastPage, context, time);
    for (size_t index = topmostWithPage + 1; index < windows.size(); ++index) {
        // The screen's own window is always first in the list, so it never comes here and opacity
        // alone decides.
        if (windows[index]->layer().presentationValues(time).opacity > 0)
            renderView(*windows[index], context, time);
    }
    context.restoreGState();
}

bool ScreenBackend::treeAnimates(View& view)
{
    // Depth-first; returns at the first layer found with an animation.
    if (view.layer().hasAnimations())
        return true;
    for (auto& subview : view.subviews()) {
        if (treeAnimates(subview))
            return true;
    }
    return false;
}

bool ScreenBackend::windowsAnimate() const
{
    for (Window* window : visibleWindows()) {
        if (treeAnimates(*window))
            return true;
    }
    return false;
}

Ref<Image> ScreenBackend::snapshot()
{
    Rect frame = m_window->frame();
    // The image is the frame's size rounded up, so 320.5 by 480 gives 321 by 480, at the screen's
    // scale; the black fill shows wherever no window covers it.
    auto context = GraphicsContext::createImageContext({ std::ceil(frame.width()), std::ceil(frame.height()) }, m_scale);
    context->setFillColor(Color::black());
    context->fillRect({ 0, 0, frame.width(), frame.height() });
    // Shifting by the frame's origin makes the screen's window's coordinate space the transform
    // that drawWindows expects.
    context->translateCTM(-frame.x(), -frame.y());
    drawWindows(*context, Clock::current().monotonicTime());
    return context->makeImage();
}

bool ScreenBackend::saveSnapshot(const std::string& path)
{
    auto png = pictureOfScreen()->pngRepresentation();
    // False when no PNG data comes out or the atomic write fails.
    return png && writeFileAtomically(path, *png);
}

ScreenBackend::TouchTarget ScreenBackend::touchTargetAt(Point point, Event& event)
{
    // Going through screen coordinates lets each window convert the point into its own space.
    Point onScreen = m_window->convertPointTo(point, nullptr);
    auto windows = visibleWindows();
    // The key window first, then the others from the top down.
    Window* key = Window::keyWindow();
    // Moving the key window to the end makes the reverse walk below try it first.
    if (std::find(windows.begin(), windows.end(), key) != windows.end()) {
        windows.erase(std::find(windows.begin(), windows.end(), key));
        windows.push_back(key);
    }
    Window* touched = nullptr;
    for (auto it = windows.rbegin(); it != windows.rend() && !touched; ++it) {
        // A window with alpha 0 never takes a touch; the first window, in that order, whose
        // pointInside holds wins.
        if ((*it)->alpha() > 0 && (*it)->pointInside((*it)->convertPoint(onScreen, nullptr), &event))
            touched = *it;
    }
    if (!touched)
        return {};
    Point local = touched->convertPoint(onScreen, nullptr);
    // The view is null when hitTest finds none, which touchDown treats as no target.
    return { touched, touched->hitTest(local, &event), local };
}

View* ScreenBackend::viewForTouchAt(Point point)
{
    Event event(Clock::current().now());
    return touchTargetAt(point, event).view;
}

void ScreenBackend::touchDown(Point point)
{
    // A new touch cancels one still under way, so at most one is tracked.
    if (m_touch)
        touchCancel();
    double now = Clock::current().now();
    Event event(now);
    TouchTarget target = touchTargetAt(point, event);
    if (!target.view)
        return;
    m_touch = Touch::create(*target.window, target.location, now);
    m_touch->setView(target.view);
    // Keeps the view alive through touchesBegan, even if a handler drops its other references.
    Ref<View> protectedTarget { *target.view };
    target.view->touchesBegan({ *m_touch }, event);
}

void ScreenBackend::touchMove(Point point)
{
    if (!m_touch)
        return;
    // A local reference keeps the touch alive even if a handler replaces m_touch.
    Ref<Touch> touch = *m_touch;
    double now = Clock::current().now();
    touch->setPhase(Touch::Phase::Moved);
    touch->setLocationInWindow(locationInTouchWindow(touch, point));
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
    // Cleared before the handler runs, so a touchDown from inside touchesEnded starts a fresh
    // touch instead of cancelling this one.
    m_touch = nullptr;
    double now = Clock::current().now();
    touch->setPhase(Touch::Phase::Ended);
    touch->setLocationInWindow(locationInTouchWindow(touch, point));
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

Point ScreenBackend::locationInTouchWindow(Touch& touch, Point point)
{
    Point onScreen = m_window->convertPointTo(point, nullptr);
    if (Window* window = touch.window())
        return window->convertPoint(onScreen, nullptr);
    // Without a window the point stays in the screen's window's coordinates.
    return point;
}

bool ScreenBackend::keyDown(Key key)
{
    Window* window = Window::keyWindow();
    auto windows = visibleWindows();
    // No key window, or one the screen does not show, means the key is not taken.
    if (!window || std::find(windows.begin(), windows.end(), window) == windows.end())
        return false;
    // Keeps the window alive through the dispatch, even if a handler drops its other references.
    Ref<Window> protectedWindow { *window };
    return window->dispatchKey(key);
}

bool ScreenBackend::typeText(const std::string& text)
{
    Window* window = Window::keyWindow();
    auto windows = visibleWindows();
    if (!window || std::find(windows.begin(), windows.end(), window) == windows.end())
        return false;
    Ref<Window> protectedWindow { *window };
    return window->dispatchText(text);
}

} // namespace platform
