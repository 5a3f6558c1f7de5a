/*
 * Draws and runs a search bar: two private subviews, the text field and the Cancel button, draw
 * themselves from the bar's state through weak pointers, while the bar does the layout, the hit
 * testing and the editing. Touches are caught by the bar, mapped to a part by partAt, and acted on
 * only when the finger lifts over the part it went down on. Typing comes in through insertText and
 * keyDown. Both edits and clear-button taps pass through textChangedByUser, which restarts the
 * caret blink, redraws the field and tells the delegate. The caret blinks on a repeating timer
 * that runs only while the bar is first responder.
 */
#include "platform/ui/controls/SearchBar.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {
// Space around the field and between it and the Cancel button.
constexpr double margin = 6;
constexpr double fieldHeight = 31;
// Where the text starts in the field, after the magnifier.
constexpr double textInset = 26;
// Where it ends when the clear button shows.
constexpr double clearButtonSpace = 26;
constexpr double clearButtonRadius = 8;

// Scales only the colour channels and keeps alpha, so a red of 0.5 with factor 0.8 becomes 0.4.
Color darker(const Color& color, double factor)
{
    return Color::fromRGBA(color.red * factor, color.green * factor, color.blue * factor, color.alpha);
}

// The length in bytes of the last character of the UTF-8 text.
size_t lastCharacterLength(const std::string& text)
{
    // Walks back over UTF-8 continuation bytes, whose top two bits are 10, and stops at the first
    // lead or ASCII byte. For "aé" (61 C3 A9) start stops at 1 and the result is 2. Empty text
    // gives 0.
    size_t start = text.size();
    while (start > 0) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
            break;
    }
    return text.size() - start;
}

Color caretColor()
{
    return Color::fromRGBA(0.259, 0.420, 0.949, 1);
}
} // namespace

// The field: drawn from the bar's state, in its own bounds.
class SearchTextFieldView final : public View {
public:
    static Ref<SearchTextFieldView> create(SearchBar& bar) { return adoptRef(*new SearchTextFieldView(bar)); }
    const char* className() const override { return "SearchTextFieldView"; }

    // In the field's bounds.
    Rect textRect() const
    {
        // The clear button takes more room on the right than the plain end padding, so the text
        // area narrows once there is text. At width 200 it is 200 - 26 - 26 = 148 with text and
        // 200 - 26 - 8 = 166 without.
        auto* bar = m_bar.get();
        double right = bar && !bar->text().empty() ? clearButtonSpace : 8;
        return { textInset, 0, std::max(0.0, bounds().width() - textInset - right), bounds().height() };
    }
    Rect clearButtonRect() const
    {
        auto* bar = m_bar.get();
        // No rectangle at all while the text is empty, which clearButtonFrame and partAt take to
        // mean there is no button.
        if (!bar || bar->text().empty())
            return {};
        // A 16-point circle whose right edge sits 6 points inside the field, vertically centred:
        // at width 200 it spans x 178 to 194.
        return { bounds().width() - 14 - clearButtonRadius, bounds().height() / 2 - clearButtonRadius, 2 * clearButtonRadius, 2 * clearButtonRadius };
    }
    Rect caretRect() const
    {
        auto* bar = m_bar.get();
        if (!bar)
            return {};
        Rect text = textRect();
        // The caret follows the end of the text, clamped to the text area's right edge, which is
        // where drawRect puts the end of overlong text. Its height is the font size plus 4,
        // rounded: 18 for the 14-point font.
        double width = bar->text().empty() ? 0 : sizeWithFont(bar->text(), bar->font()).width;
        double height = std::round(bar->font().pointSize() + 4);
        double x = std::min(text.minX() + width, text.maxX());
        return { std::round(x), std::round((bounds().height() - height) / 2), 2, height };
    }

