/*
 * Parses three colour notations, tried in turn, and writes colours back in the 0x form, which the
 * hex pattern reads again.
 */
#include "infra/pure/color_extension.h"

#include <QRegularExpression>

namespace scrivlet {

std::optional<ScrivletColor> tryToColor(const QString& text)
{
    static const QRegularExpression rgb(QStringLiteral(R"(^rgb\((\d+),\s*(\d+),\s*(\d+)\)$)"));
    static const QRegularExpression rgba(
        QStringLiteral(R"(^rgba\((\d+),\s*(\d+),\s*(\d+),\s*([\d.]+)\)$)"));
    static const QRegularExpression hex(
        QStringLiteral(R"(^(0x|#)([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$)"));

    // Only the low 8 bits count (256 gives 0); digits beyond 64 bits keep their low bits too.
    auto low8 = [](const QString& digits) {
        unsigned value = 0;
        for (QChar c : digits)
            value = (value * 10 + unsigned(c.digitValue())) & 0xff;
        return int(value);
    };

    if (auto m = rgb.match(text); m.hasMatch())
        return ScrivletColor{255, low8(m.captured(1)), low8(m.captured(2)), low8(m.captured(3))};
    if (auto m = rgba.match(text); m.hasMatch()) {
        bool ok = false;
        const double a = m.captured(4).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // Truncates, then wraps: 0.5 gives 127, 1 gives 255, and 2 gives 510 & 0xff = 254.
        const int alpha = int(qint64(a * 255) & 0xff);
        return ScrivletColor{alpha, low8(m.captured(1)), low8(m.captured(2)), low8(m.captured(3))};
    }
    if (auto m = hex.match(text); m.hasMatch()) {
        const QString digits = m.captured(2);
        const quint32 value = digits.toUInt(nullptr, 16);
        // Six digits carry no alpha and count as opaque; "0x80ff0000" gives alpha 128.
        const int alpha = digits.size() == 8 ? int(value >> 24) : 255;
        return ScrivletColor{alpha, int(value >> 16 & 0xff), int(value >> 8 & 0xff),
                             int(value & 0xff)};
    }
    return std::nullopt;
}

QString toHex(const ScrivletColor& color)
{
    // Zero padding keeps the width at eight digits when alpha is below 16.
    return QStringLiteral("0x%1").arg(color.argb(), 8, 16, QLatin1Char('0')).toLower();
}

} // namespace scrivlet
