/*
 * Presents a root node's children, after an optional header widget, as the items of a positioned
 * list that asks this delegate for counts, keys, widgets, heights and placement. With a header,
 * item 0 is the header and item i is child i - 1; without one, item indexes match the children.
 * rebuildContent tells the list when the set or order of children has changed. Released block
 * views are deleted, while the header is only hidden and kept for reuse.
 */
#include "editor/editor_component/page_block_component.h"

#include "service/editor_service.h"
#include "service/scroll_controller.h"

namespace scrivlet {

PageBlockComponent::PageBlockComponent(NodePtr node, EditorService* service, QWidget* header)
    : BlockComponentWidget(std::move(node), service), m_header(header)
{
    if (header)
        header->setParent(this);
    // Kept only to be compared by address in rebuildContent; these pointers are not dereferenced.
    for (const auto& child : this->node()->children())
        m_children.push_back(child.get());
}

PageBlockComponent::~PageBlockComponent()
{
    // The list's items go first, while the delegate still exists.
    delete m_list;
    m_list = nullptr;
}

ScrollablePositionedList* PageBlockComponent::mountList(EditorScrollController& controller,
                                                        TimerSource* timers)
{
    if (!m_list) {
        m_list = new ScrollablePositionedList(*this, timers, this);
        m_list->setGeometry(rect());
        m_list->show();
    }
    // Runs on every call, so mounting again moves the existing list to the given controller's
    // handles.
    m_list->attach(&controller.itemScrollController(), &controller.scrollOffsetController(),
                   &controller.itemPositionsListener(), &controller.scrollOffsetListener());
    controller.updateAutoScroller(m_list, timers);
    return m_list;
}

std::vector<BlockComponentWidget*> PageBlockComponent::itemViews() const
{
    std::vector<BlockComponentWidget*> views;
    if (!m_list)
        return views;
    for (QWidget* item : m_list->builtItems())
        if (auto* view = qobject_cast<BlockComponentWidget*>(item))
            views.push_back(view);
    return views;
}

int PageBlockComponent::itemCount() const
{
    return int(node()->children().size()) + (m_header ? 1 : 0);
}

// The key is the address of the node or header, so it stays the same when a block moves to another
// index.
const void* PageBlockComponent::itemKey(int index) const
{
    if (m_header) {
        if (index == 0)
            return m_header.data();
        --index;
    }
    return node()->children()[std::size_t(index)].get();
}

QWidget* PageBlockComponent::buildItem(int index, QWidget* parent)
{
    if (m_header) {
        if (index == 0) {
            m_header->setParent(parent);
            return m_header;
        }
        --index;
    }
    const NodePtr child = node()->children()[std::size_t(index)];
    // A view the service already has for this node is reused, so the node does not get a second
    // one.
    BlockComponentWidget* view = service()->viewOf(child.get());
    if (!view)
        view = service()->rendererService().build(child, service());
    view->setParent(parent);
    return view;
}

int PageBlockComponent::layoutItem(QWidget* item, int width)
{
    if (item == m_header) {
        const int h = item->sizeHint().height() > 0 ? item->sizeHint().height() : item->height();
        return h;
    }
    // The row is the block's height at the inner width plus the vertical padding: with 40 on the
    // left and right, a width of 600 lays the block out at 520.
    const QMargins padding = service()->editorStyle().padding;
    const int inner = qMax(0, width - padding.left() - padding.right());
    return static_cast<BlockComponentWidget*>(item)->layoutForWidth(inner) + padding.top() +
           padding.bottom();
}

void PageBlockComponent::placeItem(QWidget* item, const QRect& row)
{
    if (item == m_header) {
        item->setGeometry(row);
        return;
    }
    // Takes off the same padding that layoutItem added, so the two must agree.
    const QMargins padding = service()->editorStyle().padding;
    const QRect inner = row.marginsRemoved(padding);
    if (item->geometry() != inner)
        item->setGeometry(inner);
}

void PageBlockComponent::releaseItem(QWidget* item)
{
    if (item == m_header) {
        item->hide();
        return;
    }
    delete item;
}

void PageBlockComponent::rebuildContent()
{
    std::vector<const Node*> children;
    for (const auto& child : node()->children())
        children.push_back(child.get());
    // Only added, removed, replaced or reordered children count; an edit inside a child leaves the
    // addresses equal.
    if (children == m_children)
        return;
    m_children = std::move(children);
    if (!m_list)
        return;
    m_list->itemsChanged();
    for (auto* view : itemViews())
        view->siblingsChanged();
}

// The page keeps the height it was given, since scrolling happens inside the list.
int PageBlockComponent::layoutContent(int width)
{
    Q_UNUSED(width);
    return height();
}

void PageBlockComponent::resizeEvent(QResizeEvent* event)
{
    BlockComponentWidget::resizeEvent(event);
    if (m_list)
        m_list->setGeometry(rect());
}

BlockComponentWidget* PageBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new PageBlockComponent(context.node, context.service, context.header);
}

NodePtr pageNode(NodeList children)
{
    return Node::create(QStringLiteral("page"), {}, std::move(children));
}

} // namespace scrivlet
