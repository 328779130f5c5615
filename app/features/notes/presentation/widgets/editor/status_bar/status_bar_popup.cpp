/*
 * Draws the status bar's popup cards and puts them into, or takes them out of, the window's
 * overlay host. A caller's placement decides where a card goes, once the card has been given its
 * size. The painting is a free function so that widgets other than `StatusPopupCard`, such as the
 * help dialog, get the same look.
 */
#include "features/notes/presentation/widgets/editor/status_bar/status_bar_popup.h"

#include "core/theme/app_colors_context.h"
#include "list_and_overlay/overlay_host.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnel {

StatusPopupCard::StatusPopupCard(int width, QMargins margins, QWidget* parent)
    : QWidget(parent), m_column(new QVBoxLayout(this))
{
    // The width is the card's own; the rows' hints give only its height. A layout constraint
    // would put the rows' minimum width in place of it, and rows without text would shrink to
    // nothing.
    setFixedWidth(width);
    m_column->setContentsMargins(margins);
    m_column->setSpacing(0);
}

void StatusPopupCard::paintEvent(QPaintEvent*)
{
    paintPopupCard(this);
}

void paintPopupCard(QWidget* widget)
{
    const AppColors& colors = AppColorsContext::colors(widget);
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the centred 1-px stroke sharp and inside the widget.
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, colors.surface);
    painter.setPen(QPen(colors.surfaceLight, 1));
    painter.drawPath(path);
}

void showStatusPopup(QWidget* context, StatusPopupCard* card, StatusPopupPlacement placement)
{
    auto* host = scrivlet::OverlayHost::of(context);
    scrivlet::OverlayHost::Options options;
    options.elevation = 8;
    options.radius = 8;
    options.shadowColor = AppColorsContext::colors(context).shadowDark;
    host->insert(
        card,
        [placement = std::move(placement)](const QSize& hostSize, QWidget* content) {
            // The size must be settled first, because the placement works from `content->size()`.
            content->adjustSize();
            return placement(hostSize, content->size());
        },
        std::move(options));
}

void closeStatusPopup(QWidget* card)
{
    // A null card, or one for which no host is found, is left alone.
    if (auto* host = card ? scrivlet::OverlayHost::find(card) : nullptr) {
        host->remove(card);
    }
}

void setTransparentScrollContent(QScrollArea* scroll, QWidget* content)
{
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // This has to follow `setWidget`, which turns the content's background filling on.
    content->setAutoFillBackground(false);
}

QRect rectInWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

} // namespace varnel
