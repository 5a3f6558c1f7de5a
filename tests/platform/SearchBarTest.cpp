/*
 * Drives a search bar inside a window on a headless screen, and checks what reaches its delegate,
 * where its parts are laid out and what its snapshots show. RecordingSearchDelegate writes each
 * delegate call as a short string, so a test clears the list, acts, and then compares the list
 * with the calls it expects. The fixture installs a manual clock in SetUp and removes it in
 * TearDown, so blinking and sliding move only when a test advances the clock. The pixel helpers
 * read packed red, green and blue channels from snapshots, and saveForLooking writes a snapshot
 * only when ZAPRI_TEST_PICTURES names a folder.
 */
#include "platform/ui/controls/SearchBar.h"

#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"
#include "platform/system/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/Pixels.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;
using platform::test::pixelAt;

namespace {

// Records each delegate call in order. Only searchBarShouldBeginEditing returns a value, so it is
// the one call through which a test can steer the bar.
class RecordingSearchDelegate : public SearchBarDelegate {
public:
    std::vector<std::string> messages;
    // Returned from searchBarShouldBeginEditing; the tap test sets it to false and expects the bar
    // to stay out of first responder.
    bool allowsEditing { true };

    bool searchBarShouldBeginEditing(SearchBar&) override
    {
        messages.push_back("shouldBegin");
        return allowsEditing;
    }
    void searchBarTextDidBeginEditing(SearchBar&) override { messages.push_back("didBegin"); }
    // The text is part of the entry, so an emptied field records "changed " with its trailing
    // space.
    void searchBarTextDidChange(SearchBar&, const std::string& text) override { messages.push_back("changed " + text); }
    void searchBarSearchButtonClicked(SearchBar& bar) override { messages.push_back("search " + bar.text()); }
    void searchBarCancelButtonClicked(SearchBar&) override { messages.push_back("cancel"); }
};

void saveForLooking(const Image& image, const char* name)
{
    // Without the variable nothing is written, so an ordinary run leaves no files behind.
    if (const char* folder = std::getenv("ZAPRI_TEST_PICTURES"))
        writeFileAtomically(std::string(folder) + "/" + name + ".png", *image.pngRepresentation());
}

bool isGrey(uint32_t pixel, int from, int to)
{
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; any higher byte is ignored.
    int r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
    // Grey means neighbouring channels differ by at most 7 and red lies in the closed range. For
    // example, 0xC8C8C8 passes for 0x90 to 0xD0, while 0xC8C8DC fails because blue differs from
    // green by 20.
    return std::abs(r - g) < 8 && std::abs(g - b) < 8 && r >= from && r <= to;
}

// Whether any pixel of the rectangle passes the test.
template<typename Test>
bool anyPixel(const Image& image, Rect rect, Test test)
{
    // Edges are truncated to whole pixels and the range is half-open, so a rectangle of zero width
    // or height tests no pixel and yields false.
    for (int y = int(rect.minY()); y < int(rect.maxY()); ++y) {
        for (int x = int(rect.minX()); x < int(rect.maxX()); ++x) {
            if (test(pixelAt(image, x, y)))
                return true;
        }
    }
    return false;
}

bool isCaretBlue(uint32_t pixel)
{
    // Green is not looked at: only a strong blue with little red counts.
    int r = pixel >> 16 & 0xFF, b = pixel & 0xFF;
    return b > 200 && r < 100;
}

// A 320 x 44 search bar at the top of a key window on the headless screen,
// on a clock that moves only when told.
class SearchBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock goes in before the window is shown, and comes out only after the window leaves
        // the screen, so the bar stays on the manual clock for its whole time on screen.
        Clock::setCurrent(&m_clock);
        m_window->addSubview(m_bar);
        m_window->makeKeyAndVisible();
        m_bar->setDelegate(&m_delegate);
        m_bar->setPlaceholder("Search the web");
    }
    void TearDown() override
    {
        m_window->removeFromScreen();
        Clock::setCurrent(nullptr);
    }

    ManualClock m_clock;
    Ref<Window> m_window { Window::create({ 0, 0, 320, 480 }) };
    Ref<SearchBar> m_bar { SearchBar::create({ 0, 0, 320, 44 }) };
    // Declared after m_window because its initializer reads m_window, and members are initialized
    // in declaration order.
    HeadlessScreen m_screen { m_window };
    RecordingSearchDelegate m_delegate;
};

