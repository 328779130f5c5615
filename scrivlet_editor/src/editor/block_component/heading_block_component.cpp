/*
 * Turns a heading node into a text widget styled by its level. The builder passes its
 * configuration and optional style callback to each widget. The level is read from the node at
 * every style query, so nothing here needs refreshing when the attribute changes.
 */
#include "editor/block_component/heading_block_component.h"

#include "extensions/blocks/standard_block_nodes.h"

namespace scrivlet {

HeadingBlockComponentWidget::HeadingBlockComponentWidget(NodePtr node, EditorService* service,
                                                         BlockComponentConfiguration configuration,
                                                         HeadingTextStyleBuilder textStyleBuilder)
    : TextBlockComponentWidget(std::move(node), service, std::move(configuration)),
      m_textStyleBuilder(std::move(textStyleBuilder))
{}

int HeadingBlockComponentWidget::level() const
{
    return headingLevel(*node());
}

TextStyle HeadingBlockComponentWidget::defaultTextStyle(int level)
{
    static const double sizes[] = {32, 28, 24, 18, 18, 18};
    TextStyle style;
    style.fontWeight = 700;
    // The range test guards the index: level 2 reads sizes[1], which is 28, while 0 or 7 gets 18.
    style.fontSize = level >= 1 && level <= 6 ? sizes[level - 1] : 18;
    return style;
}

TextStyle HeadingBlockComponentWidget::blockTextStyle() const
{
    // An unset callback and one that returns nullopt for this level both lead to the built-in
    // style.
    if (m_textStyleBuilder)
        if (auto style = m_textStyleBuilder(level()))
            return *style;
    return defaultTextStyle(level());
}

QPointF HeadingBlockComponentWidget::blockKeyOffset() const
{
    const QMargins padding = configuration().padding(*node());
    return QPointF(padding.left(), padding.top());
}

BlockComponentWidget* HeadingBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new HeadingBlockComponentWidget(context.node, context.service, configuration,
                                           textStyleBuilder);
}

} // namespace scrivlet
