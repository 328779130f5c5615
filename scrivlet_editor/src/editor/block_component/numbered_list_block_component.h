#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/text_block_component_widget.h"

namespace scrivlet {

// "numbered_list": the display number ("1.", "a.", "I." by depth) before the text; children
// indented. The label is recomputed when the node or its siblings change, and a changed label
// passes the change on to the items after it.
class NumberedListBlockComponentWidget : public TextBlockComponentWidget
{
    Q_OBJECT

public:
    using TextBlockComponentWidget::TextBlockComponentWidget;
    [[nodiscard]] const QString& label() const { return m_label; }
    void siblingsChanged() override;

protected:
    void rebuildContent() override;
    [[nodiscard]] bool showsChildren() const override { return true; }
    [[nodiscard]] QSizeF markerSize() const override;
    void paintMarker(QPainter& painter, const QRectF& box) const override;

private:
    void refreshLabel();
    [[nodiscard]] QFont labelFont() const;
    QString m_label;
};

class NumberedListBlockComponentBuilder : public BlockComponentBuilder
{
public:
    using BlockComponentBuilder::BlockComponentBuilder;
    [[nodiscard]] bool validate(const Node& node) const override { return bool(node.delta()); }
    BlockComponentWidget* build(const BlockComponentContext& context) override;
};

} // namespace scrivlet
