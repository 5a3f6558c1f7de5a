#include "platform/screens/desktop/DesktopScreen.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/system/GLibOwnership.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/ViewRenderer.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>

namespace platform {

struct DesktopScreen::Internals {
    DesktopScreen& screen;
    GtkWidget* toplevel { nullptr };
    GtkWidget* area { nullptr };
    // Holds the drawing area and, above it, the native children.
    GtkWidget* overlay { nullptr };
    guint tick { 0 };
    bool closed { false };
    // A change asked for a redraw since the last frame.
    bool needsDraw { true };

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

void dragBegan(GtkGestureDrag*, double x, double y, gpointer data)
{
    auto* internals = static_cast<DesktopScreen::Internals*>(data);
    internals->screen.touchDown({ x, y });
    internals->needsDraw = true;
}

void dragMoved(GtkGestureDrag* gesture, double dx, double dy, gpointer data)
{
    auto* internals = static_cast<DesktopScreen::Internals*>(data);
    internals->screen.touchMove(dragPoint(gesture, dx, dy));
    internals->needsDraw = true;
}

void dragEnded(GtkGestureDrag* gesture, double dx, double dy, gpointer data)
{
    auto* internals = static_cast<DesktopScreen::Internals*>(data);
    internals->screen.touchUp(dragPoint(gesture, dx, dy));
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
    bool handled = internals->screen.keyDown(key);
    internals->needsDraw = true;
    return handled;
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
    gtk_window_set_child(GTK_WINDOW(m_internals->toplevel), m_internals->overlay);
    shownScreen = m_internals.get();

    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(m_internals->area), [](GtkDrawingArea*, cairo_t* cairo, int, int, gpointer data) {
        auto* internals = static_cast<Internals*>(data);
        GraphicsContext context(cairo);
        context.setFillColor(Color::black());
        context.fillRect(internals->screen.window().bounds());
        internals->screen.drawWindows(context, Clock::current().monotonicTime()); }, m_internals.get(), nullptr);

    // Each frame of the frame clock redraws when something changed or
    // while anything animates; otherwise the last frame stays.
    View::setDisplayNeedsUpdateCallback([internals = m_internals.get()] { internals->needsDraw = true; });
    m_internals->tick = gtk_widget_add_tick_callback(
        m_internals->area, [](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
        auto* internals = static_cast<Internals*>(data);
        if (internals->needsDraw || internals->screen.windowsAnimate()) {
            internals->needsDraw = false;
            gtk_widget_queue_draw(widget);
        }
        return G_SOURCE_CONTINUE; }, m_internals.get(), nullptr);

    GtkGesture* drag = gtk_gesture_drag_new();
    g_signal_connect(drag, "drag-begin", G_CALLBACK(dragBegan), m_internals.get());
    g_signal_connect(drag, "drag-update", G_CALLBACK(dragMoved), m_internals.get());
    g_signal_connect(drag, "drag-end", G_CALLBACK(dragEnded), m_internals.get());
    gtk_widget_add_controller(m_internals->area, GTK_EVENT_CONTROLLER(drag));
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), m_internals.get());
    gtk_widget_add_controller(m_internals->toplevel, keys);
    g_signal_connect(m_internals->toplevel, "close-request", G_CALLBACK(closeRequested), m_internals.get());
    gtk_window_present(GTK_WINDOW(m_internals->toplevel));
}

DesktopScreen::~DesktopScreen()
{
    View::setDisplayNeedsUpdateCallback(nullptr);
    if (shownScreen == m_internals.get())
        shownScreen = nullptr;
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

// FIXME: views of ours that lie over a native child are drawn under it;
// they need a second, non-targetable drawing area above the children, and
// a capture-phase press gesture that keeps presses on our views from the
// pages.
bool DesktopScreen::addNativeChild(GtkWidget* child)
{
    if (!shownScreen || shownScreen->closed)
        return false;
    gtk_overlay_add_overlay(GTK_OVERLAY(shownScreen->overlay), child);
    gtk_overlay_set_clip_overlay(GTK_OVERLAY(shownScreen->overlay), child, TRUE);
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

bool DesktopScreen::isClosed() const
{
    return m_internals->closed;
}

} // namespace platform