TEST_F(SearchBarTest, TypedTextAndKeysReachTheFirstResponderOnly)
{
    // Not the first responder: text and keys go nowhere.
    EXPECT_FALSE(m_screen.typeText("a"));
    EXPECT_FALSE(m_screen.keyDown(Key::Return));
    EXPECT_EQ(m_bar->text(), "");

    ASSERT_TRUE(m_bar->becomeFirstResponder());
    EXPECT_TRUE(m_bar->isFirstResponder());
    EXPECT_EQ(m_window->firstResponder(), m_bar.ptr());

    struct Step {
        const char* typed; // or null for the key
        Key key;
        std::string text;
        std::string message;
    };
    // Each step expects exactly one delegate message. Backspace removes a whole character, not a
    // byte: the first one drops all three bytes of the cup and leaves the space. Return and Escape
    // leave the text unchanged and only report search or cancel.
    const Step steps[] = {
        { "caf", Key::Other, "caf", "changed caf" },
        { "\xC3\xA9", Key::Other, "caf\xC3\xA9", "changed caf\xC3\xA9" }, // é, two bytes
        { " \xE2\x98\x95", Key::Other, "caf\xC3\xA9 \xE2\x98\x95", "changed caf\xC3\xA9 \xE2\x98\x95" }, // a cup, three bytes
        { nullptr, Key::Backspace, "caf\xC3\xA9 ", "changed caf\xC3\xA9 " },
        { nullptr, Key::Backspace, "caf\xC3\xA9", "changed caf\xC3\xA9" },
        { nullptr, Key::Backspace, "caf", "changed caf" },
        { nullptr, Key::Return, "caf", "search caf" },
        { nullptr, Key::Escape, "caf", "cancel" },
    };
    for (const auto& step : steps) {
        // Cleared before each step so that each comparison sees only that step's messages.
        m_delegate.messages.clear();
        if (step.typed)
            EXPECT_TRUE(m_screen.typeText(step.typed));
        else
            EXPECT_TRUE(m_screen.keyDown(step.key));
        EXPECT_EQ(m_bar->text(), step.text);
        EXPECT_EQ(m_delegate.messages, std::vector<std::string> { step.message });
    }

    // Backspace on empty text is taken and changes nothing.
    m_bar->setText("");
    m_delegate.messages.clear();
    EXPECT_TRUE(m_screen.keyDown(Key::Backspace));
    EXPECT_TRUE(m_delegate.messages.empty());
    // Keys it does not answer to go on.
    EXPECT_FALSE(m_screen.keyDown(Key::Other));

    // After resigning, typed text is refused and the text stays as it was set before.
    m_bar->resignFirstResponder();
    EXPECT_FALSE(m_bar->isFirstResponder());
    EXPECT_FALSE(m_screen.typeText("x"));
    EXPECT_EQ(m_bar->text(), "");
}

TEST_F(SearchBarTest, TapsOnTheFieldTheClearButtonAndCancel)
{
    // A refusing delegate is still asked, but didBegin must not follow and the bar must not become
    // first responder.
    m_delegate.allowsEditing = false;
    m_screen.tap({ 100, 22 });
    EXPECT_FALSE(m_bar->isFirstResponder());
    EXPECT_EQ(m_delegate.messages, std::vector<std::string> { "shouldBegin" });

    m_delegate.allowsEditing = true;
    m_delegate.messages.clear();
    m_screen.tap({ 100, 22 });
    EXPECT_TRUE(m_bar->isFirstResponder());
    EXPECT_EQ(m_delegate.messages, (std::vector<std::string> { "shouldBegin", "didBegin" }));

    // The clear button has no frame while the text is empty, and gets one once text is typed.
    EXPECT_TRUE(m_bar->clearButtonFrame().isEmpty());
    m_screen.typeText("news");
    Rect clear = m_bar->clearButtonFrame();
    ASSERT_FALSE(clear.isEmpty());
    m_delegate.messages.clear();
    // Clearing reports a single change carrying the empty text.
    m_screen.tap({ clear.midX(), clear.midY() });
    EXPECT_EQ(m_bar->text(), "");
    EXPECT_EQ(m_delegate.messages, std::vector<std::string> { "changed " });

    // The Cancel button answers only while it shows.
    m_bar->setShowsCancelButton(true);
    Rect cancel = m_bar->cancelButtonFrame();
    m_delegate.messages.clear();
    m_screen.tap({ cancel.midX(), cancel.midY() });
    EXPECT_EQ(m_delegate.messages, std::vector<std::string> { "cancel" });
    m_bar->setShowsCancelButton(false);
    m_delegate.messages.clear();
    m_screen.tap({ cancel.midX(), cancel.midY() });
    EXPECT_TRUE(m_delegate.messages.empty() || m_delegate.messages == std::vector<std::string> {});
}

