#pragma once

#include <QString>

class QWidget;

namespace varnel::test {

/// Saves `widget.grab()` as <build>/screenshots/<name>.png and gives the file's path.
QString saveScreenshot(QWidget* widget, const QString& name);

} // namespace varnel::test
