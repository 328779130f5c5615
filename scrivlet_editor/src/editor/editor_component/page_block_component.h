#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/block_component_widget.h"
#include "list_and_overlay/positioned_list.h"

#include <QPointer>
#include <vector>

namespace scrivlet {

class EditorScrollController;
class TimerSource;

// The root "page": the header (when given, item 0) and then every top-level block, inset left
// and right by the editor style's padding, as the items of a positioned list that builds only
// the blocks near the view.
class PageBlockComponent : public BlockComponentWidget, public PositionedListDelegate
{
    Q_OBJECT

public:
    PageBlockComponent(NodePtr node, EditorService* service, QWidget* header);
    ~PageBlockComponent() override;
    [[nodiscard]] QWidget* header() const { return m_header.data(); }

    // Makes the list, driven by `controller`'s handles.
    ScrollablePositionedList* mountList(EditorScrollController& controller, TimerSource* timers);
    [[nodiscard]] ScrollablePositionedList* list() const { return m_list; }
    // The block views the list holds now.
    [[nodiscard]] std::vector<BlockComponentWidget*> itemViews() const;

    // PositionedListDelegate
    [[nodiscard]] int itemCount() const override;
    [[nodiscard]] const void* itemKey(int index) const override;
    [[nodiscard]] QWidget* buildItem(int index, QWidget* parent) override;
    int layoutItem(QWidget* item, int width) override;
    void placeItem(QWidget* item, const QRect& row) override;
    void releaseItem(QWidget* item) override;

protected:
    void rebuildContent() override;
    int layoutContent(int width) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_header;
    ScrollablePositionedList* m_list = nullptr;
    std::vector<const Node*> m_children;
};

class PageBlockComponentBuilder : public BlockComponentBuilder
{
public:
    BlockComponentWidget* build(const BlockComponentContext& context) override;
};

// A node of type "page" holding `children`, with empty attributes.
[[nodiscard]] NodePtr pageNode(NodeList children);

} // namespace scrivlet
