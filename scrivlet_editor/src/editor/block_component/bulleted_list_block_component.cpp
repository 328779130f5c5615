/*
 * Draws the bullet of a list item, or hands its place to a widget from the icon builder. The glyph
 * follows the nesting depth, and measuring and painting use the same font and glyph, so the
 * painted bullet matches the size reported for it.
 */
#include "editor/block_component/bulleted_list_block_component.h"

#include "extensions/blocks/block_keys.h"
#include "service/editor_service.h"

#include <QFontMetricsF>
#include <QPainter>

namespace scrivlet {

BulletedListBlockComponentWidget::BulletedListBlockComponentWidget(
    NodePtr node, EditorService* service, BlockComponentConfiguration configuration,
    BulletIconBuilder iconBuilder)
    : TextBlockComponentWidget(std::move(node), service, std::move(configuration)),
      m_iconBuilder(std::move(iconBuilder))
{
    // The node parameter has been moved from by now, so the icon is built from the stored node.
    // This happens once per view.
    if (m_iconBuilder)
        setMarkerWidget(m_iconBuilder(*this->node()));
}

QString BulletedListBlockComponentWidget::bulletFor(const Node& node)
{
    int level = 0;
    // Only bulleted ancestors count, so a different block type in between adds no depth. Depths 0,
    // 1 and 2 take the three glyphs in turn, and depth 3 starts again at the first.
    for (const Node* p = node.parent(); p; p = p->parent())
        if (p->type() == BlockTypes::bulletedList)
            ++level;
    static const QString icons[] = {QStringLiteral("\u25CF"), QStringLiteral("\u25EF"),
                                    QStringLiteral("\u25A1")};
    return icons[level % 3];
}

void BulletedListBlockComponentWidget::rebuildContent()
{
    TextBlockComponentWidget::rebuildContent();
}

QFont BulletedListBlockComponentWidget::bulletFont() const
{
    // Half the text size.
    const auto& text = service()->editorStyle().textStyleConfiguration.text;
    QFont f = text.font(font());
    // A 16-pixel text gives an 8-pixel bullet; the minimum of 1 is there because Qt rejects a
    // pixel size of zero.
    f.setPixelSize(qMax(1, qRound(text.fontSize.value_or(16) * 0.5)));
    return f;
}

QSizeF BulletedListBlockComponentWidget::markerSize() const
{
    // A custom icon is a widget of its own, so no glyph is measured.
    if (m_iconBuilder)
        return {};
    const QFontMetricsF metrics(bulletFont());
    return QSizeF(metrics.horizontalAdvance(bulletFor(*node())), metrics.height());
}

void BulletedListBlockComponentWidget::paintMarker(QPainter& painter, const QRectF& box) const
{
    const auto& text = service()->editorStyle().textStyleConfiguration.text;
    painter.setFont(bulletFont());
    painter.setPen(text.color.value_or(palette().color(QPalette::Text)));
    painter.drawText(box, Qt::AlignCenter, bulletFor(*node()));
}

BlockComponentWidget* BulletedListBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new BulletedListBlockComponentWidget(context.node, context.service, configuration,
                                                iconBuilder);
}

} // namespace scrivlet