    void drawRect(GraphicsContext& context, Rect) override
    {
        auto* bar = m_bar.get();
        if (!bar)
            return;
        // The half-point inset puts the 1-point border on whole pixels; the radius of half the
        // height makes the ends fully round.
        Rect field = bounds().insetBy(0.5, 0.5);
        double radius = field.height() / 2;
        context.beginPath();
        context.addRoundedRect(field, radius);
        context.setFillColor(Color::whiteColor());
        context.fillPath();
        context.beginPath();
        context.addRoundedRect(field, radius);
        context.setStrokeColor(Color::white(0.45, 1));
        context.setLineWidth(1);
        context.strokePath();

        // The magnifier: a ring and its handle.
        double midY = bounds().height() / 2;
        context.setStrokeColor(Color::white(0.45, 1));
        context.setLineWidth(2);
        context.beginPath();
        context.addArc(13, midY - 1.5, 5, 0, 2 * std::numbers::pi, ArcDirection::Counterclockwise);
        context.strokePath();
        context.beginPath();
        context.moveToPoint(16.5, midY + 2);
        context.addLineToPoint(20.5, midY + 6);
        context.strokePath();

        Rect text = textRect();
        // With no text the placeholder is drawn grey and left-aligned; otherwise the text is drawn
        // black.
        const std::string& shown = bar->text().empty() ? bar->placeholder() : bar->text();
        if (!shown.empty()) {
            Size size = sizeWithFont(shown, bar->font());
            context.saveGState();
            context.clipToRect(text);
            context.setFillColor(bar->text().empty() ? Color::white(0.7, 1) : Color::black());
            // Text longer than the field shows its end, where the caret is.
            double x = bar->text().empty() ? text.minX() : std::min(text.minX(), text.maxX() - size.width);
            drawText(context, shown, bar->font(), { x, std::round((bounds().height() - size.height) / 2), size.width + 1, size.height }, LineBreak::Clip);
            context.restoreGState();
        }

        // Drawn only while there is text: a grey disc with a white cross of two 6-point diagonals.
        if (Rect clear = clearButtonRect(); !clear.isEmpty()) {
            context.beginPath();
            context.addArc(clear.midX(), clear.midY(), clearButtonRadius, 0, 2 * std::numbers::pi, ArcDirection::Counterclockwise);
            context.setFillColor(Color::white(0.7, 1));
            context.fillPath();
            context.setStrokeColor(Color::whiteColor());
            context.setLineWidth(1.5);
            context.beginPath();
            context.moveToPoint(clear.midX() - 3, clear.midY() - 3);
            context.addLineToPoint(clear.midX() + 3, clear.midY() + 3);
            context.moveToPoint(clear.midX() + 3, clear.midY() - 3);
            context.addLineToPoint(clear.midX() - 3, clear.midY() + 3);
            context.strokePath();
        }

        // The caret is drawn only in the on phase of the blink and only while the bar is first
        // responder.
        if (bar->caretIsVisible()) {
            context.setFillColor(caretColor());
            context.fillRect(caretRect());
        }
    }

private:
    explicit SearchTextFieldView(SearchBar& bar)
        : View({})
        , m_bar(bar)
    {
        // Touches are left to the bar, whose partAt decides what was hit.
        setUserInteractionEnabled(false);
    }

    // Weak, so the field never keeps the bar alive; every method returns early or empty once the
    // bar is gone.
    WeakPtr<SearchBar> m_bar;
};

namespace {
// The Cancel button: a bordered button in a darker shade of the bar.
class SearchCancelButtonView final : public View {
public:
    static Ref<SearchCancelButtonView> create(SearchBar& bar) { return adoptRef(*new SearchCancelButtonView(bar)); }
    const char* className() const override { return "SearchCancelButtonView"; }

    void setHighlighted(bool highlighted)
    {
        m_highlighted = highlighted;
        setNeedsDisplay();
    }

    void drawRect(GraphicsContext& context, Rect) override
    {
        auto* bar = m_bar.get();
        if (!bar)
            return;
        Rect button = bounds().insetBy(0.5, 0.5);
        Color tint = barColor(bar->barStyle(), bar->tintColor());
        context.saveGState();
        context.beginPath();
        context.addRoundedRect(button, 5);
        context.clip();
        // The fill is clipped to the rounded shape and darkened to 0.8 of the bar tint, or to 0.55
        // while pressed; the border uses 0.45.
        drawBarBackground(context, bounds(), darker(tint, m_highlighted ? 0.55 : 0.8));
        context.restoreGState();
        context.beginPath();
        context.addRoundedRect(button, 5);
        context.setStrokeColor(darker(tint, 0.45));
        context.setLineWidth(1);
        context.strokePath();
        Font font = Font::boldSystemFontOfSize(12);
        Size size = sizeWithFont("Cancel", font);
        context.setFillColor(Color::whiteColor());
        drawText(context, "Cancel", font, { 0, std::round((bounds().height() - size.height) / 2), bounds().width(), size.height }, LineBreak::Clip, TextAlignment::Center);
    }

private:
    explicit SearchCancelButtonView(SearchBar& bar)
        : View({})
        , m_bar(bar)
    {
        setUserInteractionEnabled(false);
    }

    WeakPtr<SearchBar> m_bar;
    bool m_highlighted { false };
};
} // namespace

