/*
 * Tests AlertView and ActionSheet on a headless screen over a 320x480 window. A Chooser delegate
 * records each clicked button index; each case shows a control, drives it with taps or keys
 * through HeadlessScreen, then checks the recorded indices, visibility and which window holds the
 * keys. Pixels sampled from snapshots check the dimming and placement. Snapshots are also saved as
 * PNGs when ZAPRI_TEST_PICTURES names a folder.
 */
#include "platform/ui/controls/AlertView.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/ui/Application.h"
#include "platform/ui/controls/ActionSheet.h"
#include "tests/support/Pixels.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;
using platform::test::pixelAt;

namespace {

// One object serves as delegate for both controls. chosen keeps growing until cleared, which is
// why the sheet test ends expecting {1, 2}.
class Chooser : public Object, public AlertViewDelegate, public ActionSheetDelegate {
public:
    static Ref<Chooser> create() { return adoptRef(*new Chooser); }
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { chosen.push_back(index); }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override { chosen.push_back(index); }
    std::vector<int> chosen;
};

// The point at the horizontal and vertical middle of rect.
Point middleOf(Rect rect)
{
    return { rect.midX(), rect.origin.y + rect.size.height / 2 };
}

// Writes a PNG only when ZAPRI_TEST_PICTURES is set; otherwise nothing is written.
void saveForLooking(const Image& image, const char* name)
{
    if (const char* folder = std::getenv("ZAPRI_TEST_PICTURES"))
        writeFileAtomically(std::string(folder) + "/" + name + ".png", *image.pngRepresentation());
}

} // namespace

