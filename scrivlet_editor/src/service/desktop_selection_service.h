#pragma once

#include "extensions/services/scrivlet_selection_service.h"
#include "render/text_span.h"
#include "service/selection_gesture_detector.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QMouseEvent;

namespace scrivlet {

class BlockComponentWidget;
class EditorScrollController;
class EditorService;
class EditorState;
class SelectableMixin;
class TimerSource;

// Turns pointer input over the editor into selections: taps place the caret (Shift extends from
// the anchor), double taps select a word, triple taps a block, drags select across blocks and
// auto-scroll past the edges. It also answers which block and position lie under a point and
// where a dragged block would drop. Blocks paint the selection themselves.
class DesktopSelectionService : public ScrivletSelectionService
{
public:
    DesktopSelectionService(EditorState& editorState, EditorService& service,
                            EditorScrollController& scrollController, QWidget* view,
                            TimerSource* timers = nullptr);
    ~DesktopSelectionService() override;

    [[nodiscard]] ValueNotifier<std::optional<Selection>>& currentSelection() override
    {
        return m_currentSelection;
    }
    [[nodiscard]] std::vector<QRectF> selectionRects() const override;
    void updateSelection(std::optional<Selection> selection) override;
    [[nodiscard]] std::optional<Position> getPositionInOffset(const QPointF& global) override;
    void registerGestureInterceptor(SelectionGestureInterceptor interceptor) override;
    void unregisterGestureInterceptor(const QString& key) override;
    [[nodiscard]] NodePtr getNodeInOffset(const QPointF& global) override;
    void clearSelection() override;
    [[nodiscard]] std::optional<DropTargetRenderData>
    getDropTargetRenderData(const QPointF& global) override;
    void renderDropTargetForOffset(const QPointF& global,
                                   const DropIndicatorBuilder& builder) override;
    void removeDropTarget() override;

    // The editor forwards its pointer events (window points); true when consumed.
    bool handleMouseEvent(QMouseEvent* event);
    // The pointer moved over the editor with no button held (a screen point): the run under it
    // shows its hover look.
    void pointerHovered(const QPointF& screenPoint);
    // The pointer left the editor: no run stays hovered.
    void pointerLeft() { hoverAt(std::nullopt); }
    // The window was resized: the selection is applied again after 100 ms.
    void didChangeMetrics();

    [[nodiscard]] SelectionGestureDetector& gestures() { return m_gestures; }
    // The top-level blocks that may be on screen (from the visible range).
    [[nodiscard]] NodeList getVisibleNodes() const;

private:
    void onTapDown(const TapDetails& details);
    void onDoubleTapDown(const TapDetails& details);
    void onTripleTapDown(const TapDetails& details);
    void onSecondaryTapDown(const TapDetails& details);
    void onPanStart(const QPointF& global);
    void onPanUpdate(const QPointF& global);
    void onPanEnd();
    void updateSelectionDuringDrag(const QPointF& point);
    void onScrolled();
    void resetDrag();

    [[nodiscard]] SelectableMixin* selectableUnder(const QPointF& global, NodePtr* node = nullptr);
    [[nodiscard]] QRectF rectOf(const Node& node, QHash<QString, QRectF>& cache) const;
    [[nodiscard]] NodePtr nodeInOffset(const NodeList& sorted, const QPointF& point, int end,
                                       QHash<QString, QRectF>& cache) const;
    [[nodiscard]] bool hiddenByOpacity(const Node& node) const;
    // A run answering the pointer under a window point, with its block's view.
    struct PointerSpanUnder {
        QPointer<BlockComponentWidget> view;
        SpanHit hit;
    };
    [[nodiscard]] std::optional<PointerSpanUnder> pointerSpanUnder(const QPointF& global);
    void hoverAt(const std::optional<QPointF>& global);

    EditorState& m_editorState;
    EditorService& m_service;
    EditorScrollController& m_scrollController;
    QPointer<QWidget> m_view;
    TimerSource* m_timers;
    ValueNotifier<std::optional<Selection>> m_currentSelection;
    std::vector<SelectionGestureInterceptor> m_interceptors;
    SelectionGestureDetector m_gestures;
    bool m_dragging = false;
    std::optional<QPointF> m_panStart;
    std::optional<double> m_panStartScroll;
    std::optional<Position> m_anchor;
    std::optional<QPointF> m_lastPanPoint;
    QPointer<QWidget> m_dropTarget;
    int m_selectionListener = 0;
    int m_scrollListener = 0;
    bool m_sawPress = false;
    // The run a primary press landed on (its view and start): a release over the same run
    // without a drag taps it.
    std::optional<std::pair<QPointer<BlockComponentWidget>, int>> m_pressedSpan;
    bool m_pressDragged = false;
    QPointer<BlockComponentWidget> m_hoveredView;
    QString m_metricsDebounceKey;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace scrivlet