const PropertyTable& SearchBar::settableProperties() const
{
    // Built once and chained to the View table. The tintColor and showsCancelButton entries go
    // through lambdas because those setters take an optional colour or an extra animation
    // argument.
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<SearchBar>("text", StringProperty {}, &SearchBar::setText),
            settableProperty<SearchBar>("placeholder", StringProperty {}, &SearchBar::setPlaceholder),
            settableProperty<SearchBar>("barStyle", EnumerationProperty<BarStyle> { { { "default", BarStyle::Default }, { "black", BarStyle::Black } } }, &SearchBar::setBarStyle),
            settableProperty<SearchBar>("tintColor", ColorProperty {}, [](SearchBar& bar, Color color) { bar.setTintColor(color); }),
            settableProperty<SearchBar>("showsCancelButton", BooleanProperty {}, [](SearchBar& bar, bool shows) { bar.setShowsCancelButton(shows); }),
        } };
    return table;
}

SearchBar::SearchBar(Rect frame)
    : View(frame)
    , m_font(Font::systemFontOfSize(14))
{
    // Clipping hides the Cancel button while it waits past the right edge.
    setClipsToBounds(true);
    auto field = SearchTextFieldView::create(*this);
    auto cancel = SearchCancelButtonView::create(*this);
    addSubview(field);
    addSubview(cancel);
    // The bar keeps its own references to both parts; the parts point back only weakly.
    m_field = field.ptr();
    m_cancelButton = cancel.ptr();
    // Places the parts right away, before any bounds change calls layoutParts again.
    layoutParts();
}

SearchBar::~SearchBar() = default;

void SearchBar::setText(std::string text)
{
    m_text = std::move(text);
    // Only the field is redrawn; the delegate hears nothing of programmatic changes.
    m_field->setNeedsDisplay();
}

void SearchBar::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    m_field->setNeedsDisplay();
}

void SearchBar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    setNeedsDisplay();
    // The Cancel button derives its colours from the bar's style and tint, so it is redrawn with
    // the bar.
    m_cancelButton->setNeedsDisplay();
}

void SearchBar::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    setNeedsDisplay();
    m_cancelButton->setNeedsDisplay();
}

void SearchBar::setShowsCancelButton(bool shows, Animated animated)
{
    // An unchanged value returns early, so no empty animation is started.
    if (shows == m_showsCancelButton)
        return;
    m_showsCancelButton = shows;
    if (animated == Animated::Yes) {
        View::beginAnimations("searchBarCancelButton");
        View::setAnimationDuration(cancelButtonAnimationDuration);
    }
    // The new frames and alpha are set inside the animation block, so the field narrows and the
    // button slides and fades together.
    layoutParts();
    if (animated == Animated::Yes)
        View::commitAnimations();
}

Rect SearchBar::textFieldFrame() const
{
    // In a 320 by 44 bar the height is min(31, 44 - 12) = 31 and y is round(6.5) = 7. The width is
    // 308, or 308 - 66 = 242 with the Cancel button.
    double height = std::max(0.0, std::min(fieldHeight, bounds().height() - 2 * margin));
    double width = bounds().width() - 2 * margin - (m_showsCancelButton ? cancelButtonWidth + margin : 0);
    return { margin, std::round((bounds().height() - height) / 2), std::max(0.0, width), height };
}

Rect SearchBar::cancelButtonFrame() const
{
    Rect field = textFieldFrame();
    // Shown, the button sits at 320 - 6 - 60 = 254, leaving a 6-point gap after the field's end at
    // 248. Hidden, it waits at 326, just beyond the clipped right edge, so the animation slides it
    // in.
    double x = m_showsCancelButton ? bounds().width() - margin - cancelButtonWidth : bounds().width() + margin;
    return { x, field.minY(), cancelButtonWidth, field.height() };
}

Rect SearchBar::clearButtonFrame() const
{
    Rect clear = static_cast<SearchTextFieldView&>(*m_field).clearButtonRect();
    // Translates the field-local rectangle into the bar's coordinates, keeping an empty result
    // empty.
    return clear.isEmpty() ? clear : clear.offsetBy(textFieldFrame().minX(), textFieldFrame().minY());
}

Rect SearchBar::caretFrame() const
{
    return static_cast<SearchTextFieldView&>(*m_field).caretRect().offsetBy(textFieldFrame().minX(), textFieldFrame().minY());
}

void SearchBar::layoutParts()
{
    m_field->setFrame(textFieldFrame());
    m_cancelButton->setFrame(cancelButtonFrame());
    // The alpha goes with the frames, so the button fades as well as slides when animated.
    m_cancelButton->setAlpha(m_showsCancelButton ? 1 : 0);
}

void SearchBar::layoutSubviewsForBoundsChange(Size oldSize)
{
    View::layoutSubviewsForBoundsChange(oldSize);
    layoutParts();
}

void SearchBar::insertText(const std::string& text)
{
    if (text.empty())
        return;
    m_text += text;
    textChangedByUser();
}

