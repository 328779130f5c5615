#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/text_block_component_widget.h"

#include <functional>
#include <vector>

namespace scrivlet {

// Builds the view that replaces the checkbox (given the node and the toggle action).
using TodoIconBuilder = std::function<QWidget*(const Node& node, std::function<void()> toggle)>;

// "todo_list": a checkbox before the text (grey with a line through once checked); a click on
// the checkbox flips "checked" in one transaction without moving the selection.
class TodoListBlockComponentWidget : public TextBlockComponentWidget
{
    Q_OBJECT

public:
    static constexpr int checkboxSize = 22;

    TodoListBlockComponentWidget(NodePtr node, EditorService* service,
                                 BlockComponentConfiguration configuration,
                                 TodoIconBuilder iconBuilder = {},
                                 std::vector<Qt::Key> toggleChildrenTriggers = {});

    [[nodiscard]] bool checked() const;
    // Flips "checked"; with a trigger key held, every nested to-do takes the new value first.
    void checkOrUncheck();
    [[nodiscard]] static TextStyle defaultTextStyle(bool checked);

protected:
    [[nodiscard]] TextStyle blockTextStyle() const override { return defaultTextStyle(checked()); }
    [[nodiscard]] bool showsChildren() const override { return true; }
    [[nodiscard]] QSizeF markerSize() const override;
    void paintMarker(QPainter& painter, const QRectF& box) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] bool triggerHeld() const;
    void checkOrUncheckChildren(const Node& node, bool value);

    TodoIconBuilder m_iconBuilder;
    std::vector<Qt::Key> m_triggers;
};

class TodoListBlockComponentBuilder : public BlockComponentBuilder
{
public:
    explicit TodoListBlockComponentBuilder(BlockComponentConfiguration configuration = {},
                                           TodoIconBuilder iconBuilder = {},
                                           std::vector<Qt::Key> toggleChildrenTriggers = {})
        : BlockComponentBuilder(std::move(configuration)), iconBuilder(std::move(iconBuilder)),
          toggleChildrenTriggers(std::move(toggleChildrenTriggers))
    {}
    [[nodiscard]] bool validate(const Node& node) const override { return bool(node.delta()); }
    BlockComponentWidget* build(const BlockComponentContext& context) override;

    TodoIconBuilder iconBuilder;
    std::vector<Qt::Key> toggleChildrenTriggers;
};

} // namespace scrivlet
