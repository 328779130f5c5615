#pragma once

#include "extensions/slash/selection_menu_item.h"
#include "list_and_overlay/overlay_utils.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace scrivlet {

class EditorState;
class SelectionMenuWidget;

// The slash menu service: places the popup at the caret in the window's overlay, shows it and
// dismisses it. While it is shown the editor's keyboard and scroll services are disabled, so keys
// reach the popup; a selection change the popup did not make itself closes it.
class SelectionMenu : public SelectionMenuService
{
public:
    enum class Alignment { topLeft, bottomLeft, topRight, bottomRight };

    static constexpr qreal menuHeight = 300;
    static constexpr qreal menuWidth = 300;

    // `context` is the view of the caret's block.
    SelectionMenu(QWidget* context, EditorState& editorState,
                  std::vector<SelectionMenuItem> selectionMenuItems, bool deleteSlashByDefault);
    ~SelectionMenu() override;

    // Shows the popup right after the next frame.
    void show() override;
    // Shows it now (the step show() schedules).
    void showNow();
    void dismiss() override;
    [[nodiscard]] bool isShown() const;
    // The shown popup, or null.
    [[nodiscard]] SelectionMenuWidget* widget() const;

    // The popup's edges for the editor-sized stack that holds it; two of them are set.
    [[nodiscard]] OverlayPosition getPosition() const;
    // Places the popup for a caret rectangle in window coordinates.
    void calculateSelectionMenuOffset(const QRectF& rect);

    QPointF offset;
    Alignment alignment = Alignment::topLeft;

private:
    [[nodiscard]] QRectF editorBox() const;
    [[nodiscard]] std::optional<QRectF> firstSelectionRect() const;
    void onSelectionChanged();
    // Takes the popup down and stops listening; hands nothing back to the editor.
    void close();

    QPointer<QWidget> m_context;
    EditorState& m_editorState;
    std::vector<SelectionMenuItem> m_items;
    bool m_deleteSlashByDefault;
    std::optional<FullScreenOverlayEntry> m_entry;
    bool m_ignoreNextChange = false;
    int m_selectionListener = 0;
    quint64 m_popupId = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The first rectangle of `selection` on screen, in window coordinates, from the live block views.
[[nodiscard]] std::vector<QRectF> selectionRectsInWindow(EditorState& editorState,
                                                         const Selection& selection);

} // namespace scrivlet