bool SearchBar::keyDown(Key key)
{
    if (!isFirstResponder())
        return false;
    // Holds the bar alive while delegate calls run, since a delegate may release it.
    Ref<SearchBar> protectedThis { *this };
    switch (key) {
    case Key::Backspace:
        if (!m_text.empty()) {
            // Removes a whole UTF-8 character, not just one byte; Backspace on empty text is still
            // reported as handled.
            m_text.erase(m_text.size() - lastCharacterLength(m_text));
            textChangedByUser();
        }
        return true;
    case Key::Return:
        if (auto* delegate = m_delegate.get())
            delegate->searchBarSearchButtonClicked(*this);
        return true;
    case Key::Escape:
        if (auto* delegate = m_delegate.get())
            delegate->searchBarCancelButtonClicked(*this);
        return true;
    case Key::Other:
        return false;
    }
    return false;
}

void SearchBar::textChangedByUser()
{
    Ref<SearchBar> protectedThis { *this };
    // Restarting puts the caret back in its on phase, so it stays solid while the user types.
    if (isFirstResponder())
        restartCaret();
    m_field->setNeedsDisplay();
    if (auto* delegate = m_delegate.get())
        delegate->searchBarTextDidChange(*this, m_text);
}

void SearchBar::restartCaret()
{
    m_caretOn = true;
    m_field->setNeedsDisplay();
    // Each restart replaces the handle with a fresh repeating timer that flips the caret every
    // half second. The callback holds only a weak pointer and does nothing once the bar is gone.
    m_caretTimer = Timer::scheduledTimer(caretBlinkInterval, Repeats::Yes, [weakThis = WeakPtr<SearchBar> { *this }](Timer&) {
        if (auto* bar = weakThis.get()) {
            bar->m_caretOn = !bar->m_caretOn;
            bar->m_field->setNeedsDisplay();
        }
    });
}

void SearchBar::didBecomeFirstResponder()
{
    restartCaret();
    if (auto* delegate = m_delegate.get())
        delegate->searchBarTextDidBeginEditing(*this);
}

void SearchBar::didResignFirstResponder()
{
    // Dropping the handle and turning the caret off means caretIsVisible stays false until editing
    // begins again.
    m_caretTimer = nullptr;
    m_caretOn = false;
    m_field->setNeedsDisplay();
}

void SearchBar::drawRect(GraphicsContext& context, Rect)
{
    drawBarBackground(context, bounds(), barTint());
}

SearchBar::Part SearchBar::partAt(Point point) const
{
    // The Cancel button is tested first, with 3 extra points on each side and 6 above and below.
    // The clear button comes next, grown 6 points all round, because it lies inside the field. The
    // field itself is grown by the margin.
    if (m_showsCancelButton && cancelButtonFrame().insetBy(-margin / 2, -margin).contains(point))
        return Part::CancelButton;
    if (Rect clear = clearButtonFrame(); !clear.isEmpty() && clear.insetBy(-6, -6).contains(point))
        return Part::ClearButton;
    if (textFieldFrame().insetBy(-margin, -margin).contains(point))
        return Part::Field;
    return Part::None;
}

void SearchBar::touchesBegan(const TouchSet& touches, Event&)
{
    // Only the first touch counts; the part it lands on is remembered until the touch ends or is
    // cancelled.
    m_pressedPart = partAt(touches.front()->locationInView(this));
    if (m_pressedPart == Part::CancelButton)
        static_cast<SearchCancelButtonView&>(*m_cancelButton).setHighlighted(true);
}

void SearchBar::touchesEnded(const TouchSet& touches, Event&)
{
    Ref<SearchBar> protectedThis { *this };
    // The pressed part is cleared and the highlight dropped before anything else, so an early
    // return leaves no stale state.
    Part pressed = std::exchange(m_pressedPart, Part::None);
    static_cast<SearchCancelButtonView&>(*m_cancelButton).setHighlighted(false);
    // A touch that ends over a different part, or began on none, does nothing.
    if (pressed == Part::None || partAt(touches.front()->locationInView(this)) != pressed)
        return;
    // Cancel reports to the delegate without starting editing.
    if (pressed == Part::CancelButton) {
        if (auto* delegate = m_delegate.get())
            delegate->searchBarCancelButtonClicked(*this);
        return;
    }
    if (!isFirstResponder()) {
        // A delegate answering false stops the tap here, so the clear button cannot empty the text
        // without editing being allowed.
        if (auto* delegate = m_delegate.get(); delegate && !delegate->searchBarShouldBeginEditing(*this))
            return;
        becomeFirstResponder();
    }
    if (pressed == Part::ClearButton && !m_text.empty()) {
        // Clearing is a user edit, so the caret restarts and the delegate is told of the empty
        // text.
        m_text.clear();
        textChangedByUser();
    }
}

void SearchBar::touchesCancelled(const TouchSet&, Event&)
{
    m_pressedPart = Part::None;
    static_cast<SearchCancelButtonView&>(*m_cancelButton).setHighlighted(false);
}

} // namespace platform
