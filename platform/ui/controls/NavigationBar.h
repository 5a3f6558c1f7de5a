// The bar along the top of a screen: it shows the top navigation item,
// its title centred and its left button at the left edge. Views a program
// adds to the bar (a spinner) stay above the item's.
#pragma once

#include "platform/ui/controls/BarButtonItem.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class NavigationBar;

// What a navigation bar shows for one level: a title and a left button.
class NavigationItem : public Object {
public:
    static Ref<NavigationItem> create(std::string title = {}) { return adoptRef(*new NavigationItem(std::move(title))); }

    const std::string& title() const { return m_title; }
    void setTitle(std::string);
    BarButtonItem* leftBarButtonItem() const { return m_leftBarButtonItem.get(); }
    void setLeftBarButtonItem(RefPtr<BarButtonItem>);

private:
    friend class NavigationBar;
    explicit NavigationItem(std::string title)
        : m_title(std::move(title))
    {
    }
    void changed();

    std::string m_title;
    RefPtr<BarButtonItem> m_leftBarButtonItem;
    WeakPtr<NavigationBar> m_bar;
};

class NavigationBar : public View {
public:
    static Ref<NavigationBar> create(Rect frame = {}) { return adoptRef(*new NavigationBar(frame)); }
    const char* className() const override { return "NavigationBar"; }
    // A view's, and barStyle (0 default, 1 black) and tintColor.
    const PropertyTable& settableProperties() const override;

    const std::vector<Ref<NavigationItem>>& items() const { return m_items; }
    void setItems(std::vector<Ref<NavigationItem>>);
    NavigationItem* topItem() const { return m_items.empty() ? nullptr : m_items.back().ptr(); }
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle);
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color>);

    // Where the top item's left button sits, or an empty rectangle.
    Rect leftButtonFrame() const;

    void drawRect(GraphicsContext&, Rect) override;

protected:
    void layoutSubviewsForBoundsChange(Size oldSize) override;

private:
    friend class NavigationItem;
    explicit NavigationBar(Rect frame);
    void topItemChanged();

    std::vector<Ref<NavigationItem>> m_items;
    RefPtr<View> m_leftButtonView;
    BarStyle m_barStyle { BarStyle::Default };
    std::optional<Color> m_tintColor;
};

} // namespace platform
