#pragma once

#include "infra/pure/timer_source.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/path.h"

#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace scrivlet {
class EditorScrollController;
class EditorState;
class ScrivletEditor;
} // namespace scrivlet

namespace varnel {

class BlockDragHandle;

/// The layer over a note's editor that marks the top-level block holding the selection with a
/// faint band and the block under the pointer with two edge bars, and carries the block's drag
/// handle: its menu, and dragging the block before, after or into another block.
class ActiveBlockIndicatorOverlay : public QWidget
{
    Q_OBJECT
public:
    enum class HorizontalPosition { left, center };
    enum class VerticalPosition { top, bottom };
    struct DropPosition {
        VerticalPosition vertical;
        HorizontalPosition horizontal;
        /// The target block in window coordinates.
        QRectF rect;
    };

    ActiveBlockIndicatorOverlay(scrivlet::EditorState& editorState,
                                scrivlet::EditorScrollController& scrollController,
                                scrivlet::ScrivletEditor& editor, scrivlet::TimerSource& timers);
    ~ActiveBlockIndicatorOverlay() override;

    /// The editor margin and the two settings; repaints when they change.
    void setAppearance(double margin, bool showBlockIndicator, bool showHoverIndicator);

    const std::optional<QRectF>& activeRect() const { return m_activeRect; }
    const std::optional<QRectF>& hoverRect() const { return m_hoverRect; }
    const std::optional<scrivlet::Path>& activePath() const { return m_activePath; }
    const std::optional<scrivlet::Path>& hoverPath() const { return m_hoverPath; }
    bool drawsBand() const;
    bool drawsHoverBars() const;
    BlockDragHandle* dragHandle() const;
    const scrivlet::NodePtr& draggedNode() const { return m_draggedNode; }

    /// The drop position for `target` at a window point, or none outside its block.
    std::optional<DropPosition> _getDragPosition(const scrivlet::NodePtr& target,
                                                 const QPointF& windowPos) const;
    /// Whether a drop at `destination` must be refused (onto or into the dragged block).
    static bool _shouldIgnoreDrop(const scrivlet::Node& dragged, const scrivlet::Path& destination);
    /// The menu header of a block ("Paragraph", "Heading 2", …).
    static QString blockTypeLabel(const scrivlet::Node& node);

    static constexpr double kNestingThreshold = 44;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QRectF> _getRectForNode(const scrivlet::Node* node) const;
    std::optional<QRectF> rectForPath(const std::optional<scrivlet::Path>& path) const;
    scrivlet::NodePtr _getNodeForPath(const std::optional<scrivlet::Path>& path) const;
    static const scrivlet::Node* _rootLevelNode(const scrivlet::Node* node);
    scrivlet::NodePtr _hitTestBlock(const QPointF& position) const;
    void _onSelectionChanged();
    void _onScroll();
    void _onContentChanged();
    void _onPointerHover(const QPointF& position);
    void _onPointerExit();
    void placeHandle();

    void _onDragStarted();
    void _onDragUpdate(const QPointF& windowPos);
    void _onDragEnd();
    QWidget* _buildDropArea(const scrivlet::NodePtr& target, const QPointF& windowPos);
    void _moveNodeToNewPosition(const scrivlet::NodePtr& dragged,
                                const std::optional<scrivlet::Path>& target,
                                const QPointF& windowPos);
    QCoro::Task<void> _showDragHandleMenu(scrivlet::NodePtr node, QPointF windowPos);

    scrivlet::EditorState& m_editorState;
    scrivlet::EditorScrollController& m_scrollController;
    QPointer<scrivlet::ScrivletEditor> m_editor;
    scrivlet::TimerSource& m_timers;
    double m_margin = 0;
    bool m_showBlockIndicator = true;
    bool m_showHoverIndicator = true;

    std::optional<QRectF> m_activeRect;
    std::optional<QRectF> m_hoverRect;
    std::optional<scrivlet::Path> m_hoverPath;
    std::optional<scrivlet::Path> m_activePath;
    std::optional<QPointF> m_lastDragPosition;
    scrivlet::NodePtr m_draggedNode;
    QPointer<QWidget> m_preview;
    /// Where the preview lies in the window; its overlay entry is placed from it.
    std::shared_ptr<QRect> m_previewRect;
    QPointF m_previewOffset;

    QPointer<BlockDragHandle> m_handle;
    int m_selectionListener = 0;
    int m_positionsListener = 0;
    QMetaObject::Connection m_transactionSubscription;
};

} // namespace varnel
