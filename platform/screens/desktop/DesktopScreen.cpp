#include "platform/screens/desktop/DesktopScreen.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsOwnership.h"
#include "platform/system/Clock.h"
#include "platform/system/GLibOwnership.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>
#include <utility>

namespace platform {

PLATFORM_GREF_TRAITS(GskRenderNode, gsk_render_node_ref, gsk_render_node_unref);

struct DesktopScreen::Internals {
    DesktopScreen& screen;
    GtkWidget* toplevel { nullptr };
    GtkWidget* area { nullptr };
    // Holds the drawing area, above it the native children (web pages),
    // and above them `aboveArea`, which draws what of ours lies over the
    // pages. Presses never land on it: the overlay decides, before its
    // children see a press, whether it is ours or a page's.
    GtkWidget* overlay { nullptr };
    GtkWidget* aboveArea { nullptr };
    // The press going on now landed on our views (not on a page).
    bool pressOnViews { false };
    guint tick { 0 };
    bool closed { false };
    // A change asked for a redraw since the last frame.
    bool needsDraw { true };
    // Something animated at the last frame.
    bool animated { false };
    // Turns key presses into text, composed ones included (dead keys,
    // input methods), for the first responder of the key window.
    GRefPtr<GtkIMContext> inputMethod;

    explicit Internals(DesktopScreen& owner)
        : screen(owner)
    {
    }
};

namespace {

Point dragPoint(GtkGestureDrag* gesture, double dx, double dy)
{
    double x = 0, y = 0;
    gtk_gesture_drag_get_start_point(gesture, &x, &y);
    return { x + dx, y + dy };
}

void dragBegan(GtkGestureDrag* gesture, double x, double y, gpointer data)
{
    auto* internals = static_cast<DesktopScreen::Internals*>(data);
    if (internals->screen.beginPress({ x, y }) == DesktopScreen::PressOwner::Page) {
        // The page's own controllers get it, as if we were not there.
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
        return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    internals->needsDraw = true;
}

void dragMoved(GtkGestureDrag* gesture, double dx, double dy, gpointer data)
{
    auto* internals = static_cast<DesktopScreen::Internals*>(data);
    internals->screen.movePress(dragPoint(gesture, dx, dy));
    internals->needsDraw = true;
}

void dragEnded(GtkGestureDrag* gesture, double dx, double dy, gpointer data)
{
    auto* internals = static_cast<DesktopScreen::Internals*>(data);
    internals->screen.endPress(dragPoint(gesture, dx, dy));
    internals->needsDraw = true;
}

gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data)
{
    auto* internals = static_cast<DesktopScreen::Internals*>(data);
    Key key = Key::Other;
    if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter)
        key = Key::Return;
    else if (keyval == GDK_KEY_Escape)
        key = Key::Escape;
    else if (keyval == GDK_KEY_BackSpace)
        key = Key::Backspace;
    bool handled = internals->screen.keyDown(key);
    internals->needsDraw = true;
    return handled;
}

void textCommitted(GtkIMContext*, const char* text, gpointer data)
{
    auto* internals = static_cast<DesktopScreen::Internals*>(data);
    internals->screen.typeText(text);
    internals->needsDraw = true;
}

DesktopScreen::Internals* shownScreen = nullptr;

constexpr const char* nativeFrameKey = "platform-native-frame";

// Native children keep their size while they move: resizing a web page
// every frame of an animation makes its process lay it out again.
gboolean placeChild(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer)
{
    auto* frame = static_cast<Rect*>(g_object_get_data(G_OBJECT(child), nativeFrameKey));
    if (!frame)
        return FALSE;
    allocation->x = int(std::lround(frame->origin.x));
    allocation->y = int(std::lround(frame->origin.y));
    allocation->width = std::max(1, int(std::lround(frame->size.width)));
    allocation->height = std::max(1, int(std::lround(frame->size.height)));
    return TRUE;
}

gboolean closeRequested(GtkWindow*, gpointer data)
{
    static_cast<DesktopScreen::Internals*>(data)->closed = true;
    RunLoop::main().stop();
    return FALSE;
}

} // namespace

bool DesktopScreen::isAvailable()
{
    return gtk_init_check();
}

