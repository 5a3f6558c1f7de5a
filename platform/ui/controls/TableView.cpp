/*
 * Shows rows from a data source in a scrolling view and creates cells only for rows in the visible
 * band. reloadData asks the data source for row counts per section. Index paths are mapped to a
 * single flat row index, so row rectangles are plain multiples of the row height. Each scroll or
 * resize runs layoutVisibleCells, which sends cells that left the band to a reuse queue keyed by
 * identifier before asking for new ones. The selected row is kept as an index path and applied to
 * whichever cell shows it. A cell reports a tap to the table that is its direct superview.
 */
#include "platform/ui/controls/TableView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
Color separatorColor()
{
    return Color::white(0.878, 1);
}

Color selectionColor()
{
    return Color::fromRGBA(0.016, 0.447, 0.925, 1);
}
} // namespace

TableViewCell::TableViewCell(TableViewCellStyle, std::string reuseIdentifier)
    : View({ 0, 0, 320, TableView::defaultRowHeight })
    , m_textLabel(Label::create())
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::whiteColor());
    m_textLabel->setFont(Font::boldSystemFontOfSize(20));
    m_textLabel->setUserInteractionEnabled(false);
    addSubview(m_textLabel);
    // Lays the label out once for the default 320-point frame, since no bounds change has happened
    // yet.
    layoutSubviewsForBoundsChange(bounds().size);
}

void TableViewCell::layoutSubviewsForBoundsChange(Size oldSize)
{
    View::layoutSubviewsForBoundsChange(oldSize);
    // The label leaves the bottom point free for the separator drawn in drawRect.
    m_textLabel->setFrame({ labelInset, 0, std::max(0.0, bounds().width() - 2 * labelInset), std::max(0.0, bounds().height() - 1) });
}

void TableViewCell::setHighlighted(bool highlighted)
{
    // Unchanged states return early and avoid needless redraws; the same holds for setSelected.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    updateLabelColor();
}

void TableViewCell::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateLabelColor();
}

void TableViewCell::updateLabelColor()
{
    m_textLabel->setTextColor(m_highlighted || m_selected ? Color::whiteColor() : Color::black());
    setNeedsDisplay();
}

void TableViewCell::drawRect(GraphicsContext& context, Rect)
{
    if (m_highlighted || m_selected) {
        Color top = Color::fromRGBA(0.020, 0.549, 0.961, 1);
        // A vertical gradient from a lighter blue at the top to the selection colour at the
        // bottom, under the white label text.
        context.drawLinearGradient({ top, selectionColor() }, { 0, 1 }, { 0, 0 }, { 0, bounds().height() }, GradientExtension::None);
    }
    context.setFillColor(separatorColor());
    context.fillRect({ 0, bounds().height() - 1, bounds().width(), 1 });
}

void TableViewCell::touchesBegan(const TouchSet&, Event&)
{
    setHighlighted(true);
}

void TableViewCell::touchesMoved(const TouchSet& touches, Event&)
{
    // The highlight follows the finger in and out of the cell while it moves.
    setHighlighted(bounds().contains(touches.front()->locationInView(this)));
}

void TableViewCell::touchesEnded(const TouchSet& touches, Event&)
{
    Ref<TableViewCell> protectedThis { *this };
    bool inside = bounds().contains(touches.front()->locationInView(this));
    setHighlighted(false);
    // A release outside the cell only drops the highlight; it is not a tap.
    if (!inside)
        return;
    // Only a cell whose direct superview is a table reports the tap.
    if (auto* table = dynamic_cast<TableView*>(superview()))
        table->cellWasTapped(*this);
}

void TableViewCell::touchesCancelled(const TouchSet&, Event&)
{
    setHighlighted(false);
}

const PropertyTable& TableView::settableProperties() const
{
    static const PropertyTable table { &this->ScrollView::settableProperties(),
        {
            settableProperty<TableView>("rowHeight", NumberProperty {}, &TableView::setRowHeight),
        } };
    return table;
}

TableView::TableView(Rect frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(true);
}

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    m_tableDelegate = delegate;
    // The same object also serves as the scroll view's delegate.
    ScrollView::setDelegate(delegate);
}

