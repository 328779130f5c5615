#pragma once

#include "editor/block_component/block_component_configuration.h"
#include "render/text_span.h"
#include "scrivlet/core/node.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

namespace scrivlet {

class EditorService;
class EditorState;
class SelectableMixin;

// The base of every block view. It registers itself as its node's live view, listens to the
// node (a change only marks it dirty; the editor's layout pass rebuilds it), lays itself out by
// hand for a given width, and for blocks that show children keeps one child view per child node
// in a column indented on the leading side.
class BlockComponentWidget : public QWidget
{
    Q_OBJECT

public:
    BlockComponentWidget(
        NodePtr node, EditorService* service,
        BlockComponentConfiguration configuration = BlockComponentConfiguration::standard());
    ~BlockComponentWidget() override;

    [[nodiscard]] const NodePtr& node() const { return m_node; }
    [[nodiscard]] EditorService* service() const { return m_service; }
    [[nodiscard]] EditorState& editorState() const;
    [[nodiscard]] const BlockComponentConfiguration& configuration() const
    {
        return m_configuration;
    }
    // The geometry of a block able to hold the caret; null for others.
    [[nodiscard]] virtual SelectableMixin* selectable() { return nullptr; }
    // Text still being composed by an input method, as [start, end) offsets of the block's
    // text (none: no composition); text blocks underline it.
    virtual void setComposingRange(std::optional<std::pair<int, int>> range) { Q_UNUSED(range); }
    // The run under a window point that answers the pointer itself (a link), or none.
    [[nodiscard]] virtual std::optional<SpanHit> pointerSpanAt(const QPointF& windowPoint) const
    {
        Q_UNUSED(windowPoint);
        return std::nullopt;
    }
    // Shows the run that starts at `start` as hovered, with its cursor (none: no run).
    virtual void setHoveredSpan(std::optional<int> start) { Q_UNUSED(start); }

    // Re-reads the node (its attributes and children); run by the layout pass for dirty views.
    void rebuild();
    // Lays the view out at `width` (only what changed) and returns its height.
    int layoutForWidth(int width);
    [[nodiscard]] bool needsLayout() const { return m_needsLayout; }
    // Marks this view and its ancestors for layout.
    void markNeedsLayout();
    // Asks the editor to rebuild this view in its next pass.
    void markDirty();

    [[nodiscard]] std::vector<BlockComponentWidget*> childViews() const;
    // The node's siblings changed (inserted, removed, moved); the default does nothing.
    virtual void siblingsChanged() {}

protected:
    // Re-reads what the content depends on; the default does nothing.
    virtual void rebuildContent() {}
    // Lays out the block itself, without children, at the top of the view; returns its height.
    virtual int layoutContent(int width) = 0;
    // Whether the node's children are shown below the block.
    [[nodiscard]] virtual bool showsChildren() const { return false; }
    // The children's indent: the configuration's, for the first child's direction.
    [[nodiscard]] virtual QMargins childIndent() const;
    // Places the child views below the block's content, starting at `top`, and returns the
    // bottom: by default one column at `childIndent`. A block that arranges its children
    // another way (a table cell) places them itself.
    virtual int layoutChildren(int width, int top);

    [[nodiscard]] int contentHeight() const { return m_contentHeight; }
    // Whether a rebuild waits for the layout that follows to repaint what changed (the view is
    // laid out by its parent or the list whenever it is shown); by default it repaints at once.
    [[nodiscard]] virtual bool repaintsAfterLayout() const { return false; }
    // For a view that repaints after its layout, once it is laid out again at its old size: the
    // part of it that looks different; none repaints all of it.
    [[nodiscard]] virtual std::optional<QRect> rebuiltArea() { return std::nullopt; }

private:
    void syncChildren();
    void onNodeChanged();

    NodePtr m_node;
    EditorService* m_service;
    BlockComponentConfiguration m_configuration;
    int m_listenerId = 0;
    std::vector<QPointer<BlockComponentWidget>> m_children;
    bool m_needsLayout = true;
    // Rebuilt, and not repainted yet: the layout that follows knows what changed.
    bool m_rebuildUnpainted = false;
    bool m_childrenSynced = false;
    int m_width = -1;
    int m_height = 0;
    int m_contentHeight = 0;
};

} // namespace scrivlet
