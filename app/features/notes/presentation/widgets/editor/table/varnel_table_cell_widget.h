#pragma once

#include "features/notes/presentation/widgets/editor/table/data_grid_header_buttons.h"

#include "editor/block_component/block_component_widget.h"

#include <QColor>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

namespace varnel {

class DelayedToolTip;

// Where a cell paints, in its own logical coordinates. Pure functions of the cell's position
// and the device pixel ratio, so that a fractional ratio still gives lines of whole device
// pixels.

/// The cell's grid lines, 2 ÷ ratio wide inside its box: right and bottom always, top only in
/// row 0, left only in column 0, so that no line between two cells is drawn twice.
[[nodiscard]] std::vector<QRectF> tableCellGridLines(const QSizeF& size, int row, int col,
                                                     double devicePixelRatio);
/// The invalid marker: a right triangle with 12 px legs from its origin, the top-left corner
/// moved 2 px right in column 0 and 2 px down in row 0 to clear the outer grid lines.
[[nodiscard]] QPolygonF invalidCellMarker(int row, int col);
/// How much higher a header cell's blocks are drawn than their laid-out place: 1.5 px,
/// brought to whole logical pixels (widgets stand on them) and never below one.
[[nodiscard]] int headerBlockLift();

/// One "table/cell" node: the cell box with its background and grid lines, and the cell's
/// blocks, which the editor edits in place. In a data grid a number or date cell shows its
/// display form while the caret is elsewhere, a checkbox cell a checkbox that a tap toggles,
/// an unparsable number or date a red corner triangle, and a header cell its column's type
/// and sort buttons beside its text; a number or date cell is rewritten to its canonical text
/// when the caret leaves it.
class VarnelTableCellWidget : public scrivlet::BlockComponentWidget
{
    Q_OBJECT
public:
    enum class Content { blocks, checkbox, numberDisplay, dateDisplay };

    static constexpr int kSidePadding = 8;
    static constexpr int kValueBoxPadding = 8;
    static constexpr int kCheckboxSize = 16;
    static constexpr int kHeaderBlockInset = 4;

    VarnelTableCellWidget(scrivlet::NodePtr node, scrivlet::EditorService* service,
                          scrivlet::BlockComponentConfiguration configuration);
    ~VarnelTableCellWidget() override;

    // What the last build made of the cell.
    [[nodiscard]] Content content() const { return m_content; }
    [[nodiscard]] bool editing() const { return m_editing; }
    [[nodiscard]] bool isHeaderCell() const { return m_header; }
    [[nodiscard]] bool isInvalid() const { return m_invalid; }
    [[nodiscard]] const QString& columnType() const { return m_type; }
    [[nodiscard]] std::optional<QColor> backgroundColor() const;
    /// The text of the number or date display, empty for other content.
    [[nodiscard]] QString displayText() const;
    /// The checkbox or the display box while one is shown, else null.
    [[nodiscard]] QWidget* valueBox() const { return m_valueBox; }
    [[nodiscard]] QWidget* invalidMarker() const { return m_marker; }
    [[nodiscard]] const DelayedToolTip* invalidToolTip() const;
    [[nodiscard]] HeaderTypeButton* typeButton() const { return m_typeButton; }
    [[nodiscard]] HeaderSortButton* sortButton() const { return m_sortButton; }
    /// The box that holds the content (the display, the checkbox or the blocks), in the cell.
    [[nodiscard]] const QRectF& contentRect() const { return m_contentRect; }
    /// The content box's natural width: the display's text, the checkbox, or the widest
    /// block unwrapped with its padding. The column fit measures it.
    [[nodiscard]] qreal contentNaturalWidth();

    /// Reads the cell's role, type and value and makes its content.
    void _buildCell();
    /// The cell's "width", 160 when absent.
    [[nodiscard]] double _cellWidth() const;
    /// One line of the editor's base text: its font size times its line-height factor.
    [[nodiscard]] double _cellTextLineHeight() const;
    QWidget* _buildNumberDisplay(const QString& text);
    QWidget* _buildDateDisplay(const QString& text);
    QWidget* _buildBoolCheckbox(bool checked);
    void _toggleBoolCell();
    void _focusCellForEditing();
    [[nodiscard]] bool _selectionInsideCell() const;
    void _onSelectionChanged();
    /// Rewrites the cell to its canonical number or date text, once the editor is done with
    /// the change that moved the caret out; it completes even when the view has gone by then.
    void _normalizeTypedCell();

protected:
    void rebuildContent() override;
    int layoutContent(int) override { return 0; }
    [[nodiscard]] bool showsChildren() const override { return true; }
    int layoutChildren(int width, int top) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] scrivlet::NodePtr parentTable() const;
    [[nodiscard]] bool inDocument() const;
    void listenTo(std::vector<scrivlet::NodePtr> nodes);
    void setValueBox(QWidget* box);
    void setHeaderButtons(const scrivlet::NodePtr& table, int col);
    // A display: its text on one line at one side, a tap puts the caret at the raw text's end.
    QWidget* buildDisplay(const QString& name, const QString& text, Qt::Alignment side);
    // The editor's base text font at a text scale of 1.
    [[nodiscard]] QFont baseFont() const;

    Content m_content = Content::blocks;
    bool m_editing = false;
    bool m_header = false;
    bool m_invalid = false;
    int m_row = 0;
    int m_col = 0;
    QString m_type = QStringLiteral("text");
    QPointer<QWidget> m_valueBox;
    QPointer<QWidget> m_marker;
    QPointer<HeaderTypeButton> m_typeButton;
    QPointer<HeaderSortButton> m_sortButton;
    QRectF m_contentRect;
    int m_selectionListener = 0;
    // The merged listener: the parent table and the cell's blocks (the cell itself is heard by
    // the base view).
    std::vector<std::pair<scrivlet::NodePtr, int>> m_listeners;
};

} // namespace varnel
