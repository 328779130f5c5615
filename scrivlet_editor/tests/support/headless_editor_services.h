#pragma once

#include "extensions/services/editor_services.h"
#include "extensions/services/selectable_mixin.h"

#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace scrivlet::test {

// A block "on screen" without widgets: start and end from its text (0 to 1 without text) and
// word boundaries from the Unicode word rules over its plain text. Its geometry is one line of
// `lineHeight` at y = lineHeight × the first index of its path, `charWidth` per offset; local and
// block-view coordinates are the same.
class HeadlessSelectable : public SelectableMixin
{
public:
    static constexpr double charWidth = 10;
    static constexpr double lineHeight = 20;

    // Keeps the node alive, so a cached view never outlives its node.
    explicit HeadlessSelectable(NodePtr node) : m_node(std::move(node)) {}
    [[nodiscard]] Position start() const override;
    [[nodiscard]] Position end() const override;
    [[nodiscard]] Position getPositionInOffset(const QPointF& globalPoint) const override;
    [[nodiscard]] std::optional<QRectF>
    getCursorRectInPosition(const Position& position,
                            bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] std::vector<QRectF>
    getRectsInSelection(const Selection& selection,
                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] Selection getSelectionInRange(const QPointF& globalStart,
                                                const QPointF& globalEnd) const override;
    [[nodiscard]] QPointF localToGlobal(const QPointF& point,
                                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] std::optional<Selection>
    getWordBoundaryInOffset(const QPointF& globalPoint) const override;
    [[nodiscard]] std::optional<Selection>
    getWordBoundaryInPosition(const Position& position) const override;
    [[nodiscard]] QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;

private:
    NodePtr m_node;
};

// Forwards to the editor state, as the real selection service does after a gesture.
class FakeSelectionService : public ScrivletSelectionService
{
public:
    explicit FakeSelectionService(EditorState& editorState) : m_editorState(editorState) {}
    // The state's own selection notifier.
    [[nodiscard]] ValueNotifier<std::optional<Selection>>& currentSelection() override;
    // No painted selection without widgets.
    [[nodiscard]] std::vector<QRectF> selectionRects() const override { return {}; }
    void updateSelection(std::optional<Selection> selection) override;
    // No position under a point without widgets.
    [[nodiscard]] std::optional<Position> getPositionInOffset(const QPointF& global) override;
    void registerGestureInterceptor(SelectionGestureInterceptor interceptor) override;
    void unregisterGestureInterceptor(const QString& key) override;

    std::vector<SelectionGestureInterceptor> interceptors;

private:
    EditorState& m_editorState;
};

// Counts the calls.
class FakeKeyboardService : public ScrivletKeyboardService
{
public:
    void enable() override { ++enableCount; }
    void disable() override { ++disableCount; }
    void closeKeyboard() override { ++closeCount; }
    void enableShortcuts() override { ++enableShortcutsCount; }
    int enableCount = 0;
    int disableCount = 0;
    int closeCount = 0;
    int enableShortcutsCount = 0;
};

// Records every jump; scrolls an offset within [0, maxExtent].
class FakeScrollService : public ScrivletScrollService
{
public:
    [[nodiscard]] double dy() const override { return offset; }
    [[nodiscard]] std::optional<double> onePageHeight() const override { return pageHeight; }
    [[nodiscard]] double minScrollExtent() const override { return 0; }
    [[nodiscard]] double maxScrollExtent() const override { return maxExtent; }
    void scrollTo(double dy, int durationMs = 150) override;
    void jumpTo(int index) override { jumps.push_back(index); }
    void jumpToTop() override { scrollTo(0); }
    void jumpToBottom() override { scrollTo(maxExtent); }
    void enable() override { enabled = true; }
    void disable() override { enabled = false; }

    std::vector<int> jumps;
    double offset = 0;
    std::optional<double> pageHeight = 600;
    double maxExtent = 0;
    bool enabled = true;
};

// EditorServices for a mounted editor without widgets: every block except the root has a view
// unless it was taken off screen with setOnScreen.
class HeadlessEditorServices : public EditorServices
{
public:
    explicit HeadlessEditorServices(EditorState& editorState);

    [[nodiscard]] SelectableMixin* selectable(const Node& node) override;
    [[nodiscard]] ScrivletSelectionService* selectionService() override { return &m_selection; }
    [[nodiscard]] ScrivletKeyboardService* keyboardService() override { return &keyboard; }
    [[nodiscard]] ScrivletScrollService* scrollService() override { return &scroll; }
    bool showLinkMenu(EditorState& editorState, const NodePtr& block, const Selection& selection,
                      bool isLink) override;

    // Blocks of these types (or this very node) have no view.
    void setOnScreen(const QString& type, bool onScreen);
    void setOnScreen(const Node& node, bool onScreen);

    struct LinkMenuCall {
        QString blockType;
        Selection selection;
        bool isLink = false;
    };
    // While empty, showLinkMenu answers false (no link menu installed).
    std::function<bool(const LinkMenuCall&)> linkMenu;
    std::vector<LinkMenuCall> linkMenuCalls;

    FakeKeyboardService keyboard;
    FakeScrollService scroll;

private:
    FakeSelectionService m_selection;
    QSet<QString> m_offScreenTypes;
    QSet<const Node*> m_offScreenNodes;
    std::map<const Node*, std::unique_ptr<HeadlessSelectable>> m_selectables;
};

} // namespace scrivlet::test
