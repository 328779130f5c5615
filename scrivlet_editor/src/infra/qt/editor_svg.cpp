/*
 * Renders a bundled SVG icon into a transparent pixmap and paints that on a widget of fixed size.
 * The widget's own painting goes through pixmap() too, so it matches what other painters get;
 * nothing is cached, and each call renders anew.
 */
#include "infra/qt/editor_svg.h"

#include "infra/pure/editor_icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace scrivlet {

EditorSvg::EditorSvg(const QString& name, std::optional<int> width, std::optional<int> height,
                     std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), m_name(name),
      m_size(width.value_or(EditorIcons::defaultSize), height.value_or(EditorIcons::defaultSize)),
      m_color(color)
{
    setFixedSize(m_size);
}

QPixmap EditorSvg::pixmap(qreal devicePixelRatio) const
{
    // Sized in device pixels: a 20 by 20 icon at ratio 2 gets 40 by 40, while painting below still
    // uses 20 by 20 coordinates.
    QPixmap pixmap(m_size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(EditorIcons::resourcePath(m_name));
    // An icon that cannot be loaded gives a transparent pixmap of the full size, not a null one.
    if (!renderer.isValid())
        return pixmap;
    QPainter painter(&pixmap);
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(m_size)));
    if (m_color) {
        // Source-in keeps the icon's coverage and replaces its colours, which works only because
        // the background was left transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(m_size)), *m_color);
    }
    return pixmap;
}

void EditorSvg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap(devicePixelRatioF()));
}

} // namespace scrivlet
