/*
 * Tests loadInterfaceFileFromData, which reads a JSON interface file into a tree of platform
 * objects. It creates each listed object through the class registry and sets its properties. It
 * connects outlets and actions by id to the owner or other objects, and only then calls
 * awakeFromNib on the file's objects. RecordingController logs each outlet it takes and each
 * wake-up into the shared events list, so tests can check this order. A file that fails must log
 * one line equal to the returned error and leave nothing connected or awake. Later tests cover
 * custom classes under platform names, weak action targets and a controller that loads its view
 * from its own file on first use.
 */
#include "interface/InterfaceFile.h"
#include "platform/base/Log.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/ClassRegistry.h"
#include "platform/ui/PlatformClasses.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/SearchBar.h"
#include "platform/ui/controls/TableView.h"
#include "tests/support/PlatformTestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Records what interface loading does to it, in order.
std::vector<std::string> events;

// A controller that logs, prefixed with its name, each outlet it accepts and its wake-up into
// events, and counts play: actions.
class RecordingController final : public ViewController {
public:
    static Ref<RecordingController> create() { return adoptRef(*new RecordingController); }
    RefPtr<Label> title;
    int plays { 0 };
    std::string name;

    // A Label for "title" is kept here. Every other outlet goes to ViewController and, when
    // accepted, is logged as ".view" whatever its name. Returning false reports that the outlet
    // does not exist.
    bool setOutlet(std::string_view outlet, Object& object) override
    {
        if (auto* label = dynamic_cast<Label*>(&object); label && outlet == "title") {
            title = label;
            events.push_back(name + ".title");
            return true;
        }
        if (ViewController::setOutlet(outlet, object)) {
            events.push_back(name + ".view");
            return true;
        }
        return false;
    }
    ActionMethod actionNamed(std::string_view selector) override
    {
        if (selector == "play:")
            return [this](Object& sender) { plays += bool(dynamic_cast<Button*>(&sender)); };
        return ViewController::actionNamed(selector);
    }
    void awakeFromNib() override { events.push_back(name + ".awake"); }
};

class InterfaceFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        events.clear();
        // Registered before each test so the loader can create this class by name; instances made
        // that way are named "helper" so their events differ from the owner's.
        registerClass("RecordingController", [] {
            auto controller = RecordingController::create();
            controller->name = "helper";
            return Ref<Object>(controller);
        });
    }

    // Every load is named "Test", which is why each error message starts with interface file
    // "Test".
    InterfaceFileResult load(std::string_view text) { return loadInterfaceFileFromData(text, "Test", *m_bundle, *m_owner); }

    test::TemporaryDirectory m_directory;
    // Declared after m_directory, so the directory already exists when the bundle is made over its
    // path; the bundle's info dictionary is empty.
    Ref<Bundle> m_bundle { Bundle::create(m_directory.path(), MutableDictionary::create().ptr()) };
    // The file's "owner": outlets and actions may run from or to it, but it is not one of the
    // file's objects and is never woken.
    Ref<RecordingController> m_owner { [] {
        auto owner = RecordingController::create();
        owner->name = "owner";
        return owner;
    }() };
};

// Two top-level objects: a root view holding a label, a button and an image whose file is not in
// the bundle, and a RecordingController with its own view. The owner takes the root as its view
// and the label as title. The button sends play: to the owner.
constexpr std::string_view screenFile = R"({
  "objects": [
    { "id": "root", "class": "View", "frame": [0, 0, 320, 460], "backgroundColor": "#102030",
      "autoresizingMask": 18, "tag": 7,
      "subviews": [
        { "id": "title", "class": "Label", "frame": [10, 10, 300, 40], "text": "Hello",
          "font": { "family": "boldSystem", "size": 20 }, "textColor": "#ffffff", "textAlignment": "center" },
        { "id": "play", "class": "Button", "frame": [60, 200, 200, 60], "title": "Play" },
        { "class": "ImageView", "frame": [0, 400, 20, 20], "image": "missing.png", "hidden": true }
      ] },
    { "id": "helper", "class": "RecordingController",
      "view": { "class": "View", "frame": [0, 0, 10, 10], "alpha": 0.5 } }
  ],
  "outlets": [
    { "from": "owner", "outlet": "view", "to": "root" },
    { "from": "owner", "outlet": "title", "to": "title" }
  ],
  "actions": [
    { "from": "play", "to": "owner", "action": "play:" }
  ]
})";

} // namespace

