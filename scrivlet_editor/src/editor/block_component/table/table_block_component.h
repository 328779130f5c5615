#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/table/table_style.h"
#include "editor/block_component/whole_block_selectable.h"

class QScrollArea;

namespace scrivlet {

class TableView;

// The library's "table" block: the table view in a horizontally scrolling area, highlighted as a
// whole block when selected. One selectable unit (offsets 0 and 1).
class TableBlockComponentWidget : public BlockComponentWidget, public WholeBlockSelectable
{
    Q_OBJECT

public:
    TableBlockComponentWidget(NodePtr node, EditorService* service,
                              BlockComponentConfiguration configuration, TableStyle style);

    SelectableMixin* selectable() override { return this; }
    [[nodiscard]] TableView* tableView() const { return m_view; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }
    [[nodiscard]] const TableStyle& style() const { return m_style; }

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
    [[nodiscard]] Path selectablePath() const override { return node()->path(); }
    void rebuildContent() override;
    int layoutContent(int width) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Writes the sizes that cells lack in one transaction of its own, queued so that it never
    // runs inside a layout pass or a paint.
    void scheduleSizeFill();

    TableStyle m_style;
    QScrollArea* m_scroll;
    TableView* m_view;
    bool m_fillScheduled = false;
    bool m_laidOut = false;
};

class TableBlockComponentBuilder : public BlockComponentBuilder
{
public:
    explicit TableBlockComponentBuilder(
        BlockComponentConfiguration configuration = BlockComponentConfiguration::standard(),
        TableStyle style = {})
        : BlockComponentBuilder(std::move(configuration)), style(std::move(style))
    {}
    // The structural check of a table; each failure writes its debug line.
    [[nodiscard]] bool validate(const Node& node) const override;
    // Copies the style's four numbers into tableDefaults first.
    BlockComponentWidget* build(const BlockComponentContext& context) override;

    TableStyle style;
};

} // namespace scrivlet
