/*
 * The name is fixed at compile time for three platforms; only the last branch asks Qt at run time.
 */
#include "core/utils/platform_name.h"

#include <QSysInfo>

namespace varnel {

QString platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::productType().toLower();
#endif
}

} // namespace varnel
