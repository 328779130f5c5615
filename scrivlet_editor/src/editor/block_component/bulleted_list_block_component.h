/*
 * Declares the bulleted list view and the builder that creates it. The builder hands its
 * configuration and icon builder to each view it builds, and the view overrides the marker hooks
 * of the text block to measure and paint its bullet.
 */
#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/text_block_component_widget.h"

#include <functional>

namespace scrivlet {

// Builds the view that replaces a bullet (given the node).
using BulletIconBuilder = std::function<QWidget*(const Node& node)>;

// "bulleted_list": a bullet ("●", "◯", "□" by depth) before the text; children indented.
class BulletedListBlockComponentWidget : public TextBlockComponentWidget
{
    Q_OBJECT

public:
    BulletedListBlockComponentWidget(NodePtr node, EditorService* service,
                                     BlockComponentConfiguration configuration,
                                     BulletIconBuilder iconBuilder = {});
    // The bullet for the node's number of "bulleted_list" ancestors.
    [[nodiscard]] static QString bulletFor(const Node& node);

protected:
    void rebuildContent() override;
    // Nested items are child nodes, so they are laid out below this item's text.
    [[nodiscard]] bool showsChildren() const override { return true; }
    [[nodiscard]] QSizeF markerSize() const override;
    void paintMarker(QPainter& painter, const QRectF& box) const override;

private:
    // Used by both markerSize() and paintMarker(), which must agree on it.
    [[nodiscard]] QFont bulletFont() const;
    // Empty means that the glyph from bulletFor() is drawn.
    BulletIconBuilder m_iconBuilder;
};

class BulletedListBlockComponentBuilder : public BlockComponentBuilder
{
public:
    explicit BulletedListBlockComponentBuilder(BlockComponentConfiguration configuration = {},
                                               BulletIconBuilder iconBuilder = {})
        : BlockComponentBuilder(std::move(configuration)), iconBuilder(std::move(iconBuilder))
    {}
    // The view is a text block, so a node without a delta is refused.
    [[nodiscard]] bool validate(const Node& node) const override { return bool(node.delta()); }
    BlockComponentWidget* build(const BlockComponentContext& context) override;

    // Read at each build, so a change affects only views built afterwards.
    BulletIconBuilder iconBuilder;
};

} // namespace scrivlet
