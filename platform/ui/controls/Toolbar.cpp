/*
 * Lays out a toolbar's bar button items in one row and draws its background. Each setter rebuilds
 * every item view from the current items, style and tint. A bounds change only moves the existing
 * views to their new frames. frameOfItem computes each frame from scratch: a margin at both ends,
 * fixed items at their own widths, and flexible spaces sharing what is left.
 */
#include "platform/ui/controls/Toolbar.h"

#include "platform/graphics/GraphicsContext.h"

namespace platform {

namespace {
// Space before the first item and after the last.
constexpr double margin = 6;
} // namespace

const PropertyTable& Toolbar::settableProperties() const
{
    // Built once and shared by every toolbar; it chains to the view's table. tintColor needs a
    // lambda because the property yields a Color while the setter takes an optional one.
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<Toolbar>("barStyle", EnumerationProperty<BarStyle> { { { "default", BarStyle::Default }, { "black", BarStyle::Black } } }, &Toolbar::setBarStyle),
            settableProperty<Toolbar>("tintColor", ColorProperty {}, [](Toolbar& toolbar, Color color) { toolbar.setTintColor(color); }),
        } };
    return table;
}

Toolbar::Toolbar(Rect frame)
    : View(frame)
{
}

void Toolbar::setItems(std::vector<Ref<BarButtonItem>> items)
{
    m_items = std::move(items);
    rebuildItemViews();
}

void Toolbar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    rebuildItemViews();
}

void Toolbar::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    rebuildItemViews();
}

// Every call sums all items, so laying out n items costs n squared steps.
Rect Toolbar::frameOfItem(size_t index) const
{
    double fixed = 0;
    size_t flexible = 0;
    for (auto& item : m_items) {
        fixed += item->width();
        flexible += item->isFlexibleSpace() ? 1 : 0;
    }
    // The spare width is clamped at zero, so an overfull bar gives flexible spaces no width.
    // Example: width 320, items button 50, flexible space of width 0, button 60. Fixed is 110 and
    // spare is 320 − 12 − 110 = 198; the last button starts at x 6 + 50 + 198 = 254 and ends at
    // 314.
    double spare = std::max(0.0, bounds().width() - 2 * margin - fixed);
    double flexibleWidth = flexible ? spare / double(flexible) : 0;
    double x = margin;
    for (size_t i = 0; i < index && i < m_items.size(); ++i)
        x += m_items[i]->isFlexibleSpace() ? flexibleWidth : m_items[i]->width();
    double width = index < m_items.size() ? (m_items[index]->isFlexibleSpace() ? flexibleWidth : m_items[index]->width()) : 0;
    // Only x is rounded. An index past the end gives a zero-width frame after the last item.
    return { std::round(x), 0, width, bounds().height() };
}

// The old views are detached first, so no stale view stays on screen.
void Toolbar::rebuildItemViews()
{
    for (auto& view : m_itemViews)
        view->removeFromSuperview();
    m_itemViews.clear();
    Color tint = barColor(m_barStyle, m_tintColor);
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto view = BarButtonItemView::create(m_items[i], frameOfItem(i), tint);
        addSubview(view);
        m_itemViews.push_back(view);
    }
    setNeedsDisplay();
}

void Toolbar::layoutSubviewsForBoundsChange(Size oldSize)
{
    View::layoutSubviewsForBoundsChange(oldSize);
    for (size_t i = 0; i < m_itemViews.size(); ++i)
        m_itemViews[i]->setFrame(frameOfItem(i));
}

void Toolbar::drawRect(GraphicsContext& context, Rect)
{
    drawBarBackground(context, bounds(), barColor(m_barStyle, m_tintColor));
}

} // namespace platform
