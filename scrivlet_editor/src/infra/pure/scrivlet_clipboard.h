#pragma once

#include <QFuture>
#include <QString>
#include <optional>

namespace scrivlet {

// What paste reads: the clipboard's plain text, or none.
struct ScrivletClipboardData {
    std::optional<QString> text;
};

// The editor's clipboard access (plain text only). The desktop half installs a backend; without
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
    };

    static QFuture<ScrivletClipboardData> getData();
    // Nothing for none.
    static QFuture<void> setData(const std::optional<QString>& text);
    static void setBackend(Backend* backend);
};

} // namespace scrivlet
