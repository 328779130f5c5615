#pragma once

#include "extensions/table/table_direction.h"
#include "scrivlet/core/node.h"

#include <QWidget>

namespace scrivlet {

class EditorState;
class FullScreenOverlayEntry;

// The grip of a row or column: shown while its owner (the hovered cell or column) wants it or
// the pointer is on it, and only on an editable editor. A click opens the action menu.
class TableActionHandler : public QWidget
{
    Q_OBJECT

public:
    TableActionHandler(NodePtr tableNode, EditorState& editorState, int position,
                       TableDirection direction, QString icon, QWidget* parent);

    void setPosition(int position) { m_position = position; }
    [[nodiscard]] int position() const { return m_position; }
    [[nodiscard]] TableDirection direction() const { return m_direction; }
    void setOwnerWantsVisible(bool visible);
    [[nodiscard]] bool hovered() const { return m_hovered; }
    // Shows or hides the handle by the rule above.
    void updateVisibility();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    NodePtr m_table;
    EditorState& m_state;
    int m_position;
    TableDirection m_direction;
    QString m_icon;
    bool m_owner = false;
    bool m_hovered = false;
};

// The six-entry menu of a row or column handle, placed next to `handle`.
FullScreenOverlayEntry showActionMenu(QWidget* handle, const NodePtr& tableNode,
                                      EditorState& editorState, int position,
                                      TableDirection direction);

} // namespace scrivlet
