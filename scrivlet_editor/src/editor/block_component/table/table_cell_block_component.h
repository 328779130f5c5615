#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/block_component_widget.h"

#include <QPointer>

namespace scrivlet {

// One "table/cell": its first block (further ones are not shown), inset 4 across, at least as
// high as the cell's "height", on the column's colour (else the row's). Hovering it shows its
// row's handle.
class TableCelBlockWidget : public BlockComponentWidget
{
    Q_OBJECT

public:
    TableCelBlockWidget(NodePtr node, EditorService* service,
                        BlockComponentConfiguration configuration);

    [[nodiscard]] BlockComponentWidget* contentView() const { return m_content.data(); }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    // "colBackgroundColor" when it reads as a colour, else "rowBackgroundColor", else none.
    [[nodiscard]] std::optional<QColor> backgroundColor() const;

protected:
    void rebuildContent() override;
    int layoutContent(int width) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QPointer<BlockComponentWidget> m_content;
    bool m_hovered = false;
};

class TableCellBlockComponentBuilder : public BlockComponentBuilder
{
public:
    explicit TableCellBlockComponentBuilder(
        BlockComponentConfiguration configuration = BlockComponentConfiguration::standard())
        : BlockComponentBuilder(std::move(configuration))
    {}
    // Attributes not empty, with "rowPosition" and "colPosition".
    [[nodiscard]] bool validate(const Node& node) const override;
    BlockComponentWidget* build(const BlockComponentContext& context) override;
};

} // namespace scrivlet