TEST_F(InterfaceFileTest, MakesTheTreeConnectsOutletsAndActionsThenWakesEveryObject)
{
    auto result = load(screenFile);
    ASSERT_TRUE(result.succeeded()) << result.error;
    // Subviews belong to their parents, so only the root and the helper are top-level.
    ASSERT_EQ(result.topLevelObjects.size(), 2u);

    View& root = m_owner->view();
    EXPECT_EQ(&root, dynamic_cast<View*>(result.topLevelObjects[0].ptr()));
    EXPECT_EQ(root.frame(), Rect(0, 0, 320, 460));
    EXPECT_EQ(root.tag(), 7);
    EXPECT_EQ(root.autoresizingMask(), 18u);
    EXPECT_EQ(root.backgroundColor(), parseColor("#102030"));
    ASSERT_EQ(root.subviews().size(), 3u);
    ASSERT_TRUE(m_owner->title);
    EXPECT_EQ(m_owner->title->text(), "Hello");
    EXPECT_EQ(m_owner->title->textAlignment(), TextAlignment::Center);
    auto* image = dynamic_cast<ImageView*>(root.subviews()[2].ptr());
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isHidden());
    EXPECT_FALSE(image->image()); // a missing picture leaves the view empty

    auto* helper = dynamic_cast<RecordingController*>(result.topLevelObjects[1].ptr());
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->view().frame(), Rect(0, 0, 10, 10));
    EXPECT_DOUBLE_EQ(helper->view().alpha(), 0.5);

    // Outlets first, then awakeFromNib in the file's order (the owner is
    // not one of the file's objects).
    EXPECT_EQ(events, (std::vector<std::string> { "owner.view", "owner.title", "helper.awake" }));

    // The button sends its action to the owner on each tap.
    auto window = Window::create({ 0, 0, 320, 480 });
    window->addSubview(root);
    HeadlessScreen screen(window);
    // (100, 220) lies inside the button, whose frame spans x 60 to 260 and y 200 to 260, with the
    // root at the window's origin.
    screen.tap({ 100, 220 });
    screen.tap({ 100, 220 });
    EXPECT_EQ(m_owner->plays, 2);
}

TEST_F(InterfaceFileTest, ScrollViewAndPageControlTakeTheirSettings)
{
    auto result = load(R"({"objects": [
        { "class": "ScrollView", "frame": [0, 0, 300, 100], "pagingEnabled": true, "scrollsToTop": false,
          "showsHorizontalScrollIndicator": false, "delaysContentTouches": false, "canCancelContentTouches": false },
        { "class": "PageControl", "numberOfPages": 4, "currentPage": 2, "hidesForSinglePage": true }
    ]})");
    ASSERT_TRUE(result.succeeded()) << result.error;
    auto* scrollView = dynamic_cast<ScrollView*>(result.topLevelObjects[0].ptr());
    ASSERT_TRUE(scrollView);
    EXPECT_TRUE(scrollView->isPagingEnabled());
    EXPECT_FALSE(scrollView->scrollsToTop());
    EXPECT_FALSE(scrollView->showsHorizontalScrollIndicator());
    // Not set in the file, so it keeps its default of true.
    EXPECT_TRUE(scrollView->showsVerticalScrollIndicator());
    EXPECT_FALSE(scrollView->delaysContentTouches());
    EXPECT_FALSE(scrollView->canCancelContentTouches());
    auto* pageControl = dynamic_cast<PageControl*>(result.topLevelObjects[1].ptr());
    ASSERT_TRUE(pageControl);
    EXPECT_EQ(pageControl->numberOfPages(), 4u);
    EXPECT_EQ(pageControl->currentPage(), 2u);
    EXPECT_EQ(pageControl->hidesForSinglePage(), HidesForSinglePage::Yes);
}

TEST_F(InterfaceFileTest, SearchBarAndTableViewTakeTheirSettings)
{
    auto result = load(R"({"objects": [
        { "class": "SearchBar", "frame": [0, 0, 320, 44], "placeholder": "Search", "text": "news",
          "barStyle": "black", "tintColor": "#804020", "showsCancelButton": true },
        { "class": "TableView", "frame": [0, 44, 320, 200], "rowHeight": 30, "scrollEnabled": false }
    ]})");
    ASSERT_TRUE(result.succeeded()) << result.error;
    auto* bar = dynamic_cast<SearchBar*>(result.topLevelObjects[0].ptr());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->placeholder(), "Search");
    EXPECT_EQ(bar->text(), "news");
    EXPECT_EQ(bar->barStyle(), BarStyle::Black);
    EXPECT_TRUE(bar->tintColor().has_value());
    EXPECT_TRUE(bar->showsCancelButton());
    auto* table = dynamic_cast<TableView*>(result.topLevelObjects[1].ptr());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowHeight(), 30);
    EXPECT_FALSE(table->isScrollEnabled());
}

