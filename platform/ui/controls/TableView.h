// A list of rows in sections, scrolled by the scroll view it is. A data
// source says how many sections and rows there are and makes the cell of
// each row; the table view asks only for the rows that come into view and
// keeps the cells that leave it for reuse by identifier. A tap on a row
// highlights it and tells the delegate that it was selected.
#pragma once

#include "platform/base/WeakPtr.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ScrollView.h"

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TableView;

struct IndexPath {
    size_t section { 0 };
    size_t row { 0 };
    auto operator<=>(const IndexPath&) const = default;
};

enum class TableViewCellStyle {
    Default = 0,
};

// A row's view: a text label on white, with a separator line along its
// bottom; blue while highlighted or selected, the text then white.
class TableViewCell : public View {
public:
    static constexpr double labelInset = 10;

    static Ref<TableViewCell> create(TableViewCellStyle style, std::string reuseIdentifier) { return adoptRef(*new TableViewCell(style, std::move(reuseIdentifier))); }
    const char* className() const override { return "TableViewCell"; }

    Label& textLabel() const { return *m_textLabel; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool);
    bool isSelected() const { return m_selected; }
    void setSelected(bool);

    void drawRect(GraphicsContext&, Rect) override;
    void touchesBegan(const TouchSet&, Event&) override;
    void touchesMoved(const TouchSet&, Event&) override;
    void touchesEnded(const TouchSet&, Event&) override;
    void touchesCancelled(const TouchSet&, Event&) override;

protected:
    TableViewCell(TableViewCellStyle, std::string reuseIdentifier);
    void layoutSubviewsForBoundsChange(Size oldSize) override;

private:
    void updateLabelColor();

    Ref<Label> m_textLabel;
    std::string m_reuseIdentifier;
    bool m_highlighted { false };
    bool m_selected { false };
};

class TableViewDataSource : public virtual CanMakeWeakPtr {
public:
    virtual ~TableViewDataSource() = default;
    virtual size_t numberOfSectionsInTableView(TableView&) { return 1; }
    virtual size_t numberOfRowsInSection(TableView&, size_t section) = 0;
    virtual Ref<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) = 0;
};

// Also the scroll view's delegate. Every message is optional.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) { }
};

class TableView : public ScrollView {
public:
    static constexpr double defaultRowHeight = 44;

    static Ref<TableView> create(Rect frame = {}) { return adoptRef(*new TableView(frame)); }
    const char* className() const override { return "TableView"; }
    // A scroll view's, and rowHeight.
    const PropertyTable& settableProperties() const override;

    TableViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(TableViewDataSource*);
    TableViewDelegate* delegate() const { return m_tableDelegate.get(); }
    void setDelegate(TableViewDelegate*);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double);

    // Asks the data source again for everything: the counts and the cells
    // in view. The cells shown so far go to the reuse queue first, and the
    // selection is dropped.
    void reloadData();
    // A cell that left the view (or went by reloadData) with the
    // identifier, taken off the queue; null when there is none.
    RefPtr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string&);

    size_t numberOfSections() const { return m_rowCounts.size(); }
    size_t numberOfRowsInSection(size_t section) const { return section < m_rowCounts.size() ? m_rowCounts[section] : 0; }
    // In the content's coordinates; empty for a row that does not exist.
    Rect rectForRowAtIndexPath(IndexPath) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point) const;
    // The cell shown for the row, or null when the row is not in view.
    TableViewCell* cellForRowAtIndexPath(IndexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell&) const;
    // The rows in view, top to bottom.
    std::vector<IndexPath> indexPathsForVisibleRows() const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selectedRow; }
    void selectRowAtIndexPath(std::optional<IndexPath>);
    void deselectRowAtIndexPath(IndexPath);

    void drawRect(GraphicsContext&, Rect) override;

protected:
    explicit TableView(Rect frame);
    void contentOffsetDidChange() override;
    void layoutSubviewsForBoundsChange(Size oldSize) override;

private:
    friend class TableViewCell;
    void cellWasTapped(TableViewCell&);
    void layoutVisibleCells();
    void enqueue(Ref<TableViewCell>&&);
    size_t totalRows() const;
    // The row's place counting every row of the sections before it.
    size_t flatIndex(IndexPath) const;
    std::optional<IndexPath> indexPathForFlatIndex(size_t) const;

    WeakPtr<TableViewDataSource> m_dataSource;
    WeakPtr<TableViewDelegate> m_tableDelegate;
    double m_rowHeight { defaultRowHeight };
    std::vector<size_t> m_rowCounts;
    std::map<IndexPath, Ref<TableViewCell>> m_visibleCells;
    std::map<std::string, std::vector<Ref<TableViewCell>>> m_reusableCells;
    std::optional<IndexPath> m_selectedRow;
    bool m_loaded { false };
};

} // namespace platform
