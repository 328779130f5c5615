/*
 * Sorts link addresses by scheme and stores two process-wide hooks, the app link router and the
 * confirmation question, for callers to fetch and invoke.
 */
#include "infra/pure/link_launch_hooks.h"

#include <QUrl>

namespace scrivlet {

namespace {
AppLinkRouter& routerSlot()
{
    static AppLinkRouter router;
    return router;
}

ConfirmOpenLinks& confirmSlot()
{
    static ConfirmOpenLinks hook;
    return hook;
}
} // namespace

LinkLaunchTarget linkLaunchTarget(const QString& url)
{
    // Text without a scheme yields an empty string here and ends up refused.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
        scheme == QStringLiteral("mailto"))
        return LinkLaunchTarget::desktop;
    if (scheme == QStringLiteral("varnel"))
        return routerSlot() ? LinkLaunchTarget::appRouter : LinkLaunchTarget::refused;
    return LinkLaunchTarget::refused;
}

void setAppLinkRouter(AppLinkRouter router)
{
    routerSlot() = std::move(router);
}

// The function may be empty, so test it before calling.
const AppLinkRouter& appLinkRouter()
{
    return routerSlot();
}

OpenLinksConfirmation openLinksConfirmation(int count)
{
    return {count, QStringLiteral("Open %1 links?").arg(count), QStringLiteral("Open"),
            QStringLiteral("Cancel")};
}

void setConfirmOpenLinks(ConfirmOpenLinks hook)
{
    confirmSlot() = std::move(hook);
}

const ConfirmOpenLinks& confirmOpenLinks()
{
    return confirmSlot();
}

} // namespace scrivlet