TEST_F(SearchBarTest, CancelButtonSlidesInAndOut)
{
    // The field fills the bar less a 6-point margin on each side: 6 + 308 + 6 = 320.
    Rect wideField = m_bar->textFieldFrame();
    EXPECT_EQ(wideField, (Rect { 6, 7, 308, 31 }));
    // While hidden, the button lies at or past the bar's right edge.
    EXPECT_GE(m_bar->cancelButtonFrame().minX(), 320);

    m_bar->setShowsCancelButton(true, Animated::Yes);
    EXPECT_TRUE(m_bar->showsCancelButton());
    EXPECT_TRUE(ScreenBackend::treeAnimates(*m_window));
    // Its end state: the field narrowed by the button and a margin, the
    // button at the right edge.
    EXPECT_EQ(m_bar->textFieldFrame(), (Rect { 6, 7, 308 - SearchBar::cancelButtonWidth - 6, 31 }));
    EXPECT_EQ(m_bar->cancelButtonFrame(), (Rect { 320 - 6 - SearchBar::cancelButtonWidth, 7, SearchBar::cancelButtonWidth, 31 }));
    // The extra 0.05 seconds moves the clock past the end of the animation, so nothing is left
    // running.
    m_clock.advance(SearchBar::cancelButtonAnimationDuration + 0.05);
    EXPECT_FALSE(ScreenBackend::treeAnimates(*m_window));
    auto shown = m_screen.snapshot();
    // The button is drawn in a shade of the bar (not the white field).
    Rect cancel = m_bar->cancelButtonFrame();
    // Checks a pixel four points inside the button's left edge, which must not be near white.
    EXPECT_FALSE(isGrey(pixelAt(*shown, int(cancel.minX() + 4), int(cancel.midY())), 0xF0, 0xFF));
    saveForLooking(*shown, "search-bar-cancel");

    m_bar->setShowsCancelButton(false, Animated::Yes);
    m_clock.advance(SearchBar::cancelButtonAnimationDuration + 0.05);
    EXPECT_EQ(m_bar->textFieldFrame(), wideField);
    auto hidden = m_screen.snapshot();
    // The field is back where the button was: white.
    EXPECT_TRUE(isGrey(pixelAt(*hidden, int(cancel.midX()), int(cancel.midY())), 0xF8, 0xFF));
}

TEST_F(SearchBarTest, PlaceholderIsGreyTextIsBlackAndTheCaretBlinks)
{
    m_bar->setTintColor(Color::fromRGBA(0.6, 0.1, 0.1, 1));
    Rect field = m_bar->textFieldFrame();
    // A strip 26 points into the field, inset 4 points top and bottom and 120 points wide, where
    // placeholder or typed text is drawn.
    Rect textArea { field.minX() + 26, field.minY() + 4, 120, field.height() - 8 };

    auto placeholder = m_screen.snapshot();
    saveForLooking(*placeholder, "search-bar-placeholder");
    // Placeholder pixels are mid grey, and no dark pixel may appear until real text is typed.
    EXPECT_TRUE(anyPixel(*placeholder, textArea, [](uint32_t p) { return isGrey(p, 0x90, 0xD0); }));
    EXPECT_FALSE(anyPixel(*placeholder, textArea, [](uint32_t p) { return isGrey(p, 0, 0x50); }));
    // The bar around the field is in its tint: reddish.
    uint32_t barPixel = pixelAt(*placeholder, 2, 22);
    // Red must exceed blue by more than 40 for the tint to count as reddish.
    EXPECT_GT(int(barPixel >> 16 & 0xFF), int(barPixel & 0xFF) + 40);
    // No caret before the bar is the first responder.
    EXPECT_FALSE(m_bar->caretIsVisible());

    m_bar->becomeFirstResponder();
    m_screen.typeText("Weather");
    auto typed = m_screen.snapshot();
    saveForLooking(*typed, "search-bar-typed");
    EXPECT_TRUE(anyPixel(*typed, textArea, [](uint32_t p) { return isGrey(p, 0, 0x50); }));
    Rect caret = m_bar->caretFrame();
    // The caret sits after the typed word, more than 20 points right of where the text area
    // starts.
    EXPECT_GT(caret.minX(), textArea.minX() + 20);
    ASSERT_TRUE(m_bar->caretIsVisible());
    EXPECT_TRUE(anyPixel(*typed, caret, isCaretBlue));

    // Half a second off, half a second on.
    const bool expected[] = { false, true, false };
    for (bool visible : expected) {
        m_clock.advance(SearchBar::caretBlinkInterval);
        EXPECT_EQ(m_bar->caretIsVisible(), visible);
        EXPECT_EQ(anyPixel(*m_screen.snapshot(), caret, isCaretBlue), visible);
    }
    // Typing shows it again at once.
    m_screen.typeText("!");
    EXPECT_TRUE(m_bar->caretIsVisible());

    m_bar->resignFirstResponder();
    EXPECT_FALSE(m_bar->caretIsVisible());
    // Checked in the pixels too, at the caret's current frame.
    EXPECT_FALSE(anyPixel(*m_screen.snapshot(), m_bar->caretFrame(), isCaretBlue));
}

TEST_F(SearchBarTest, KeepsItsInputSettings)
{
    // The default is read before any setter runs.
    EXPECT_EQ(m_bar->autocorrectionType(), TextAutocorrectionType::Default);
    m_bar->setAutocorrectionType(TextAutocorrectionType::No);
    m_bar->setAutocapitalizationType(TextAutocapitalizationType::None);
    EXPECT_EQ(m_bar->autocorrectionType(), TextAutocorrectionType::No);
    EXPECT_EQ(m_bar->autocapitalizationType(), TextAutocapitalizationType::None);
    // They change nothing of what is typed.
    m_bar->becomeFirstResponder();
    m_screen.typeText("new york");
    EXPECT_EQ(m_bar->text(), "new york");
}

} // namespace
