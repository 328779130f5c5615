#pragma once

#include <QColor>
#include <QString>

namespace varnel {

/// The colour text the application's own pickers store in documents.
struct HexColor {
    /// "#" and eight lower-case hexadecimal digits, alpha first; each channel (0 to 1) times 255
    /// to the nearest whole number, halves away from zero.
    [[nodiscard]] static QString toAlphaHex(const QColor& color);
};

} // namespace varnel