TEST(AlertView, ShowsModalOverTheScreenAndTellsTheChosenButton)
{
    auto window = Window::create({ 0, 0, 320, 480 });
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    HeadlessScreen screen(window);
    auto chooser = Chooser::create();

    struct Case {
        const char* name;
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        std::function<void(AlertView&)> choose;
        int expected;
    };
    // Indices: a cancel button is 0 and the other buttons follow it. Return picks the last button
    // and Escape picks cancel. For example, cancel plus "One" and "Two" gives 2 on Return; with no
    // cancel, the others start at 0.
    const Case cases[] = {
        { "tap on cancel", "Ok", {}, [&](AlertView& alert) { screen.tap(alert.convertPointTo(middleOf(alert.buttonFrame(0)), nullptr)); }, 0 },
        { "tap on the other", "Cancel", { "Retry" }, [&](AlertView& alert) { screen.tap(alert.convertPointTo(middleOf(alert.buttonFrame(1)), nullptr)); }, 1 },
        { "Return: the last other button", "Cancel", { "One", "Two" }, [&](AlertView&) { screen.keyDown(Key::Return); }, 2 },
        { "Return without others: cancel", "Ok", {}, [&](AlertView&) { screen.keyDown(Key::Return); }, 0 },
        { "Escape: cancel", "Cancel", { "One" }, [&](AlertView&) { screen.keyDown(Key::Escape); }, 0 },
        { "no cancel button: others from 0", {}, { "One", "Two" }, [&](AlertView& alert) { screen.tap(alert.convertPointTo(middleOf(alert.buttonFrame(0)), nullptr)); }, 0 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        chooser->chosen.clear();
        // buttonFrame is in the alert's coordinates; converting to null gives the screen point the
        // tap needs.
        auto alert = AlertView::create("Whoops", "Couldn't connect to that page.", testCase.cancel, testCase.others);
        alert->setDelegate(chooser.ptr());
        alert->show();
        EXPECT_TRUE(alert->isVisible());
        // While shown, the alert's window takes the keys from the window underneath.
        EXPECT_NE(Application::shared().keyWindow(), window.ptr());
        // Taps outside the alert reach nothing under it.
        screen.tap({ 5, 5 });
        EXPECT_TRUE(alert->isVisible());
        testCase.choose(alert);
        EXPECT_EQ(chooser->chosen, std::vector<int> { testCase.expected });
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(Application::shared().keyWindow(), window.ptr());
    }

    // Escape without a cancel button leaves the alert up.
    auto alert = AlertView::create("Title", "Message", std::nullopt, { "Only" });
    alert->show();
    // keyDown returns false here: with no cancel button, Escape is not handled.
    EXPECT_FALSE(screen.keyDown(Key::Escape));
    EXPECT_TRUE(alert->isVisible());
    alert->dismissWithClickedButtonIndex(0);

    // Drawn centred, over the window dimmed to grey.
    alert = AlertView::create("Whoops", "Couldn't connect to that page.", "Ok");
    alert->show();
    auto image = screen.snapshot();
    saveForLooking(*image, "alert");
    // (5, 5) lies outside the alert, so it shows the dimmed window. After dismissal the same pixel
    // must be pure white again.
    uint32_t dimmed = pixelAt(*image, 5, 5);
    EXPECT_NEAR(int(dimmed & 0xFF), 153, 3);
    EXPECT_EQ(alert->frame().midX(), 160);
    uint32_t box = pixelAt(*image, 160, int(alert->frame().minY()) + 8);
    EXPECT_GT(box & 0xFF, (box >> 16 & 0xFF) + 0x20);
    alert->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(pixelAt(*screen.snapshot(), 5, 5), 0xFFFFFFFFu);
}

TEST(ActionSheet, ShownFromAToolbarWithItsButtonsInOrder)
{
    auto window = Window::create({ 0, 0, 320, 480 });
    window->setBackgroundColor(Color::whiteColor());
    auto toolbar = Toolbar::create({ 0, 436, 320, 44 });
    window->addSubview(toolbar);
    window->makeKeyAndVisible();
    HeadlessScreen screen(window);
    auto chooser = Chooser::create();

    // Here the other buttons come first and cancel last, so two others put cancel at 2. Without a
    // destructive button its index is -1; with one, it takes index 0 ahead of the others.
    auto sheet = ActionSheet::create("", "Cancel", std::nullopt, { "Launch Safari", "Email link" });
    EXPECT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
    sheet->setDelegate(chooser.ptr());
    sheet->showFromToolbar(toolbar);
    // Along the bottom, over the toolbar, buttons top to bottom.
    EXPECT_EQ(sheet->frame().maxY(), 480);
    EXPECT_LT(sheet->buttonFrame(0).minY(), sheet->buttonFrame(1).minY());
    EXPECT_LT(sheet->buttonFrame(1).minY(), sheet->buttonFrame(2).minY());
    saveForLooking(*screen.snapshot(), "action-sheet");
    screen.tap(sheet->convertPointTo(middleOf(sheet->buttonFrame(1)), nullptr));
    EXPECT_EQ(chooser->chosen, std::vector<int> { 1 });
    EXPECT_FALSE(sheet->isVisible());

    auto withDestructive = ActionSheet::create("Sure?", "Cancel", "Delete", { "Keep" });
    EXPECT_EQ(withDestructive->buttonTitleAtIndex(0), "Delete");
    EXPECT_EQ(withDestructive->buttonTitleAtIndex(1), "Keep");
    EXPECT_EQ(withDestructive->cancelButtonIndex(), 2);
    withDestructive->setDelegate(chooser.ptr());
    withDestructive->showFromToolbar(toolbar);
    // Escape picks the cancel index 2, appended after the 1 recorded earlier.
    screen.keyDown(Key::Escape);
    EXPECT_EQ(chooser->chosen, (std::vector<int> { 1, 2 }));
}

// A page that comes up while an alert is shown takes the keys but stays
// under the alert; when the alert goes, the page keeps the keys.
TEST(AlertView, StaysAboveAWindowShownAfterIt)
{
    // The alert's window stays last in the window list, above a window made key after it, while
    // the keys still go to that later window.
    auto window = Window::create({ 0, 0, 320, 480 });
    window->makeKeyAndVisible();
    HeadlessScreen screen(window);
    auto alert = AlertView::create("Whoops", "Couldn't connect to that page.", "Ok");
    alert->show();
    Window* alertWindow = alert->window();
    ASSERT_TRUE(alertWindow);
    EXPECT_EQ(alertWindow->windowLevel(), WindowLevel::Alert);

    auto page = Window::create({ 0, 0, 320, 480 });
    page->makeKeyAndVisible();
    EXPECT_EQ(Application::shared().windows(), (std::vector<Window*> { window.ptr(), page.ptr(), alertWindow }));
    EXPECT_TRUE(page->isKeyWindow());

    alert->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(page->isKeyWindow());
    EXPECT_EQ(Application::shared().windows(), (std::vector<Window*> { window.ptr(), page.ptr() }));

    // An alert over the page gives the keys back to it.
    auto second = AlertView::create("Whoops", "", "Ok");
    second->show();
    EXPECT_FALSE(page->isKeyWindow());
    second->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(page->isKeyWindow());
    page->removeFromScreen();
    window->removeFromScreen();
}
