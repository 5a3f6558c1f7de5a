// A view that shows text: one font, one colour, aligned within its width
// and centred vertically, on as many lines as fit.
#pragma once

#include <optional>

#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

#include <string>

namespace platform {

class Label : public View {
public:
    static Ref<Label> create(Rect frame = {}) { return adoptRef(*new Label(frame)); }
    const char* className() const override { return "Label"; }
    // A view's, and text, textColor, font, numberOfLines,
    // adjustsFontSizeToFitWidth, minimumFontSize and textAlignment ("left",
    // "center" or "right").
    const PropertyTable& settableProperties() const override;

    const std::string& text() const { return m_text; }
    void setText(std::string);
    const Font& font() const { return m_font; }
    void setFont(Font);
    Color textColor() const { return m_textColor; }
    void setTextColor(Color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment);
    // At most this many lines (0: as many as fit); the last one shown is
    // cut off with an ellipsis when the text goes on.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int);
    // With adjustsFontSizeToFitWidth, text that does not fit is drawn at a
    // smaller size of the font: the largest, in steps of half a point, at
    // which it fits the label's width on one line (numberOfLines 1), or
    // within numberOfLines lines and the label's height (0: the height
    // only), but never below minimumFontSize (nor 1 point). What still does
    // not fit is cut off as without shrinking.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double);
    // The size the text is drawn at in the label's current bounds.
    double fittedFontSize() const;

    void drawRect(GraphicsContext&, Rect) override;

protected:
    explicit Label(Rect frame);

private:
    std::string m_text;
    Font m_font;
    Color m_textColor { Color::black() };
    TextAlignment m_alignment { TextAlignment::Left };
    int m_numberOfLines { 1 };
    bool m_adjustsFontSizeToFitWidth { false };
    double m_minimumFontSize { 0 };

    // The text laid out for the bounds size it was laid out in, kept from
    // frame to frame (shaping is most of a label's drawing) until the text,
    // the font, the lines or the size change.
    struct Layout {
        Size boundsSize;
        LaidOutText text;
    };
    std::optional<Layout> m_layout;
    void forgetLayout();
};

} // namespace platform