TEST_F(InterfaceFileTest, AProgramsOwnClassUnderAPlatformNameIsKept)
{
    // A label class of the program's own, registered under "Label".
    class ShoutingLabel final : public Label {
    public:
        ShoutingLabel()
            : Label({})
        {
        }
        const char* className() const override { return "ShoutingLabel"; }
    };
    registerClass("Label", [] { return Ref<Object>(adoptRef(*new ShoutingLabel)); });
    // Registering the platform classes afterwards must not replace the program's own "Label".
    registerPlatformClasses();
    auto result = load(R"({"objects": [{"class": "Label", "text": "hi"}]})");
    // The registry outlives this test, so the plain Label factory is put back before any assertion
    // can end the test early.
    registerClass("Label", [] { return Ref<Object>(Label::create()); });
    ASSERT_TRUE(result.succeeded()) << result.error;
    EXPECT_STREQ(dynamic_cast<View&>(result.topLevelObjects[0].get()).className(), "ShoutingLabel");
}

TEST_F(InterfaceFileTest, AControlDoesNotKeepItsTargetAlive)
{
    auto result = load(R"({"objects": [
        {"id": "b", "class": "Button", "frame": [0, 0, 100, 100]},
        {"id": "t", "class": "RecordingController"}],
      "actions": [{"from": "b", "to": "t", "action": "play:"}]})");
    ASSERT_TRUE(result.succeeded()) << result.error;
    // Only the button is held; clearing the result drops the last strong reference to the
    // controller, which the weak pointer then shows.
    Ref button = dynamic_cast<View&>(result.topLevelObjects[0].get());
    WeakPtr target { dynamic_cast<ViewController&>(result.topLevelObjects[1].get()) };
    result.topLevelObjects.clear();
    EXPECT_FALSE(target.get());
    auto window = Window::create({ 0, 0, 320, 480 });
    window->addSubview(button);
    // (50, 50) falls inside the button's 100 by 100 frame, so the tap reaches it after its target
    // is gone.
    HeadlessScreen(window).tap({ 50, 50 }); // nothing to send to, and no crash
}

TEST_F(InterfaceFileTest, AControllerLoadsItsViewFromItsOwnFileWhenFirstAskedFor)
{
    ASSERT_TRUE(writeFile(m_directory.path("Panel.interface"), R"({"objects": [{"id": "v", "class": "View", "frame": [0, 0, 50, 60]}],
        "outlets": [{"from": "owner", "outlet": "view", "to": "v"}]})"));
    auto controller = RecordingController::create();
    controller->name = "panel";
    // Setting the file does not load it; Panel.interface is read the first time view() is called.
    setInterfaceFileForViewController(controller, "Panel", m_bundle);
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(controller->view().frame(), Rect(0, 0, 50, 60));
    // Only the view outlet is logged: the controller is the file's owner, not one of its objects,
    // so it is not woken.
    EXPECT_EQ(events, (std::vector<std::string> { "panel.view" }));

    // A file that does not load leaves the plain default view, and says so.
    LogCapture log;
    auto broken = RecordingController::create();
    setInterfaceFileForViewController(broken, "Absent", m_bundle);
    // Even with "Absent" missing from the bundle, view() still returns a view.
    EXPECT_EQ(broken->view().frame(), Rect(0, 0, 320, 480));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "interface file \"Absent\": not found in the bundle");
}

