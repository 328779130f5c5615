#pragma once

#include "editor/block_component/block_component_builder.h"

#include <map>
#include <memory>
#include <vector>

namespace scrivlet {

// Turns nodes into block views through the builder registered for their type.
class BlockComponentRendererService
{
public:
    virtual ~BlockComponentRendererService() = default;

    [[nodiscard]] virtual BlockComponentBuilder*
    blockComponentBuilder(const QString& type) const = 0;
    [[nodiscard]] virtual BlockComponentBuilder*
    blockComponentSelectable(const QString& type) const = 0;
    // The node's view, never null: a node no builder accepts gets the error builder's view or
    // the "placeholder" box.
    [[nodiscard]] virtual BlockComponentWidget* build(const NodePtr& node, EditorService* service,
                                                      QWidget* header = nullptr) = 0;
    [[nodiscard]] std::vector<BlockComponentWidget*> buildList(const NodeList& nodes,
                                                               EditorService* service);
};

using BlockComponentBuilderMap =
    std::vector<std::pair<QString, std::shared_ptr<BlockComponentBuilder>>>;

class BlockComponentRenderer : public BlockComponentRendererService
{
public:
    // The type under which an error builder would be registered.
    static inline const QString errorBlockComponentBuilderKey =
        QStringLiteral("errorBlockComponentBuilderKey");

    // Throws ArgumentError for an empty type or a type registered before.
    void registerBuilder(const QString& type, std::shared_ptr<BlockComponentBuilder> builder);
    // In the map's order; a failing entry stops the rest.
    void registerAll(const BlockComponentBuilderMap& builders);

    [[nodiscard]] BlockComponentBuilder* blockComponentBuilder(const QString& type) const override;
    [[nodiscard]] BlockComponentBuilder*
    blockComponentSelectable(const QString& type) const override;
    [[nodiscard]] BlockComponentWidget* build(const NodePtr& node, EditorService* service,
                                              QWidget* header = nullptr) override;

private:
    std::map<QString, std::shared_ptr<BlockComponentBuilder>> m_builders;
};

} // namespace scrivlet
