/*
 * Paints the word "placeholder" in the middle of the box, with the editor's text font and colour
 * if there is a service.
 */
#include "editor/block_component/placeholder_block_component.h"

#include "service/editor_service.h"

#include <QPainter>

namespace scrivlet {

PlaceholderBlockComponent::PlaceholderBlockComponent(NodePtr node, EditorService* service)
    : BlockComponentWidget(std::move(node), service)
{}

void PlaceholderBlockComponent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (service()) {
        const auto& text = service()->editorStyle().textStyleConfiguration.text;
        painter.setFont(text.font(font()));
        // Without a configured colour the painter keeps the pen it started with.
        if (text.color)
            painter.setPen(*text.color);
    }
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("placeholder"));
}

} // namespace scrivlet
