/*
 * Draws the number in front of a numbered list item and keeps it current. A content rebuild or a
 * sibling change leads to refreshLabel(), which caches the text of levelString() in m_label;
 * markerSize() and paintMarker() both read that cache and use the same labelFont(), so the
 * measured and the painted text agree. A changed label is handed to the next item's view, so a
 * renumbering passes down the run and stops where a label stays the same.
 */
#include "editor/block_component/numbered_list_block_component.h"

#include "editor/block_component/numbered_list_label.h"
#include "extensions/blocks/block_keys.h"
#include "service/editor_service.h"

#include <QFontMetricsF>
#include <QPainter>

namespace scrivlet {

void NumberedListBlockComponentWidget::rebuildContent()
{
    TextBlockComponentWidget::rebuildContent();
    refreshLabel();
}

void NumberedListBlockComponentWidget::siblingsChanged()
{
    refreshLabel();
}

void NumberedListBlockComponentWidget::refreshLabel()
{
    const QString label = levelString(*node());
    if (label == m_label)
        return;
    // An empty old label means this view is getting its first number, and then the next item is
    // not told.
    const bool first = m_label.isEmpty();
    m_label = label;
    // The new text can be wider, as from "9." to "10.", so a repaint alone would not do.
    markNeedsLayout();
    update();
    if (first)
        return;
    // Only the first item of a run sets the start: the next item's number follows this one.
    if (const auto next = node()->next(); next && next->type() == BlockTypes::numberedList)
        if (auto* view = service()->viewOf(next.get()))
            if (auto* numbered = qobject_cast<NumberedListBlockComponentWidget*>(view))
                numbered->refreshLabel();
}

QFont NumberedListBlockComponentWidget::labelFont() const
{
    const auto& base = service()->editorStyle().textStyleConfiguration.text;
    return base.combine(configuration().textStyle(*node())).font(font());
}

QSizeF NumberedListBlockComponentWidget::markerSize() const
{
    const QFontMetricsF metrics(labelFont());
    return QSizeF(metrics.horizontalAdvance(m_label), metrics.height());
}

void NumberedListBlockComponentWidget::paintMarker(QPainter& painter, const QRectF& box) const
{
    const auto& base = service()->editorStyle().textStyleConfiguration.text;
    painter.setFont(labelFont());
    painter.setPen(base.color.value_or(palette().color(QPalette::Text)));
    painter.setLayoutDirection(richText().inputs().textDirection);
    painter.drawText(box, Qt::AlignCenter, m_label);
}

BlockComponentWidget* NumberedListBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new NumberedListBlockComponentWidget(context.node, context.service, configuration);
}

} // namespace scrivlet
