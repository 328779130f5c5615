#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace varnel {
class VarnelApp;
}

namespace varnel::test {

/// Saves `widget.grab()` as <build>/screenshots/<name>.png and gives the file's path.
QString saveScreenshot(QWidget* widget, const QString& name);

/// Saves the window in the dark theme ("<name>_dark") and the light one ("<name>_light"), each
/// after its switch has ended and `settle` has let the views follow it; ends in the dark theme.
void saveThemedScreenshots(VarnelApp& app, const QString& name,
                           const std::function<void()>& settle);

} // namespace varnel::test