DesktopScreen::DesktopScreen(Window& window, const std::string& title)
    : ScreenBackend(window)
    , m_internals(std::make_unique<Internals>(*this))
{
    gtk_init();
    Rect frame = window.frame();
    m_internals->toplevel = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(m_internals->toplevel), title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(m_internals->toplevel), FALSE);
    m_internals->area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(m_internals->area), int(frame.width()));
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(m_internals->area), int(frame.height()));
    m_internals->overlay = gtk_overlay_new();
    gtk_widget_set_overflow(m_internals->overlay, GTK_OVERFLOW_HIDDEN);
    gtk_overlay_set_child(GTK_OVERLAY(m_internals->overlay), m_internals->area);
    g_signal_connect(m_internals->overlay, "get-child-position", G_CALLBACK(placeChild), nullptr);
    m_internals->aboveArea = gtk_drawing_area_new();
    gtk_widget_set_can_target(m_internals->aboveArea, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_internals->overlay), m_internals->aboveArea);
    gtk_window_set_child(GTK_WINDOW(m_internals->toplevel), m_internals->overlay);
    shownScreen = m_internals.get();

    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(m_internals->area), [](GtkDrawingArea*, cairo_t* cairo, int, int, gpointer data) {
        auto* internals = static_cast<Internals*>(data);
        GraphicsContext context(cairo);
        context.setFillColor(Color::black());
        context.fillRect(internals->screen.window().bounds());
        internals->screen.drawWindows(context, Clock::current().monotonicTime()); }, m_internals.get(), nullptr);
    // Transparent where nothing of ours lies over a page.
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(m_internals->aboveArea), [](GtkDrawingArea*, cairo_t* cairo, int, int, gpointer data) {
        auto* internals = static_cast<Internals*>(data);
        GraphicsContext context(cairo);
        internals->screen.drawWindowsOverPages(context, Clock::current().monotonicTime()); }, m_internals.get(), nullptr);

    // Each frame of the frame clock redraws when something changed or
    // while anything animates; otherwise the last frame stays.
    View::setDisplayNeedsUpdateCallback([internals = m_internals.get()] { internals->needsDraw = true; });
    m_internals->tick = gtk_widget_add_tick_callback(
        m_internals->area, [](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
        auto* internals = static_cast<Internals*>(data);
        // One more frame once the animations are over: the last one drawn
        // while they ran shows them not quite at their end.
        bool animates = internals->screen.windowsAnimate();
        bool justStopped = std::exchange(internals->animated, animates) && !animates;
        if (internals->needsDraw || animates || justStopped) {
            internals->needsDraw = false;
            gtk_widget_queue_draw(widget);
            gtk_widget_queue_draw(internals->aboveArea);
        }
        return G_SOURCE_CONTINUE; }, m_internals.get(), nullptr);

    // In the capture phase the overlay sees a press before the pages do.
    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag), GTK_PHASE_CAPTURE);
    g_signal_connect(drag, "drag-begin", G_CALLBACK(dragBegan), m_internals.get());
    g_signal_connect(drag, "drag-update", G_CALLBACK(dragMoved), m_internals.get());
    g_signal_connect(drag, "drag-end", G_CALLBACK(dragEnded), m_internals.get());
    gtk_widget_add_controller(m_internals->overlay, GTK_EVENT_CONTROLLER(drag));
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), m_internals.get());
    // The input method sees each key first; what it makes of the keys
    // arrives as UTF-8 text, and the keys it leaves (Return, Escape,
    // Backspace...) go on to "key-pressed". Ours is a drawing, not a text
    // widget, so there is no text around the caret to report to it.
    // FIXME: text being composed ("preedit-changed") is not drawn in the
    // field until it is committed, and the input method is not told where
    // the caret is (gtk_im_context_set_cursor_location), so a candidate
    // window opens at its default place; the search bar only appends and
    // deletes at the end, which this is enough for.
    m_internals->inputMethod = adoptGRef(gtk_im_multicontext_new());
    gtk_im_context_set_client_widget(m_internals->inputMethod.get(), m_internals->toplevel);
    g_signal_connect(m_internals->inputMethod.get(), "commit", G_CALLBACK(textCommitted), m_internals.get());
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), m_internals->inputMethod.get());
    gtk_widget_add_controller(m_internals->toplevel, keys);
    g_signal_connect(m_internals->toplevel, "close-request", G_CALLBACK(closeRequested), m_internals.get());
    gtk_window_present(GTK_WINDOW(m_internals->toplevel));
    gtk_im_context_focus_in(m_internals->inputMethod.get());
}

