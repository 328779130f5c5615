/*
 * Sorts text into web addresses, custom-scheme addresses, URIs and Base64, and opens links. isUri
 * builds on isWebUrl and isCustomUrL; isWebUrl peels scheme, path, user part and port off the text
 * until a bare host is left for isIPv4 or isFqdn to judge. safeLaunchUrl does not use these tests:
 * it completes the scheme, lets linkLaunchTarget choose, and passes the text to the installed
 * UrlLauncher or to the app's router. The launcher pointer behind current and setCurrent is the
 * one piece of changeable shared state, and nothing here owns or locks it.
 */
#include "infra/pure/url_utils.h"

#include "infra/pure/link_launch_hooks.h"
#include "infra/pure/scrivlet_editor_log.h"

#include <QPromise>
#include <QRegularExpression>
#include <QUrl>

namespace scrivlet {

namespace {
// Returned by reference so that setCurrent can assign through it and current reads the same
// variable; null until a launcher is installed.
UrlLauncher*& launcherSlot()
{
    static UrlLauncher* launcher = nullptr;
    return launcher;
}

bool isIPv4(const QString& host)
{
    static const QRegularExpression rx(QStringLiteral(
        R"(^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$)"));
    return rx.match(host).hasMatch();
}

// Needs at least two labels, so "localhost" fails. One closing dot is dropped first:
// "example.com." is judged as "example.com", while "example.com.." keeps an empty label and fails.
bool isFqdn(const QString& host)
{
    QString h = host;
    if (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    const QStringList parts = h.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    static const QRegularExpression tld(
        QStringLiteral(R"(^([a-z\x{00a1}-\x{ffff}]{2,}|xn[a-z0-9-]{2,})$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!tld.match(parts.last()).hasMatch())
        return false;
    static const QRegularExpression label(QStringLiteral(R"(^[a-z\x{00a1}-\x{ffff}0-9-]+$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 63 || !label.match(part).hasMatch() ||
            part.startsWith(QLatin1Char('-')) || part.endsWith(QLatin1Char('-')))
            return false;
    }
    return true;
}

} // namespace

bool isWebUrl(QString url)
{
    if (url.isEmpty() || url.size() > 2083 || url.startsWith(QStringLiteral("mailto:")))
        return false;
    for (QChar c : url) {
        if (c.isSpace())
            return false;
    }
    const int schemeEnd = url.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) {
        const QString scheme = url.left(schemeEnd).toLower();
        if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https") &&
            scheme != QStringLiteral("ftp"))
            return false;
        url = url.mid(schemeEnd + 3);
    }
    // The three cuts together leave what stands before the first of these signs. They must come
    // before the search for "@", or "example.com/@user" would lose its host instead of its path.
    for (QChar sep : {QLatin1Char('#'), QLatin1Char('?'), QLatin1Char('/')}) {
        const int i = url.indexOf(sep);
        if (i >= 0)
            url = url.left(i);
    }
    if (const int at = url.lastIndexOf(QLatin1Char('@')); at >= 0)
        url = url.mid(at + 1);
    QString host = url;
    // A colon must be followed by a port from 1 to 65535; "example.com:" fails because the empty
    // text is no number.
    if (const int colon = url.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = url.left(colon);
        bool ok = false;
        const int port = url.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return false;
    }
    if (host.isEmpty() || host.contains(QLatin1Char('_')))
        return false;
    return isIPv4(host) || isFqdn(host);
}

bool isBase64(const QString& text)
{
    // A loop rather than a pattern: pictures pasted as Base64 run to megabytes, where a
    // backtracking pattern would hit its stack limit.
    const qsizetype n = text.size();
    if (n == 0 || n % 4 != 0)
        return false;
    auto base64 = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
               u == '+' || u == '/';
    };
    // Only closing signs count as padding. "TQ==" has its first two characters checked; "T==="
    // also has padding 2, and its second character then fails as "=" is not in the alphabet.
    const int padding = text.endsWith(QLatin1String("==")) ? 2
                        : text.endsWith(QLatin1Char('='))  ? 1
                                                           : 0;
    for (qsizetype i = 0; i < n - padding; ++i)
        if (!base64(text[i]))
            return false;
    return true;
}

bool isCustomUrL(const QString& text)
{
    static const QRegularExpression rx(QStringLiteral(R"(^[a-zA-Z0-9]+:\/\/[^\/\s].*$)"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    return rx.match(text).hasMatch();
}

bool isUri(const QString& text)
{
    if (isWebUrl(text) || isCustomUrL(text))
        return true;
    const QString lower = text.toLower();
    return lower.startsWith(QStringLiteral("mailto:")) || lower.startsWith(QStringLiteral("file:"));
}

UrlLauncher* UrlLauncher::current()
{
    return launcherSlot();
}

void UrlLauncher::setCurrent(UrlLauncher* launcher)
{
    launcherSlot() = launcher;
}

QFuture<bool> safeLaunchUrl(const std::optional<QString>& link)
{
    // Everything happens before the return, so the caller gets a future that is already finished.
    // Its value tells whether a link was given, not whether anything opened.
    QPromise<bool> promise;
    promise.start();
    if (!link) {
        promise.addResult(false);
        promise.finish();
        return promise.future();
    }
    QString text = *link;
    if (QUrl(text.trimmed()).scheme().isEmpty())
        text = QStringLiteral("http://") + text;
    text = text.trimmed();
    switch (linkLaunchTarget(text)) {
    case LinkLaunchTarget::desktop:
        if (UrlLauncher* launcher = UrlLauncher::current(); launcher && launcher->canLaunch(text))
            launcher->launch(text);
        break;
    case LinkLaunchTarget::appRouter:
        appLinkRouter()(text);
        break;
    case LinkLaunchTarget::refused:
        // Only the scheme is logged, which keeps the rest of the address out of the log.
        ScrivletEditorLog::editor().info(QStringLiteral("refused to open a link with scheme: ") +
                                         QUrl(text).scheme());
        break;
    }
    promise.addResult(true);
    promise.finish();
    return promise.future();
}

const EditorLaunchUrl& editorLaunchUrl()
{
    // Set on the first call and constant from then on, so the returned reference stays valid for
    // callers that keep it.
    static const EditorLaunchUrl hook = safeLaunchUrl;
    return hook;
}

} // namespace scrivlet
