// A search field in a bar: a rounded white field with a magnifier, the
// text or a grey placeholder, a clear button while there is text and a
// blinking caret while it is the first responder; optionally a Cancel
// button at the right, which slides in and out. Typed text goes in at the
// end; Backspace takes off the last character, Return searches and Escape
// cancels. The bar is drawn like a toolbar, in its style or tint.
#pragma once

#include "platform/base/WeakPtr.h"
#include "platform/graphics/Font.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/ScrollView.h"

#include <optional>
#include <string>

namespace platform {

class SearchBar;

// Kept as settings; the field neither corrects nor capitalizes.
enum class TextAutocorrectionType {
    Default = 0,
    No = 1,
    Yes = 2,
};

enum class TextAutocapitalizationType {
    None = 0,
    Words = 1,
    Sentences = 2,
    AllCharacters = 3,
};

// Told of the user's editing. Every message is optional.
class SearchBarDelegate : public virtual CanMakeWeakPtr {
public:
    virtual ~SearchBarDelegate() = default;
    // Asked when a tap would start editing; false keeps the bar as it is.
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    // The bar became the first responder.
    virtual void searchBarTextDidBeginEditing(SearchBar&) { }
    // The user typed, deleted or cleared; not told of setText.
    virtual void searchBarTextDidChange(SearchBar&, const std::string&) { }
    // Return.
    virtual void searchBarSearchButtonClicked(SearchBar&) { }
    // The Cancel button or Escape.
    virtual void searchBarCancelButtonClicked(SearchBar&) { }
};

class SearchBar : public View {
public:
    // The caret shows for this long, then hides for as long.
    static constexpr double caretBlinkInterval = 0.5;
    static constexpr double cancelButtonAnimationDuration = 0.3;
    static constexpr double cancelButtonWidth = 60;
    // The usual height of the bar.
    static constexpr double defaultHeight = 44;

    static Ref<SearchBar> create(Rect frame = {}) { return adoptRef(*new SearchBar(frame)); }
    ~SearchBar() override;
    const char* className() const override { return "SearchBar"; }
    // A view's, and text, placeholder, barStyle (0 default, 1 black),
    // tintColor and showsCancelButton.
    const PropertyTable& settableProperties() const override;

    SearchBarDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(SearchBarDelegate* delegate) { m_delegate = delegate; }

    const std::string& text() const { return m_text; }
    void setText(std::string);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string);
    const Font& font() const { return m_font; }

    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle);
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color>);

    bool showsCancelButton() const { return m_showsCancelButton; }
    // Animated, the field narrows and the button slides in from the right
    // edge (or the reverse) over cancelButtonAnimationDuration.
    void setShowsCancelButton(bool, Animated = Animated::No);

    TextAutocorrectionType autocorrectionType() const { return m_autocorrectionType; }
    void setAutocorrectionType(TextAutocorrectionType type) { m_autocorrectionType = type; }
    TextAutocapitalizationType autocapitalizationType() const { return m_autocapitalizationType; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { m_autocapitalizationType = type; }

    // Where the parts are, in the bar's coordinates (their final place
    // while they move).
    Rect textFieldFrame() const;
    Rect cancelButtonFrame() const;
    // Inside the text field's frame; empty while there is no text.
    Rect clearButtonFrame() const;
    // The caret's rectangle in the bar, drawn while caretIsVisible().
    Rect caretFrame() const;
    bool caretIsVisible() const { return isFirstResponder() && m_caretOn; }

    bool canBecomeFirstResponder() const override { return true; }
    bool acceptsTextInput() const override { return true; }
    void insertText(const std::string&) override;
    bool keyDown(Key) override;

    void drawRect(GraphicsContext&, Rect) override;
    void touchesBegan(const TouchSet&, Event&) override;
    void touchesEnded(const TouchSet&, Event&) override;
    void touchesCancelled(const TouchSet&, Event&) override;

protected:
    explicit SearchBar(Rect frame);
    void layoutSubviewsForBoundsChange(Size oldSize) override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    friend class SearchTextFieldView;
    void layoutParts();
    void textChangedByUser();
    void restartCaret();
    Color barTint() const { return barColor(m_barStyle, m_tintColor); }

    WeakPtr<SearchBarDelegate> m_delegate;
    std::string m_text;
    std::string m_placeholder;
    Font m_font;
    BarStyle m_barStyle { BarStyle::Default };
    std::optional<Color> m_tintColor;
    bool m_showsCancelButton { false };
    TextAutocorrectionType m_autocorrectionType { TextAutocorrectionType::Default };
    TextAutocapitalizationType m_autocapitalizationType { TextAutocapitalizationType::Sentences };

    RefPtr<View> m_field;
    RefPtr<View> m_cancelButton;
    bool m_cancelHighlighted { false };
    bool m_caretOn { false };
    TimerHandle m_caretTimer;
    // The part a finger went down on.
    enum class Part {
        None,
        Field,
        ClearButton,
        CancelButton,
    };
    Part m_pressedPart { Part::None };
    Part partAt(Point) const;
};

} // namespace platform
