#pragma once

#include "extensions/services/scrivlet_scroll_service.h"
#include "scrivlet/core/selection.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace scrivlet {

class EditorScrollController;
class EditorState;

// The platform scroll service over the page's positioned list.
class DesktopScrollService : public ScrivletScrollService
{
public:
    DesktopScrollService(EditorState& editorState, EditorScrollController& controller);

    [[nodiscard]] double dy() const override;
    [[nodiscard]] std::optional<double> onePageHeight() const override;
    [[nodiscard]] double minScrollExtent() const override;
    [[nodiscard]] double maxScrollExtent() const override;
    // Clamps to the extents; the animation always lasts 150 ms.
    void scrollTo(double dy, int durationMs = 150) override;
    void jumpTo(int index) override;
    void jumpToTop() override;
    void jumpToBottom() override;
    // Edge offset 200 and 80 ms when not given.
    void startAutoScroll(const QPointF& offset, std::optional<double> edgeOffset = std::nullopt,
                         std::optional<AxisDirection> direction = std::nullopt,
                         std::optional<int> durationMs = std::nullopt) override;
    void stopAutoScroll() override;
    void enable() override;
    void disable() override;

private:
    EditorState& m_editorState;
    EditorScrollController& m_controller;
};

// The editor's scroll service: forwards to the platform service and brings the selection into
// view after every selection change (not after select-all, not while a drag auto-scrolls).
class ScrollServiceWidget : public ScrivletScrollService
{
public:
    ScrollServiceWidget(EditorState& editorState, EditorScrollController& controller);
    ~ScrollServiceWidget() override;

    [[nodiscard]] EditorScrollController& controller() const { return m_controller; }
    [[nodiscard]] DesktopScrollService& platform() { return m_platform; }

    [[nodiscard]] double dy() const override { return m_platform.dy(); }
    [[nodiscard]] std::optional<double> onePageHeight() const override
    {
        return m_platform.onePageHeight();
    }
    [[nodiscard]] double minScrollExtent() const override { return m_platform.minScrollExtent(); }
    [[nodiscard]] double maxScrollExtent() const override { return m_platform.maxScrollExtent(); }
    void scrollTo(double dy, int durationMs = 150) override;
    void jumpTo(int index) override { m_platform.jumpTo(index); }
    void jumpToTop() override { m_platform.jumpToTop(); }
    void jumpToBottom() override { m_platform.jumpToBottom(); }
    // Edge offset 100 when not given.
    void startAutoScroll(const QPointF& offset, std::optional<double> edgeOffset = std::nullopt,
                         std::optional<AxisDirection> direction = std::nullopt,
                         std::optional<int> durationMs = std::nullopt) override;
    void stopAutoScroll() override { m_platform.stopAutoScroll(); }
    void enable() override { m_platform.enable(); }
    void disable() override { m_platform.disable(); }

private:
    void onSelectionChanged();
    void scrollSelectionIntoView(const Selection& selection, bool extendedFromAnchor);
    // After a jump the new layout gives the rectangle its real place: one more look, which
    // jumps again while the target is still far, else lets the edge auto-scroller finish.
    void refineAfterJump(bool firstRect, int jumpsLeft);
    // A position whose block the list has not built (far past the view) has no rectangle:
    // the list jumps to that block. False when the block is built.
    [[nodiscard]] bool jumpToUnbuiltBlock(const Position& position);
    // A point more than a view height beyond the view's edges is reached by one jump that
    // leaves the edge distance, not by the few pixels a step of the edge auto-scroller.
    [[nodiscard]] bool jumpNear(const QPointF& point);
    void afterNextFrame(std::function<void()> step);

    EditorState& m_editorState;
    EditorScrollController& m_controller;
    DesktopScrollService m_platform;
    std::optional<Selection> m_lastSelection;
    int m_selectionListener = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace scrivlet
