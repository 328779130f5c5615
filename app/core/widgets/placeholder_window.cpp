/*
 * Opens at 1100 × 720 with one centred text label that fills the window through its layout.
 */
#include "core/widgets/placeholder_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace varnel {

PlaceholderWindow::PlaceholderWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("varnel"));
    resize(1100, 720);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("varnel"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

} // namespace varnel
