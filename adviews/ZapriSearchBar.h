// The search bar of a search ad and of its search page: the platform's
// search bar, with the ad's tile image at its left on a background cut
// from the bar's own leftmost pixel column, so that tile and bar read as
// one strip. It lives with the ad views because the search ad view draws
// a picture of one; the search page shows a live one.
#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/SearchBar.h"

#include <optional>
#include <string>

namespace zapri {

class ZapriSearchBar : public platform::View {
public:
    // Without a tile image the inner bar fills the frame; with one it starts
    // right of the tile. The inner bar neither corrects nor capitalizes and
    // shows its Cancel button.
    static platform::Ref<ZapriSearchBar> create(platform::Rect frame, platform::Image* tileImage, platform::BarStyle barStyle, std::optional<platform::Color> tintColor)
    {
        return platform::adoptRef(*new ZapriSearchBar(frame, tileImage, barStyle, std::move(tintColor)));
    }

    const char* className() const override { return "ZapriSearchBar"; }

    // An image view of the frame's size: the search bar's leftmost pixel
    // column repeated across the width, with the tile image drawn over it
    // where a tile goes in the frame.
    static platform::Ref<platform::ImageView> tileImageViewWithFrame(platform::Rect frame, platform::Image* tileImage, platform::SearchBar&);

    platform::ImageView* tileImageView() const { return m_tileImageView.get(); }
    platform::SearchBar& searchBar() const { return m_searchBar.get(); }

    // Forwarded to the inner bar.
    bool becomeFirstResponder() { return m_searchBar->becomeFirstResponder(); }
    bool resignFirstResponder() { return m_searchBar->resignFirstResponder(); }
    const std::string& placeholder() const { return m_searchBar->placeholder(); }
    void setPlaceholder(std::string placeholder) { m_searchBar->setPlaceholder(std::move(placeholder)); }
    const std::string& text() const { return m_searchBar->text(); }
    void setText(std::string text) { m_searchBar->setText(std::move(text)); }
    platform::SearchBarDelegate* delegate() const { return m_searchBar->delegate(); }
    void setDelegate(platform::SearchBarDelegate* delegate) { m_searchBar->setDelegate(delegate); }
    // Always animated.
    void setShowsCancelButton(bool shows) { m_searchBar->setShowsCancelButton(shows, platform::Animated::Yes); }
    bool canBecomeFirstResponder() const override { return true; }

private:
    ZapriSearchBar(platform::Rect frame, platform::Image* tileImage, platform::BarStyle, std::optional<platform::Color> tintColor);

    platform::RefPtr<platform::ImageView> m_tileImageView;
    platform::Ref<platform::SearchBar> m_searchBar;
};

} // namespace zapri
