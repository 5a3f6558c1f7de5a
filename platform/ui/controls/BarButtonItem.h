// A button of a toolbar or a navigation bar: one of the system's items
// (drawn by us as the icon or word the user knows) or an item that shows
// an image. A bar makes a view for each of its items.
#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The system's items, numbered as the system numbers them.
enum class BarButtonSystemItem {
    Done = 0,
    FlexibleSpace = 5,
    Action = 9,
    Refresh = 13,
    Stop = 14,
};

enum class BarButtonItemStyle {
    Plain = 0,
    Bordered = 1,
};

// How a bar looks: the system's blue-grey, or black.
enum class BarStyle {
    Default = 0,
    Black = 1,
};

class BarButtonItem : public Object {
public:
    using Action = std::function<void(BarButtonItem&)>;
    static Ref<BarButtonItem> createWithSystemItem(BarButtonSystemItem item, Action action = {}) { return adoptRef(*new BarButtonItem(item, nullptr, BarButtonItemStyle::Bordered, std::move(action))); }
    static Ref<BarButtonItem> createWithImage(RefPtr<Image> image, BarButtonItemStyle style, Action action = {}) { return adoptRef(*new BarButtonItem(std::nullopt, std::move(image), style, std::move(action))); }

    std::optional<BarButtonSystemItem> systemItem() const { return m_systemItem; }
    bool isFlexibleSpace() const { return m_systemItem == BarButtonSystemItem::FlexibleSpace; }
    Image* image() const { return m_image.get(); }
    // Shown in place of the image while the item is disabled; without one
    // a disabled item is drawn faded.
    Image* disabledImage() const { return m_disabledImage.get(); }
    void setDisabledImage(RefPtr<Image> image) { m_disabledImage = std::move(image); }
    BarButtonItemStyle style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // The width the item takes in a bar (0 for a flexible space, which
    // shares what is left).
    double width() const;
    // Called when the item is tapped while enabled.
    void setAction(Action action) { m_action = std::move(action); }
    void performAction();

    // Draws the item centred in the rectangle, in the bar's tint colour
    // for bordered items.
    void draw(GraphicsContext&, const Rect&, const Color& tint, bool highlighted) const;

private:
    BarButtonItem(std::optional<BarButtonSystemItem>, RefPtr<Image>, BarButtonItemStyle, Action);

    std::optional<BarButtonSystemItem> m_systemItem;
    RefPtr<Image> m_image;
    RefPtr<Image> m_disabledImage;
    BarButtonItemStyle m_style;
    Action m_action;
    bool m_enabled { true };
};

// The view a bar shows for one of its items; a touch that ends inside
// performs the item's action.
class BarButtonItemView : public View {
public:
    static Ref<BarButtonItemView> create(BarButtonItem& item, Rect frame, Color tint) { return adoptRef(*new BarButtonItemView(item, frame, tint)); }
    const char* className() const override { return "BarButtonItemView"; }
    BarButtonItem& item() const { return m_item; }

    void drawRect(GraphicsContext&, Rect) override;
    void touchesBegan(const TouchSet&, Event&) override;
    void touchesMoved(const TouchSet&, Event&) override;
    void touchesEnded(const TouchSet&, Event&) override;
    void touchesCancelled(const TouchSet&, Event&) override;

private:
    BarButtonItemView(BarButtonItem&, Rect, Color);
    void setHighlighted(bool);

    Ref<BarButtonItem> m_item;
    Color m_tint;
    bool m_highlighted { false };
};

// The colour a bar is drawn in: its tint, else that of its style.
Color barColor(BarStyle, const std::optional<Color>& tint);
// Fills the rectangle with a bar's gloss in that colour.
void drawBarBackground(GraphicsContext&, const Rect&, const Color&);

} // namespace platform
