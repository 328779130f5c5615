#include "editor/editor_component/page_block_component.h"

#include "service/editor_service.h"

namespace scrivlet {

PageBlockComponent::PageBlockComponent(NodePtr node, EditorService* service, QWidget* header)
    : BlockComponentWidget(std::move(node), service), m_header(header)
{
    if (header) {
        header->setParent(this);
        header->show();
    }
}

int PageBlockComponent::layoutContent(int width)
{
    if (!m_header)
        return 0;
    const int h =
        m_header->sizeHint().height() > 0 ? m_header->sizeHint().height() : m_header->height();
    m_header->setGeometry(0, 0, width, h);
    return h;
}

QMargins PageBlockComponent::childIndent() const
{
    const QMargins padding = service()->editorStyle().padding;
    return QMargins(padding.left(), 0, padding.right(), 0);
}

BlockComponentWidget* PageBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new PageBlockComponent(context.node, context.service, context.header);
}

NodePtr pageNode(NodeList children)
{
    return Node::create(QStringLiteral("page"), {}, std::move(children));
}

} // namespace scrivlet
