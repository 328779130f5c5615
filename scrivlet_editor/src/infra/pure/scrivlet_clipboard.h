#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

namespace scrivlet {

// What paste reads: the clipboard's plain text, or none.
struct ScrivletClipboardData {
    std::optional<QString> text;
};

// The editor's clipboard access. Writes are plain text only; besides the text, a paste can ask for
// the HTML and the picture other programs put there. The desktop half installs a backend; without
// one the clipboard reads as empty and writes go nowhere.
class ScrivletClipboard
{
public:
    class Backend
    {
    public:
        virtual ~Backend() = default;
        [[nodiscard]] virtual std::optional<QString> readText() = 0;
        virtual void writeText(const QString& text) = 0;
        // The "text/html" part; none when there is none.
        [[nodiscard]] virtual std::optional<QString> readHtml() { return std::nullopt; }
        // The picture as PNG file bytes; none when there is none.
        [[nodiscard]] virtual std::optional<QByteArray> readImage() { return std::nullopt; }
    };

    static QFuture<ScrivletClipboardData> getData();
    // Nothing for none.
    static QFuture<void> setData(const std::optional<QString>& text);
    static QFuture<std::optional<QString>> getHtml();
    static QFuture<std::optional<QByteArray>> getImage();
    static void setBackend(Backend* backend);
};

} // namespace scrivlet
