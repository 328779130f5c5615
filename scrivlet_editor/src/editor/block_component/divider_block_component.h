/*
 * Defines the divider's builder and widget. The builder takes only nodes without children and
 * keeps the colour and height meant for the widgets. The widget acts as its own selectable, so
 * position and selection queries come straight back to it. The strip rectangle starts out empty
 * and is handed out through stripRect.
 */
#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/whole_block_selectable.h"

namespace scrivlet {

// "divider": a 1 px line centred in a strip inside the configuration's padding. It is one
// selectable unit (offsets 0 and 1) and paints its own highlight, caret and selection.
class DividerBlockComponentWidget : public BlockComponentWidget, public WholeBlockSelectable
{
    Q_OBJECT

public:
    DividerBlockComponentWidget(NodePtr node, EditorService* service,
                                BlockComponentConfiguration configuration, QColor lineColor,
                                int height);

    // The widget itself implements the interface, so the pointer lives exactly as long as the
    // widget and is not the caller's to delete.
    SelectableMixin* selectable() override { return this; }
    [[nodiscard]] QRectF stripRect() const { return m_strip; }

    [[nodiscard]] std::optional<QRectF>
    getCursorRectInPosition(const Position& position,
                            bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] std::vector<QRectF>
    getRectsInSelection(const Selection& selection,
                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] QPointF localToGlobal(const QPointF& point,
                                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;

protected:
    // Asked of the node on each call, so this class holds no copy of the path that could go stale.
    [[nodiscard]] Path selectablePath() const override { return node()->path(); }
    int layoutContent(int width) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_lineColor;
    int m_stripHeight;
    QRectF m_strip;
    bool m_laidOut = false;
};

class DividerBlockComponentBuilder : public BlockComponentBuilder
{
public:
    // With no arguments this gives a gray line in a strip 10 high. In the initialisers the name in
    // parentheses is the parameter, not the member of the same name.
    explicit DividerBlockComponentBuilder(BlockComponentConfiguration configuration = {},
                                          QColor lineColor = Qt::gray, int height = 10)
        : BlockComponentBuilder(std::move(configuration)), lineColor(lineColor), height(height)
    {}
    [[nodiscard]] bool validate(const Node& node) const override { return node.children().empty(); }
    BlockComponentWidget* build(const BlockComponentContext& context) override;

    QColor lineColor;
    int height;
};

} // namespace scrivlet
