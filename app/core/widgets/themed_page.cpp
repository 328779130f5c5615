#include "core/widgets/themed_page.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/focus_marks.h"
#include "list_and_overlay/focus_order.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>

namespace varnel {

ThemedPage::ThemedPage(QWidget* parent) : QWidget(parent)
{
    FocusMarks::install();
}

void ThemedPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColorsContext::colors(this).background);
}

void ThemedPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_escapeButton && m_escapeButton->isVisible() && m_escapeButton->isEnabled()) {
            event->accept();
            m_escapeButton->click();
            return;
        }
        // The page's own title bar, not one of a page inside it.
        for (auto* bar : findChildren<AppTopBar*>()) {
            QWidget* page = bar->parentWidget();
            while (page && !qobject_cast<ThemedPage*>(page)) {
                page = page->parentWidget();
            }
            QWidget* back = bar->backButton();
            if (page == this && bar->isVisible() && back && back->isVisible() &&
                back->isEnabled()) {
                event->accept();
                Q_EMIT bar->backPressed();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

bool ThemedPage::focusNextPrevChild(bool next)
{
    // A page inside another leaves the move to the outer one; a hidden page (one being covered
    // or popped) leaves it to the window.
    for (QWidget* up = parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<ThemedPage*>(up)) {
            return QWidget::focusNextPrevChild(next);
        }
    }
    if (isVisible() && scrivlet::moveFocusInVisualOrder(this, next)) {
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

} // namespace varnel
