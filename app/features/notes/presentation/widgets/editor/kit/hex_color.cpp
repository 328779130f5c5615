/*
 * Writes a colour as alpha-first hexadecimal text, after converting other colour models to RGB.
 */
#include "features/notes/presentation/widgets/editor/kit/hex_color.h"

#include <algorithm>
#include <cmath>

namespace varnel {

QString HexColor::toAlphaHex(const QColor& color)
{
    const QColor rgb = color.toRgb();
    const auto channel = [](float value) {
        // An alpha of 0.75 gives about 191.25, rounds to 191 and is written "bf".
        const long byte = std::lround(double(value) * 255.0);
        return QStringLiteral("%1").arg(std::clamp(byte, 0L, 255L), 2, 16, QLatin1Char('0'));
    };
    return QLatin1Char('#') + channel(rgb.alphaF()) + channel(rgb.redF()) + channel(rgb.greenF()) +
           channel(rgb.blueF());
}

} // namespace varnel