TEST_F(InterfaceFileTest, BadFilesFailWithAClearMessageAndWakeNothing)
{
    struct Case {
        const char* file;
        const char* message;
    };
    // Each case breaks one rule. The message is compared only as a prefix, because the JSON parse
    // errors go on with details after the parenthesis. Objects are named by index, as "object 0
    // view" or "object 0 subview 0" when nested, or by id as in the font case.
    const Case cases[] = {
        { "{\"objects\": [", "not a JSON object (" },
        { "[1]", "not a JSON object (" },
        { "{\"things\": []}", "unknown section \"things\"" },
        { "{\"objects\": {}}", "\"objects\" must be a list" },
        { "{\"objects\": [{\"id\": \"x\"}]}", "object 0: no \"class\"" },
        { "{\"objects\": [{\"class\": \"Gadget\"}]}", "object 0: unknown class \"Gadget\"" },
        { "{\"objects\": [{\"class\": \"View\", \"colour\": 1}]}", "object 0: a View has no property \"colour\"" },
        { "{\"objects\": [{\"class\": \"View\", \"frame\": [0, 0, 10]}]}", "object 0: \"frame\" must be [x, y, width, height]" },
        { "{\"objects\": [{\"class\": \"View\", \"frame\": [0, 0, -1, 5]}]}", "object 0: \"frame\" has a negative size" },
        { "{\"objects\": [{\"class\": \"View\", \"hidden\": 1}]}", "object 0: \"hidden\" must be true or false" },
        { "{\"objects\": [{\"class\": \"View\", \"backgroundColor\": \"red\"}]}", "object 0: \"backgroundColor\" must be \"#rrggbb\" or \"#rrggbbaa\"" },
        { "{\"objects\": [{\"id\": \"l\", \"class\": \"Label\", \"font\": {\"family\": \"No Such Family\", \"size\": 12}}]}", "\"l\": no font family \"No Such Family\"" },
        { "{\"objects\": [{\"class\": \"Label\", \"font\": {\"family\": \"system\"}}]}", "object 0: \"font\" must be {\"family\": name, \"size\": points}" },
        { "{\"objects\": [{\"class\": \"Label\", \"frame\": [0, 0, 1, \"x\"]}]}", "object 0: \"frame\" must be a number" },
        { "{\"objects\": [{\"class\": \"Label\", \"textAlignment\": \"middle\"}]}", "object 0: \"textAlignment\" must be \"left\", \"center\" or \"right\"" },
        { "{\"objects\": [{\"class\": \"ActivityIndicatorView\", \"style\": 1}]}", "object 0: \"style\" must be a string" },
        { "{\"objects\": [{\"class\": \"ActivityIndicatorView\", \"style\": \"red\"}]}", "object 0: \"style\" must be \"whiteLarge\", \"white\" or \"gray\"" },
        { "{\"objects\": [{\"class\": \"ActivityIndicatorView\", \"animating\": \"yes\"}]}", "object 0: \"animating\" must be true or false" },
        { "{\"objects\": [{\"class\": \"ImageView\", \"image\": 1}]}", "object 0: \"image\" must be a string" },
        { "{\"objects\": [{\"class\": \"Button\", \"text\": \"Play\"}]}", "object 0: a Button has no property \"text\"" },
        { "{\"objects\": [{\"class\": \"ViewController\", \"colour\": 1}]}", "object 0: a view controller has no property \"colour\"" },
        { "{\"objects\": [{\"class\": \"ViewController\", \"view\": {\"class\": \"ViewController\"}}]}", "object 0: \"view\" must describe a view" },
        { "{\"objects\": [{\"class\": \"ViewController\", \"view\": {\"class\": \"View\", \"alpha\": \"x\"}}]}", "object 0 view: \"alpha\" must be a number" },
        { "{\"objects\": [{\"class\": \"ViewController\", \"interfaceFile\": 1}]}", "object 0: \"interfaceFile\" must be a string" },
        { "{\"objects\": [{\"class\": \"View\", \"subviews\": [{\"class\": \"RecordingController\"}]}]}", "object 0 subview 0: only views can be subviews" },
        { "{\"objects\": [{\"id\": \"a\", \"class\": \"View\"}, {\"id\": \"a\", \"class\": \"View\"}]}", "object 1: the id \"a\" is used twice" },
        { "{\"objects\": [{\"id\": \"owner\", \"class\": \"View\"}]}", "object 0: \"id\" must be a non-empty string other than \"owner\"" },
        { "{\"objects\": [{\"id\": \"a\", \"class\": \"View\"}], \"outlets\": [{\"from\": \"owner\", \"outlet\": \"title\", \"to\": \"a\"}]}", "outlet 0: \"owner\" has no outlet \"title\" for \"a\"" },
        { "{\"outlets\": [{\"from\": \"owner\", \"outlet\": \"view\", \"to\": \"nobody\"}]}", "outlet 0: no object \"nobody\"" },
        { "{\"objects\": [{\"id\": \"a\", \"class\": \"RecordingController\"}], \"outlets\": [{\"from\": \"a\", \"outlet\": \"view\", \"to\": \"owner\"}]}", "outlet 0: an outlet cannot point at the owner" },
        { "{\"objects\": [{\"id\": \"b\", \"class\": \"Button\"}], \"actions\": [{\"from\": \"b\", \"to\": \"owner\", \"action\": \"stop:\"}]}", "action 0: \"owner\" has no action \"stop:\"" },
        { "{\"objects\": [{\"id\": \"v\", \"class\": \"View\"}], \"actions\": [{\"from\": \"v\", \"to\": \"owner\", \"action\": \"play:\"}]}", "action 0: \"v\" sends no actions" },
        { "{\"objects\": [{\"class\": \"RecordingController\"}], \"actions\": [{\"from\": \"b\"}]}", "action 0: an action needs \"from\", \"to\" and \"action\"" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        events.clear();
        LogCapture log;
        auto result = load(test.file);
        EXPECT_FALSE(result.succeeded());
        // A failed load hands back no objects, even ones made before the error was found.
        EXPECT_TRUE(result.topLevelObjects.empty());
        std::string prefix = std::string("interface file \"Test\": ") + test.message;
        EXPECT_EQ(result.error.substr(0, prefix.size()), prefix) << result.error;
        // The error is logged once, and that log line is the error itself.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], result.error);
        // gtest builds the message only when the check fails, so events.front() is read only when
        // events holds an entry.
        EXPECT_TRUE(events.empty()) << events.front();
    }
}
