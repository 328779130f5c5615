#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/text_block_component_widget.h"

namespace scrivlet {

// "quote": a 4 px bar in #00BCF0 the full height of the text, then the text; children not shown.
class QuoteBlockComponentWidget : public TextBlockComponentWidget
{
    Q_OBJECT

public:
    static constexpr int barWidth = 4;
    using TextBlockComponentWidget::TextBlockComponentWidget;

protected:
    [[nodiscard]] QSizeF markerSize() const override { return QSizeF(barWidth, markerMinHeight); }
    [[nodiscard]] bool stretchesMarker() const override { return true; }
    void paintMarker(QPainter& painter, const QRectF& box) const override;
};

class QuoteBlockComponentBuilder : public BlockComponentBuilder
{
public:
    using BlockComponentBuilder::BlockComponentBuilder;
    [[nodiscard]] bool validate(const Node& node) const override { return bool(node.delta()); }
    BlockComponentWidget* build(const BlockComponentContext& context) override;
};

} // namespace scrivlet