void TableView::setRowHeight(double height)
{
    // Clamped to at least 1, so the divisions by the row height in layout and hit testing never
    // divide by zero. Every row rectangle depends on it, so a loaded table reloads.
    m_rowHeight = std::max(1.0, height);
    if (m_loaded)
        reloadData();
}

void TableView::reloadData()
{
    m_loaded = true;
    m_selectedRow.reset();
    // Every visible cell goes back to the queue, so the data source's cells are all asked for
    // again.
    auto visible = std::exchange(m_visibleCells, {});
    for (auto& [indexPath, cell] : visible)
        enqueue(std::move(cell));
    m_rowCounts.clear();
    if (auto* dataSource = m_dataSource.get()) {
        Ref<TableView> protectedThis { *this };
        size_t sections = dataSource->numberOfSectionsInTableView(*this);
        for (size_t section = 0; section < sections; ++section)
            m_rowCounts.push_back(dataSource->numberOfRowsInSection(*this, section));
    }
    // The content is as tall as all rows together: 10 rows of 44 give 440.
    setContentSize({ bounds().width(), double(totalRows()) * m_rowHeight });
    // The offset may now lie past the end of shorter content.
    Point offset = contentOffset();
    // With 440 of content in a 300-point view the largest offset is 140, so an offset of 500 is
    // pulled back to 140.
    double maximumY = std::max(0.0, contentSize().height - bounds().height());
    if (offset.y > maximumY)
        setContentOffset({ offset.x, maximumY });
    layoutVisibleCells();
    setNeedsDisplay();
}

RefPtr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto found = m_reusableCells.find(identifier);
    if (found == m_reusableCells.end() || found->second.empty())
        return nullptr;
    // Hands out the most recently queued cell for that identifier, or null when there is none.
    Ref<TableViewCell> cell = std::move(found->second.back());
    found->second.pop_back();
    return cell.ptr();
}

void TableView::enqueue(Ref<TableViewCell>&& cell)
{
    // A queued cell leaves the view and loses its highlight and selection, so reuse starts from a
    // plain state.
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    cell->setSelected(false);
    // Cells with an empty identifier are not kept for reuse.
    if (!cell->reuseIdentifier().empty())
        m_reusableCells[cell->reuseIdentifier()].push_back(std::move(cell));
}

size_t TableView::totalRows() const
{
    size_t total = 0;
    for (size_t count : m_rowCounts)
        total += count;
    return total;
}

size_t TableView::flatIndex(IndexPath indexPath) const
{
    size_t index = 0;
    // Adds the row counts of the preceding sections: with counts {3, 5, 2}, section 2 row 1 gives
    // 3 + 5 + 1 = 9.
    for (size_t section = 0; section < indexPath.section && section < m_rowCounts.size(); ++section)
        index += m_rowCounts[section];
    return index + indexPath.row;
}

