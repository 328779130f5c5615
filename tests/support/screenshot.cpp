#include "screenshot.h"

#include <QDir>
#include <QWidget>

namespace varnel::test {

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QDir dir(QStringLiteral(VARNEL_SCREENSHOT_DIR));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path) ? path : QString();
}

} // namespace varnel::test
