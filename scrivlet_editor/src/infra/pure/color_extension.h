#pragma once

#include <QString>
#include <optional>

namespace scrivlet {

// A colour as four 8-bit components (the stored and parsed forms are 8-bit exact); the
// fractional form is component / 255.
struct ScrivletColor {
    int alpha = 255;
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const ScrivletColor&) const = default;
    [[nodiscard]] double alphaF() const { return alpha / 255.0; }
    [[nodiscard]] double redF() const { return red / 255.0; }
    [[nodiscard]] double greenF() const { return green / 255.0; }
    [[nodiscard]] double blueF() const { return blue / 255.0; }
    [[nodiscard]] quint32 argb() const
    {
        return quint32(alpha) << 24 | quint32(red) << 16 | quint32(green) << 8 | quint32(blue);
    }
};

// The colour a stored text names: "rgb(r, g, b)", "rgba(r, g, b, a)", "#rrggbb", "0xaarrggbb"...
[[nodiscard]] std::optional<ScrivletColor> tryToColor(const QString& text);
// The stored form of a colour: "0x" + eight lower-case digits, alpha first.
[[nodiscard]] QString toHex(const ScrivletColor& color);

} // namespace scrivlet
