#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

namespace scrivlet {

// The URL validity test with the editor's settings: http, https, ftp or no scheme, a top-level
// domain, no underscore in the host, 1 to 2083 characters, not starting with "mailto:".
[[nodiscard]] bool isWebUrl(QString url);
// One or more groups of four Base64 characters (A-Z, a-z, 0-9, "+", "/"), the last one possibly
// two characters and "==" or three and "="; no white space, and never the empty text.
[[nodiscard]] bool isBase64(const QString& text);
// A scheme of letters and digits, "://", then neither "/" nor white space.
[[nodiscard]] bool isCustomUrL(const QString& text);
// A web address (http, https, ftp or no scheme, with a top-level domain, no underscore in the
// host, at most 2083 characters), a custom-scheme address, or a "mailto:"/"file:" text.
[[nodiscard]] bool isUri(const QString& text);

// How the desktop opens an address; the Qt half installs one (QDesktopServices).
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    [[nodiscard]] virtual bool canLaunch(const QString& url) = 0;
    virtual void launch(const QString& url) = 0;

    // Null when no desktop is attached; safeLaunchUrl then opens nothing.
    static UrlLauncher* current();
    static void setCurrent(UrlLauncher* launcher);
};

// Opens the link ("http://" put in front of a scheme-less one) where linkLaunchTarget allows;
// true whenever a link was given.
QFuture<bool> safeLaunchUrl(const std::optional<QString>& link);

// The hook the open-link commands and the link menu call; it holds safeLaunchUrl.
using EditorLaunchUrl = std::function<QFuture<bool>(const std::optional<QString>&)>;
[[nodiscard]] const EditorLaunchUrl& editorLaunchUrl();

} // namespace scrivlet
