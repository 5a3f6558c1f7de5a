#include "platform/ui/controls/TableView.h"

#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"
#include "platform/ui/Window.h"
#include "tests/support/Pixels.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;
using platform::test::pixelAt;

namespace {

// Rows named by section and row ("1.3"), in as many sections as it has
// counts; it counts the cells it had to make.
class Suggestions : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<size_t> rowCounts { 20 };
    int cellsMade { 0 };
    std::vector<IndexPath> selected;
    std::vector<std::string> selectedTexts;

    size_t numberOfSectionsInTableView(TableView&) override { return rowCounts.size(); }
    size_t numberOfRowsInSection(TableView&, size_t section) override { return rowCounts[section]; }
    Ref<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) override
    {
        RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier("suggestion");
        if (!cell) {
            ++cellsMade;
            cell = TableViewCell::create(TableViewCellStyle::Default, "suggestion");
            cell->textLabel().setFont(*Font::fontWithName("Helvetica", 15));
        }
        cell->textLabel().setText(std::to_string(indexPath.section) + "." + std::to_string(indexPath.row));
        return *cell;
    }
    void didSelectRowAtIndexPath(TableView& table, IndexPath indexPath) override
    {
        selected.push_back(indexPath);
        selectedTexts.push_back(table.cellForRowAtIndexPath(indexPath)->textLabel().text());
    }
};

void saveForLooking(const Image& image, const char* name)
{
    if (const char* folder = std::getenv("ZAPRI_TEST_PICTURES"))
        writeFileAtomically(std::string(folder) + "/" + name + ".png", *image.pngRepresentation());
}

std::vector<std::string> visibleTexts(const TableView& table)
{
    std::vector<std::string> texts;
    for (auto indexPath : table.indexPathsForVisibleRows())
        texts.push_back(table.cellForRowAtIndexPath(indexPath)->textLabel().text());
    return texts;
}

// A 320 x 200 table (four and a half rows of 44) under a 44-point margin
// of a 320 x 480 window, on a clock that moves only when told.
class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setCurrent(&m_clock);
        m_window->addSubview(m_table);
        m_window->makeKeyAndVisible();
        m_table->setDataSource(&m_rows);
        m_table->setDelegate(&m_rows);
    }
    void TearDown() override
    {
        m_window->removeFromScreen();
        Clock::setCurrent(nullptr);
    }

    // Down, a pause long enough for the scroll view to hand the touch on,
    // and up.
    void tapRow(double y)
    {
        m_screen.touchDown({ 100, y });
        m_clock.advance(ScrollView::contentTouchDelay + 0.05);
        m_screen.touchUp({ 100, y });
    }

    ManualClock m_clock;
    Ref<Window> m_window { Window::create({ 0, 0, 320, 480 }) };
    Ref<TableView> m_table { TableView::create({ 0, 44, 320, 200 }) };
    HeadlessScreen m_screen { m_window };
    Suggestions m_rows;
};

TEST_F(TableViewTest, AsksForTheRowsInViewOnly)
{
    EXPECT_TRUE(m_table->indexPathsForVisibleRows().empty()); // nothing before reloadData
    m_rows.rowCounts = { 3, 0, 4 };
    m_table->reloadData();
    EXPECT_EQ(m_table->rowHeight(), 44);
    EXPECT_EQ(m_table->numberOfSections(), 3u);
    EXPECT_EQ(m_table->contentSize(), (Size { 320, 7 * 44 }));
    // 200 points show rows 0 to 4 (the fifth in part), across the sections.
    EXPECT_EQ(visibleTexts(m_table), (std::vector<std::string> { "0.0", "0.1", "0.2", "2.0", "2.1" }));
    EXPECT_EQ(m_rows.cellsMade, 5);

    struct Row {
        IndexPath indexPath;
        Rect rect;
    };
    const Row rows[] = {
        { { 0, 0 }, { 0, 0, 320, 44 } },
        { { 2, 0 }, { 0, 132, 320, 44 } },
        { { 2, 3 }, { 0, 264, 320, 44 } },
        { { 1, 0 }, {} }, // an empty section
        { { 2, 4 }, {} }, // past the end
    };
    for (const auto& row : rows) {
        EXPECT_EQ(m_table->rectForRowAtIndexPath(row.indexPath), row.rect);
        if (!row.rect.isEmpty())
            EXPECT_EQ(m_table->indexPathForRowAtPoint({ 10, row.rect.midY() }), row.indexPath);
    }
    EXPECT_EQ(m_table->indexPathForRowAtPoint({ 10, 400 }), std::nullopt);
}

