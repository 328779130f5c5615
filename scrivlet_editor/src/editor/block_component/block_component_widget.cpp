/*
 * Drives a block view from node change to layout. A change marks the view dirty, and rebuild()
 * then refreshes the content, matches the child views to the child nodes and marks the view and
 * its ancestors for layout. layoutForWidth() places the content, then the children below it, and
 * caches the height until the width changes or the view is marked again. Views are found by node
 * through the service, which lets a moved node keep its view.
 */
#include "editor/block_component/block_component_widget.h"

#include "editor/block_component/block_component_direction.h"
#include "editor/block_component/text_block_component_widget.h"
#include "editor_state/editor_state.h"
#include "extensions/services/selectable_mixin.h"
#include "service/editor_service.h"
#include "service/editor_view_host.h"

namespace scrivlet {

BlockComponentWidget::BlockComponentWidget(NodePtr node, EditorService* service,
                                           BlockComponentConfiguration configuration)
    : m_node(std::move(node)), m_service(service), m_configuration(std::move(configuration))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (m_service)
        m_service->registerView(m_node.get(), this);
    // The listener captures this, so the destructor must remove it.
    m_listenerId = m_node->addListener([this] { onNodeChanged(); });
}

BlockComponentWidget::~BlockComponentWidget()
{
    m_node->removeListener(m_listenerId);
    if (m_service)
        m_service->unregisterView(m_node.get(), this);
}

EditorState& BlockComponentWidget::editorState() const
{
    return m_service->editorState();
}

void BlockComponentWidget::onNodeChanged()
{
    markDirty();
}

void BlockComponentWidget::markDirty()
{
    // Without a host there is no later pass to wait for, so the view rebuilds at once.
    if (m_service && m_service->host())
        m_service->host()->markDirty(this);
    else
        rebuild();
}

void BlockComponentWidget::markNeedsLayout()
{
    for (QWidget* w = this; w; w = w->parentWidget()) {
        auto* block = qobject_cast<BlockComponentWidget*>(w);
        if (!block)
            continue; // a block inside a view of its parent block (a table cell in its column)
        // A view starts out marked before it has a parent, so its own mark says nothing about its
        // ancestors and the climb must not stop at the view itself.
        if (block->m_needsLayout && block != this)
            break; // the rest of the chain is marked already
        block->m_needsLayout = true;
    }
    if (m_service && m_service->host())
        m_service->host()->markNeedsLayout();
}

void BlockComponentWidget::rebuild()
{
    rebuildContent();
    if (showsChildren())
        syncChildren();
    // Comes after the children are synced, so the next layout sees the new set.
    markNeedsLayout();
    // In an editor, its layout pass lays the view out next and repaints what changed.
    if (m_service && m_service->host() && repaintsAfterLayout())
        m_rebuildUnpainted = true;
    else
        update();
}

std::vector<BlockComponentWidget*> BlockComponentWidget::childViews() const
{
    std::vector<BlockComponentWidget*> views;
    // Leaves out views that were deleted, which the QPointer reads as null, and views another
    // parent has adopted.
    for (const auto& child : m_children)
        if (child && child->parentWidget() == this)
            views.push_back(child.data());
    return views;
}

void BlockComponentWidget::syncChildren()
{
    // Set here so that layoutForWidth() does its first sync only if no rebuild has done it.
    m_childrenSynced = true;
    std::vector<QPointer<BlockComponentWidget>> next;
    next.reserve(m_node->children().size());
    for (const auto& child : m_node->children()) {
        BlockComponentWidget* view = m_service ? m_service->viewOf(child.get()) : nullptr;
        if (view && view->parentWidget() != this) {
            // A moved node keeps its view: adopt it.
            view->setParent(this);
            view->show();
            view->markNeedsLayout();
        } else if (!view) {
            view = m_service->rendererService().build(child, m_service);
            view->setParent(this);
            view->show();
        }
        next.push_back(view);
    }
    for (const auto& old : m_children) {
        // A view that is gone or adopted by another block is no longer ours to delete.
        if (!old || old->parentWidget() != this)
            continue;
        if (std::find(next.begin(), next.end(), old) != next.end())
            continue;
        // The view may belong to a handler that is still running: delete it later.
        old->hide();
        old->deleteLater();
    }
    // The lists are compared in order, so a move counts as a change as well as an insertion or
    // removal; this must run before next is moved from.
    const bool changed = next != m_children;
    m_children = std::move(next);
    if (changed)
        for (auto* child : childViews())
            child->siblingsChanged();
}

QMargins BlockComponentWidget::childIndent() const
{
    Qt::LayoutDirection direction = Qt::LeftToRight;
    if (!m_node->children().empty() && m_service) {
        // Only a text block's view carries a direction; it may not be built yet.
        const Node& first = *m_node->children().front();
        // A text view that has no direction yet is bypassed, and the direction is worked out from
        // the node.
        if (auto* text = qobject_cast<TextBlockComponentWidget*>(m_service->viewOf(&first)))
            direction = text->lastDirection()
                            ? text->textDirection()
                            : calculateNodeDirection(first, std::nullopt, m_service);
    }
    return m_configuration.indentPadding(*m_node, direction);
}

int BlockComponentWidget::layoutChildren(int width, int top)
{
    const QMargins indent = childIndent();
    // At width 600 with a left indent of 24, children are 576 wide at x 24; heights 30 and 40 from
    // top 50 put them at 50 and 80, and 120 is returned.
    const int childWidth = qMax(0, width - indent.left() - indent.right());
    int y = top;
    for (auto* child : childViews()) {
        const int h = child->layoutForWidth(childWidth);
        child->setGeometry(indent.left(), y, childWidth, h);
        y += h;
    }
    return y;
}

int BlockComponentWidget::layoutForWidth(int width)
{
    if (!m_childrenSynced && showsChildren())
        syncChildren();
    // m_width starts at -1 and m_needsLayout at true, so the first call does a full layout.
    if (!m_needsLayout && width == m_width)
        return m_height;
    m_width = width;
    m_contentHeight = layoutContent(width);
    const int y = showsChildren() ? layoutChildren(width, m_contentHeight) : m_contentHeight;
    m_height = y;
    m_needsLayout = false;
    // Compared before resizing, because a changed size rules out a partial repaint.
    const bool resized = size() != QSize(width, y);
    if (resized)
        resize(width, y);
    // Pays off the repaint that rebuild() put off; a view whose size changed, or that reports no
    // area, is repainted whole.
    if (m_rebuildUnpainted) {
        m_rebuildUnpainted = false;
        const std::optional<QRect> area = resized ? std::nullopt : rebuiltArea();
        if (area)
            update(*area);
        else
            update();
    }
    return y;
}

} // namespace scrivlet
