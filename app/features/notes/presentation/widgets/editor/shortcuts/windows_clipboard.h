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

} // namespace varnel
