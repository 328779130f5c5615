#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace varnel {

// What the paste reads of the clipboard beside its plain text, through the editor's clipboard
// (QClipboard maps the Windows formats "HTML Format" and "PNG" to "text/html" and "image/png").

// The HTML fragment; none when the clipboard holds no HTML.
[[nodiscard]] QCoro::Task<std::optional<QString>> getWindowsClipboardHtml();
// The picture as PNG file bytes; none when the clipboard holds no picture.
[[nodiscard]] QCoro::Task<std::optional<QByteArray>> getWindowsClipboardImage();

// The rules the readers apply to what they read, kept apart so that they hold on every platform.

// The copied part of clipboard HTML: what lies between "<!--StartFragment-->" and a later
// "<!--EndFragment-->", else everything from the first "<"; none without a "<".
[[nodiscard]] std::optional<QString> extractHtmlFragment(const QString& html);
// Table rows copied without their table get one around them.
[[nodiscard]] QString rewrapOrphanTableRows(const QString& html);
// A device-independent bitmap as a BMP file: the 14-byte file header in front of it; none for
// fewer than 40 bytes.
[[nodiscard]] std::optional<QByteArray> dibToBmp(const QByteArray& dib);

} // namespace varnel
