/*
 * Keeps a table of builders keyed by node type and uses it to make the view of each node.
 * Registration fills the table; building then looks up the node's type, asks that builder to
 * validate the node, and falls back first to the error builder and then to a placeholder box.
 */
#include "service/block_component_renderer.h"

#include "editor/block_component/placeholder_block_component.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "scrivlet/core/argument_error.h"

namespace scrivlet {

std::vector<BlockComponentWidget*> BlockComponentRendererService::buildList(const NodeList& nodes,
                                                                            EditorService* service)
{
    std::vector<BlockComponentWidget*> views;
    views.reserve(nodes.size());
    for (const auto& node : nodes)
        views.push_back(build(node, service));
    return views;
}

void BlockComponentRenderer::registerBuilder(const QString& type,
                                             std::shared_ptr<BlockComponentBuilder> builder)
{
    ScrivletEditorLog::editor().info(QStringLiteral("register block component builder for type(") +
                                     type + QStringLiteral(")"));
    // Both checks run before the table is touched. Without the second, emplace would silently keep
    // the old builder for a repeated type.
    if (type.isEmpty())
        throw ArgumentError(QStringLiteral("type should not be empty"));
    if (m_builders.contains(type))
        throw ArgumentError(QStringLiteral("type(") + type +
                            QStringLiteral(") has been registered"));
    m_builders.emplace(type, std::move(builder));
}

void BlockComponentRenderer::registerAll(const BlockComponentBuilderMap& builders)
{
    // Entries before a failing one stay registered, as nothing is rolled back.
    for (const auto& [type, builder] : builders)
        registerBuilder(type, builder);
}

BlockComponentBuilder* BlockComponentRenderer::blockComponentBuilder(const QString& type) const
{
    const auto it = m_builders.find(type);
    // The caller gets a borrowed pointer; the table keeps its share of the builder.
    return it == m_builders.end() ? nullptr : it->second.get();
}

BlockComponentBuilder* BlockComponentRenderer::blockComponentSelectable(const QString& type) const
{
    return blockComponentBuilder(type);
}

BlockComponentWidget* BlockComponentRenderer::build(const NodePtr& node, EditorService* service,
                                                    QWidget* header)
{
    const BlockComponentContext context{node, header, service};
    auto* builder = blockComponentBuilder(node->type());
    if (builder && builder->validate(*node))
        return builder->build(context);
    // The error builder's validate is not asked, so its build must cope with a node of any type.
    if (auto* errorBuilder = blockComponentBuilder(errorBlockComponentBuilderKey))
        return errorBuilder->build(context);
    return new PlaceholderBlockComponent(node, service);
}

} // namespace scrivlet
