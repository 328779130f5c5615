#include "plugins/link_safety.h"

namespace scrivlet {

bool isSafeLinkTarget(const QString& href)
{
    // Browsers and shells ignore control characters and white space inside a scheme.
    QString scheme;
    for (QChar c : href) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            continue;
        if (c == QLatin1Char(':'))
            break;
        if (!c.isLetterOrNumber() && c != QLatin1Char('+') && c != QLatin1Char('-') &&
            c != QLatin1Char('.'))
            return true; // a "/", "?" or "#" first: relative, no scheme
        scheme += c.toLower();
        if (scheme.size() > 16)
            return true;
    }
    static const QString blocked[] = {QStringLiteral("javascript"), QStringLiteral("vbscript"),
                                      QStringLiteral("data"), QStringLiteral("file")};
    for (const auto& b : blocked) {
        if (scheme == b && href.contains(QLatin1Char(':')))
            return false;
    }
    return true;
}

} // namespace scrivlet