TEST_F(TableViewTest, ScrollingReusesTheCellsThatLeave)
{
    m_table->reloadData();
    int made = m_rows.cellsMade;
    EXPECT_EQ(made, 5);
    // A finger pulls the content up by 300 points.
    m_screen.touchDown({ 100, 230 });
    for (int step = 1; step <= 30; ++step) {
        m_clock.advance(0.02);
        m_screen.touchMove({ 100, 230 - step * 10.0 });
    }
    m_clock.advance(0.5); // still: no glide
    m_screen.touchUp({ 100, -70 });
    m_clock.advance(2);
    double offset = m_table->contentOffset().y;
    EXPECT_GT(offset, 250);
    auto visible = m_table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front().row, size_t(offset / 44));
    for (auto indexPath : visible)
        EXPECT_EQ(m_table->cellForRowAtIndexPath(indexPath)->frame(), m_table->rectForRowAtIndexPath(indexPath));
    // The rows that came into view took the cells of the rows that left.
    EXPECT_LE(m_rows.cellsMade, made + 1);
    EXPECT_EQ(m_table->cellForRowAtIndexPath({ 0, 0 }), nullptr);

    // Scrolled by program to the end, the last row shows.
    m_table->setContentOffset({ 0, 20 * 44 - 200 });
    EXPECT_EQ(visibleTexts(m_table).back(), "0.19");
}

TEST_F(TableViewTest, ReloadDataAsksAgainAndKeepsTheOffsetWithinTheContent)
{
    m_table->reloadData();
    m_table->setContentOffset({ 0, 400 });
    m_rows.rowCounts = { 2 };
    int made = m_rows.cellsMade;
    m_table->reloadData();
    EXPECT_EQ(m_table->contentOffset(), (Point { 0, 0 }));
    EXPECT_EQ(visibleTexts(m_table), (std::vector<std::string> { "0.0", "0.1" }));
    EXPECT_EQ(m_rows.cellsMade, made); // reused
    EXPECT_EQ(m_table->subviews().size(), 2u);

    m_rows.rowCounts = {};
    m_table->reloadData();
    EXPECT_TRUE(m_table->indexPathsForVisibleRows().empty());
    EXPECT_TRUE(m_table->subviews().empty());
}

TEST_F(TableViewTest, TapHighlightsThenSelectsTheRow)
{
    m_table->reloadData();
    const struct {
        double y;
        IndexPath expected;
    } taps[] = {
        { 44 + 22, { 0, 0 } },
        { 44 + 3 * 44 + 10, { 0, 3 } },
    };
    for (const auto& tap : taps) {
        m_screen.touchDown({ 100, tap.y });
        m_clock.advance(ScrollView::contentTouchDelay + 0.05);
        // Highlighted while the finger is on it, before the delegate hears.
        auto* cell = m_table->cellForRowAtIndexPath(tap.expected);
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->isHighlighted());
        EXPECT_TRUE(m_rows.selected.empty() || m_rows.selected.back() != tap.expected);
        m_screen.touchUp({ 100, tap.y });
        EXPECT_EQ(m_rows.selected.back(), tap.expected);
        EXPECT_TRUE(cell->isSelected());
        EXPECT_EQ(m_table->indexPathForSelectedRow(), tap.expected);
    }
    EXPECT_EQ(m_rows.selectedTexts, (std::vector<std::string> { "0.0", "0.3" }));
    // One selection at a time.
    EXPECT_FALSE(m_table->cellForRowAtIndexPath({ 0, 0 })->isSelected());

    // A drag selects nothing.
    size_t selections = m_rows.selected.size();
    m_screen.touchDown({ 100, 150 });
    for (int step = 1; step <= 5; ++step)
        m_screen.touchMove({ 100, 150 - step * 10.0 });
    m_screen.touchUp({ 100, 100 });
    m_clock.advance(2);
    EXPECT_EQ(m_rows.selected.size(), selections);
}

TEST_F(TableViewTest, DrawsRowsSeparatorsAndTheSelection)
{
    m_rows.rowCounts = { 3 };
    m_table->reloadData();
    tapRow(44 + 44 + 22);
    auto picture = m_screen.snapshot();
    saveForLooking(*picture, "table-view");
    auto channel = [](uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); };
    // White rows, a light grey line at the bottom of each row, and below
    // the last row too.
    for (double y : { 44.0 + 44 - 1, 44.0 + 3 * 44 - 1, 44.0 + 4 * 44 - 1 }) {
        uint32_t line = pixelAt(*picture, 200, int(y));
        EXPECT_LT(channel(line, 0), 0xF0) << y;
        EXPECT_GT(channel(line, 0), 0xC0) << y;
    }
    EXPECT_EQ(pixelAt(*picture, 300, 44 + 22), 0xFFFFFFFFu);
    // The selected row is blue.
    uint32_t selected = pixelAt(*picture, 300, 44 + 44 + 22);
    EXPECT_GT(channel(selected, 0), 0xC0);
    EXPECT_LT(channel(selected, 16), 0x40);
}

} // namespace