std::optional<IndexPath> TableView::indexPathForFlatIndex(size_t index) const
{
    // The inverse of flatIndex: 9 passes section 0 (9 - 3 = 6) and section 1 (6 - 5 = 1) and lands
    // on section 2 row 1. An index past the last row gives no path.
    for (size_t section = 0; section < m_rowCounts.size(); ++section) {
        if (index < m_rowCounts[section])
            return IndexPath { section, index };
        index -= m_rowCounts[section];
    }
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(IndexPath indexPath) const
{
    if (indexPath.section >= m_rowCounts.size() || indexPath.row >= m_rowCounts[indexPath.section])
        return {};
    // Row 9 with 44-point rows starts at y 396 and spans the full width.
    return { 0, double(flatIndex(indexPath)) * m_rowHeight, bounds().width(), m_rowHeight };
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    if (point.y < 0 || point.x < 0 || point.x >= bounds().width())
        return std::nullopt;
    // The point is in content coordinates; y is divided by the row height and truncated, so y 400
    // with 44-point rows is row 9.
    return indexPathForFlatIndex(size_t(point.y / m_rowHeight));
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath indexPath) const
{
    auto found = m_visibleCells.find(indexPath);
    return found == m_visibleCells.end() ? nullptr : found->second.ptr();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    for (auto& [indexPath, shown] : m_visibleCells) {
        if (shown.ptr() == &cell)
            return indexPath;
    }
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> rows;
    for (auto& [indexPath, cell] : m_visibleCells)
        rows.push_back(indexPath);
    return rows;
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath)
{
    if (m_selectedRow) {
        // Only visible cells change now; a cell shown later gets its state in layoutVisibleCells.
        if (auto* cell = cellForRowAtIndexPath(*m_selectedRow))
            cell->setSelected(false);
    }
    m_selectedRow = indexPath;
    if (m_selectedRow) {
        if (auto* cell = cellForRowAtIndexPath(*m_selectedRow))
            cell->setSelected(true);
    }
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath)
{
    // Does nothing unless that row is the selected one.
    if (m_selectedRow == indexPath)
        selectRowAtIndexPath(std::nullopt);
}

void TableView::cellWasTapped(TableViewCell& cell)
{
    auto indexPath = indexPathForCell(cell);
    if (!indexPath)
        return;
    Ref<TableView> protectedThis { *this };
    // Selection happens before the delegate is told, so the delegate sees it and may deselect.
    selectRowAtIndexPath(*indexPath);
    if (auto* delegate = m_tableDelegate.get())
        delegate->didSelectRowAtIndexPath(*this, *indexPath);
}

void TableView::layoutVisibleCells()
{
    if (!m_loaded)
        return;
    size_t rows = totalRows();
    // Bounds move with scrolling, so they give the visible band. At 100 to 400 with 44-point rows,
    // first is 2 and last is ceil(9.09) = 10, so rows 2 to 9 show; last is capped at the row
    // count.
    double top = std::max(0.0, bounds().minY());
    double bottom = bounds().maxY();
    size_t first = size_t(top / m_rowHeight);
    size_t last = bottom > 0 ? size_t(std::ceil(bottom / m_rowHeight)) : 0;
    last = std::min(last, rows);

    // The cells that left the view go to the queue before new ones are
    // asked for, so that those can reuse them.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        size_t index = flatIndex(it->first);
        if (index < first || index >= last) {
            Ref<TableViewCell> cell = std::move(it->second);
            it = m_visibleCells.erase(it);
            enqueue(std::move(cell));
        } else
            ++it;
    }

    auto* dataSource = m_dataSource.get();
    // With no data source the old cells are still queued, but no new ones are requested.
    if (!dataSource)
        return;
    Ref<TableView> protectedThis { *this };
    for (size_t index = first; index < last; ++index) {
        auto indexPath = indexPathForFlatIndex(index);
        // Rows already on screen keep their cell; only the newly visible ones are asked for.
        if (!indexPath || m_visibleCells.contains(*indexPath))
            continue;
        Ref<TableViewCell> cell = dataSource->cellForRowAtIndexPath(*this, *indexPath);
        cell->setFrame(rectForRowAtIndexPath(*indexPath));
        // A cell reused from the queue takes the table's selection for its row.
        cell->setSelected(m_selectedRow == indexPath);
        addSubview(cell);
        m_visibleCells.emplace(*indexPath, std::move(cell));
    }
}

void TableView::contentOffsetDidChange()
{
    // Scrolling shifts the bounds, so the visible band is worked out again.
    layoutVisibleCells();
}

void TableView::layoutSubviewsForBoundsChange(Size oldSize)
{
    ScrollView::layoutSubviewsForBoundsChange(oldSize);
    // A width change reaches the content size and every visible cell's frame before the band is
    // recomputed.
    setContentSize({ bounds().width(), double(totalRows()) * m_rowHeight });
    for (auto& [indexPath, cell] : m_visibleCells)
        cell->setFrame(rectForRowAtIndexPath(indexPath));
    layoutVisibleCells();
}

void TableView::drawRect(GraphicsContext& context, Rect)
{
    // Below the last row the separators go on, as if empty rows followed.
    Rect visible = bounds();
    // Drawing starts at the end of the rows or at the row boundary at or above the view's top,
    // whichever is lower. With 3 rows of 44 in a 300-point view, y is 132 and lines are drawn at
    // 175, 219 and 263; the last real row draws its own separator.
    double y = std::max(double(totalRows()) * m_rowHeight, std::floor(visible.minY() / m_rowHeight) * m_rowHeight);
    context.setFillColor(separatorColor());
    for (y += m_rowHeight; y - 1 < visible.maxY(); y += m_rowHeight)
        context.fillRect({ 0, y - 1, visible.width(), 1 });
}

} // namespace platform
