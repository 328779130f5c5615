#pragma once

#include "editor/block_component/block_component_widget.h"

namespace scrivlet {

// What a node no builder accepts is drawn as: a 30 px box with the text "placeholder". It is
// never selectable.
class PlaceholderBlockComponent : public BlockComponentWidget
{
    Q_OBJECT

public:
    static constexpr int boxHeight = 30;
    PlaceholderBlockComponent(NodePtr node, EditorService* service);

protected:
    int layoutContent(int) override { return boxHeight; }
    void paintEvent(QPaintEvent* event) override;
};

} // namespace scrivlet
