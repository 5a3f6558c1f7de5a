// A bar of buttons, usually along the bottom of the screen: its items are
// laid out left to right, fixed ones at their widths and flexible spaces
// sharing what is left.
#pragma once

#include "platform/ui/controls/BarButtonItem.h"

#include <optional>
#include <vector>

namespace platform {

class Toolbar : public View {
public:
    static Ref<Toolbar> create(Rect frame = {}) { return adoptRef(*new Toolbar(frame)); }
    const char* className() const override { return "Toolbar"; }
    // A view's, and barStyle (0 default, 1 black) and tintColor.
    const PropertyTable& settableProperties() const override;

    const std::vector<Ref<BarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<Ref<BarButtonItem>>);
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle);
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color>);

    // The frame, in the toolbar, of the item at the index.
    Rect frameOfItem(size_t index) const;

    void drawRect(GraphicsContext&, Rect) override;

protected:
    void layoutSubviewsForBoundsChange(Size oldSize) override;

private:
    explicit Toolbar(Rect frame);
    void rebuildItemViews();

    std::vector<Ref<BarButtonItem>> m_items;
    std::vector<Ref<View>> m_itemViews;
    BarStyle m_barStyle { BarStyle::Default };
    std::optional<Color> m_tintColor;
};

} // namespace platform
