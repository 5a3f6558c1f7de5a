/*
 * Draws the navigation bar for its top item and keeps it current as items change. Each
 * NavigationItem setter calls changed(), which reaches the bar through the item's weak
 * back-pointer, and only when that item is the top one. setItems, setBarStyle and setTintColor
 * also end in topItemChanged. That method rebuilds the left button's view from scratch and asks
 * for a redraw, so drawRect reads the title and colours afresh each time.
 */
#include "platform/ui/controls/NavigationBar.h"

#include "platform/graphics/GraphicsContext.h"

namespace platform {

namespace {
constexpr double margin = 5;

Font titleFont()
{
    return Font::boldSystemFontOfSize(20);
}
} // namespace

void NavigationItem::setTitle(std::string title)
{
    m_title = std::move(title);
    changed();
}

void NavigationItem::setLeftBarButtonItem(RefPtr<BarButtonItem> item)
{
    m_leftBarButtonItem = std::move(item);
    changed();
}

void NavigationItem::changed()
{
    // Items lower in the stack show nothing, so their edits leave the bar alone.
    if (auto* bar = m_bar.get(); bar && bar->topItem() == this)
        bar->topItemChanged();
}

const PropertyTable& NavigationBar::settableProperties() const
{
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<NavigationBar>("barStyle", EnumerationProperty<BarStyle> { { { "default", BarStyle::Default }, { "black", BarStyle::Black } } }, &NavigationBar::setBarStyle),
            settableProperty<NavigationBar>("tintColor", ColorProperty {}, [](NavigationBar& bar, Color color) { bar.setTintColor(color); }),
        } };
    return table;
}

NavigationBar::NavigationBar(Rect frame)
    : View(frame)
{
}

void NavigationBar::setItems(std::vector<Ref<NavigationItem>> items)
{
    // Old items lose their back-pointer first, so one dropped from the list no longer reaches this
    // bar; an item kept in the new list gets it back below.
    for (auto& item : m_items)
        item->m_bar = nullptr;
    m_items = std::move(items);
    for (auto& item : m_items)
        item->m_bar = *this;
    topItemChanged();
}

void NavigationBar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    topItemChanged();
}

void NavigationBar::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    topItemChanged();
}

Rect NavigationBar::leftButtonFrame() const
{
    auto* item = topItem();
    if (!item || !item->leftBarButtonItem())
        return {};
    // For example, a button 60 points wide on a 44-point bar gets x 5, width 60 and height 44.
    return { margin, 0, item->leftBarButtonItem()->width(), bounds().height() };
}

void NavigationBar::topItemChanged()
{
    // The old button view is thrown away rather than updated, since the item, its button or the
    // colours may all have changed.
    if (m_leftButtonView)
        m_leftButtonView->removeFromSuperview();
    m_leftButtonView = nullptr;
    if (auto* item = topItem(); item && item->leftBarButtonItem()) {
        m_leftButtonView = BarButtonItemView::create(*item->leftBarButtonItem(), leftButtonFrame(), barColor(m_barStyle, m_tintColor));
        // Under the views the program added.
        insertSubview(*m_leftButtonView, 0);
    }
    setNeedsDisplay();
}

void NavigationBar::layoutSubviewsForBoundsChange(Size oldSize)
{
    View::layoutSubviewsForBoundsChange(oldSize);
    if (m_leftButtonView)
        m_leftButtonView->setFrame(leftButtonFrame());
}

void NavigationBar::drawRect(GraphicsContext& context, Rect)
{
    drawBarBackground(context, bounds(), barColor(m_barStyle, m_tintColor));
    auto* item = topItem();
    if (!item || item->title().empty())
        return;
    // Centred in the bar, kept clear of the left button.
    Font font = titleFont();
    // The same room is kept free at both ends so the title stays exactly centred. For example,
    // with a 320-point bar and a button ending at 65, reserved is 70 and available is 180. With no
    // button the frame is empty, reserved is 5 and available is 310.
    double reserved = leftButtonFrame().maxX() + margin;
    double available = std::max(0.0, bounds().width() - 2 * reserved);
    Size size = sizeWithFont(item->title(), font, { available, font.lineHeight() }, LineBreak::TruncateTail);
    Rect textRect(std::round((bounds().width() - size.width) / 2), std::round((bounds().height() - size.height) / 2), size.width, size.height);
    // A translucent black copy drawn one point higher, and before the white one, gives the title a
    // dark edge along its top.
    context.setFillColor(Color::white(0, 0.45));
    drawText(context, item->title(), font, { textRect.origin.x, textRect.origin.y - 1, size.width, size.height }, LineBreak::TruncateTail);
    context.setFillColor(Color::whiteColor());
    drawText(context, item->title(), font, textRect, LineBreak::TruncateTail);
}

} // namespace platform
