#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <optional>

namespace scrivlet {

// The largest pixel size a font is given; stored sizes beyond it are not applied.
inline constexpr double maxFontPixelSize = 1000;

// A partial text style: unset fields inherit. `combine` lets the other style's set fields win,
// while the decorations (underline, line-through) add up.
struct TextStyle {
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;
    std::optional<int> fontWeight;
    std::optional<bool> italic;
    std::optional<QColor> color;
    std::optional<QColor> backgroundColor;
    bool underline = false;
    bool lineThrough = false;
    // Line height as a factor of the font size.
    std::optional<double> height;

    [[nodiscard]] TextStyle combine(const TextStyle& other) const;
    // `base` with this style's font fields applied.
    [[nodiscard]] QFont font(const QFont& base) const;
    [[nodiscard]] QTextCharFormat charFormat(const QFont& base) const;
    bool operator==(const TextStyle&) const = default;
};

} // namespace scrivlet
