#pragma once

#include <QString>
#include <functional>

namespace scrivlet {

// Which addresses the editor hands on when a link is opened. Only "http", "https" and "mailto"
// reach the desktop; "varnel://" addresses go to the router the application installs and are
// refused while none is installed; every other scheme ("file:", custom ones) is refused.
enum class LinkLaunchTarget { desktop, appRouter, refused };

// `url` as safeLaunchUrl has normalised it.
[[nodiscard]] LinkLaunchTarget linkLaunchTarget(const QString& url);

using AppLinkRouter = std::function<void(const QString& url)>;
// An empty router uninstalls it.
void setAppLinkRouter(AppLinkRouter router);
[[nodiscard]] const AppLinkRouter& appLinkRouter();

// The question asked before several links open at once.
struct OpenLinksConfirmation {
    int count = 0;
    QString message;      // "Open N links?"
    QString confirmLabel; // "Open"
    QString cancelLabel;  // "Cancel"
};
[[nodiscard]] OpenLinksConfirmation openLinksConfirmation(int count);

// Shows the question and calls `done` with the answer, now or later. With no hook installed
// nothing opens.
using ConfirmOpenLinks =
    std::function<void(const OpenLinksConfirmation& question, std::function<void(bool)> done)>;
void setConfirmOpenLinks(ConfirmOpenLinks hook);
[[nodiscard]] const ConfirmOpenLinks& confirmOpenLinks();

} // namespace scrivlet