DesktopScreen::~DesktopScreen()
{
    View::setDisplayNeedsUpdateCallback(nullptr);
    if (shownScreen == m_internals.get())
        shownScreen = nullptr;
    if (m_internals->inputMethod) {
        g_signal_handlers_disconnect_by_data(m_internals->inputMethod.get(), m_internals.get());
        gtk_im_context_set_client_widget(m_internals->inputMethod.get(), nullptr);
    }
    if (!m_internals->closed)
        gtk_window_destroy(GTK_WINDOW(m_internals->toplevel));
}

void DesktopScreen::run(double seconds)
{
    if (m_internals->closed)
        return;
    if (seconds > 0)
        RunLoop::main().runUntil([this] { return m_internals->closed; }, seconds);
    else
        RunLoop::main().run();
}

bool DesktopScreen::addNativeChild(GtkWidget* child)
{
    if (!shownScreen || shownScreen->closed)
        return false;
    gtk_overlay_add_overlay(GTK_OVERLAY(shownScreen->overlay), child);
    gtk_overlay_set_clip_overlay(GTK_OVERLAY(shownScreen->overlay), child, TRUE);
    // What of ours lies over the pages stays over every one of them.
    gtk_widget_insert_before(shownScreen->aboveArea, shownScreen->overlay, nullptr);
    return true;
}

void DesktopScreen::placeNativeChild(GtkWidget* child, Rect frameInWindow)
{
    auto* frame = static_cast<Rect*>(g_object_get_data(G_OBJECT(child), nativeFrameKey));
    if (frame && *frame == frameInWindow)
        return;
    g_object_set_data_full(G_OBJECT(child), nativeFrameKey, callbackData(frameInWindow), destroyCallbackData<Rect>);
    if (GtkWidget* parent = gtk_widget_get_parent(child))
        gtk_widget_queue_allocate(parent);
}

void DesktopScreen::removeNativeChild(GtkWidget* child)
{
    GtkWidget* parent = gtk_widget_get_parent(child);
    if (parent && GTK_IS_OVERLAY(parent))
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), child);
}

DesktopScreen::PressOwner DesktopScreen::beginPress(Point point)
{
    if (dynamic_cast<WebView*>(viewForTouchAt(point))) {
        m_internals->pressOnViews = false;
        return PressOwner::Page;
    }
    m_internals->pressOnViews = true;
    touchDown(point);
    return PressOwner::Views;
}

void DesktopScreen::movePress(Point point)
{
    if (m_internals->pressOnViews)
        touchMove(point);
}

void DesktopScreen::endPress(Point point)
{
    if (std::exchange(m_internals->pressOnViews, false))
        touchUp(point);
}

RefPtr<Image> DesktopScreen::windowPicture()
{
    GtkWidget* content = m_internals->overlay;
    int width = gtk_widget_get_width(content);
    int height = gtk_widget_get_height(content);
    if (m_internals->closed || width <= 0 || height <= 0)
        return nullptr;
    auto paintable = adoptGRef(gtk_widget_paintable_new(content));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable.get()), GDK_SNAPSHOT(snapshot), width, height);
    GRefPtr<GskRenderNode> node = adoptGRef(gtk_snapshot_free_to_node(snapshot));
    Ref<Image> image = Image::create(width, height);
    if (node) {
        auto cairo = adoptGRef(cairo_create(image->surface()));
        gsk_render_node_draw(node.get(), cairo.get());
        cairo_surface_flush(image->surface());
    }
    return image;
}

Ref<Image> DesktopScreen::pictureOfScreen()
{
    if (auto picture = windowPicture())
        return picture.releaseNonNull();
    return snapshot();
}

bool DesktopScreen::isClosed() const
{
    return m_internals->closed;
}

} // namespace platform
