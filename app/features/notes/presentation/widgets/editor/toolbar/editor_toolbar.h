#pragma once

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "editor_state/editor_state.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QScrollArea;
class QScrollBar;

namespace varnel {

class ImageRepository;
class NoteEditorPanelHooks;
class ToolbarIconButton;
class BlockPickerButton;

/// The note's fixed formatting toolbar: one horizontal row of 23 buttons acting on the editor
/// state, centred when there is room and scrolled sideways by the wheel when there is not.
/// Without a selection it is dimmed and takes no pointer input at all.
class EditorToolbar : public QWidget
{
    Q_OBJECT
public:
    /// Called by the emoji button with the button's position (global, its bottom-left corner).
    using OnEmoji = std::function<void(QPointF)>;

    EditorToolbar(scrivlet::EditorState& editorState, OnEmoji onEmoji,
                  ImageRepository* imageRepository, NoteEditorPanelHooks& hooks,
                  QWidget* parent = nullptr);
    ~EditorToolbar() override;

    [[nodiscard]] scrivlet::EditorState& editorState() const { return m_editorState; }
    /// The row's buttons, left to right (the two pickers are not icon buttons).
    [[nodiscard]] const std::vector<ToolbarIconButton*>& iconButtons() const { return m_buttons; }
    /// Every tooltip of the row in order, the pickers' empty ones included.
    [[nodiscard]] QStringList tooltips() const;
    [[nodiscard]] ToolbarIconButton* button(const QString& tooltip) const;
    [[nodiscard]] QWidget* row() const { return m_row; }
    [[nodiscard]] QScrollBar* _scrollController() const;
    /// The fades that show buttons hidden beyond the left and the right end.
    [[nodiscard]] QWidget* leftFade() const { return m_leftFade; }
    [[nodiscard]] QWidget* rightFade() const { return m_rightFade; }
    [[nodiscard]] bool hasSelection() const;
    [[nodiscard]] bool inTableCell() const;
    /// The opacity the row is drawn at (0.4 without a selection).
    [[nodiscard]] qreal rowOpacity() const;

    [[nodiscard]] bool _isIndentable() const;
    [[nodiscard]] bool _isOutdentable() const;
    void _handleIndent();
    void _handleOutdent();
    void _handleClearFormatting();
    void _handleInsertTable();
    QCoro::Task<void> _showLinkTypeMenu();
    QCoro::Task<void> _showLinkMenu(bool isNoteLink, QPointF anchor);
    void _showEmojiPicker();
    QCoro::Task<void> _showImageMenu();

Q_SIGNALS:
    /// A short message for the panel to show for a while ("Failed to insert image: …").
    void transientMessage(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    /// Each end of the row fades out while buttons lie beyond it.
    void updateEdgeFades();
    ToolbarIconButton* addButton(ToolbarIconButton* button);
    void addDivider();

    scrivlet::EditorState& m_editorState;
    OnEmoji m_onEmoji;
    ImageRepository* m_imageRepository;
    NoteEditorPanelHooks& m_hooks;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_row = nullptr;
    QWidget* m_inputShield = nullptr;
    QWidget* m_leftFade = nullptr;
    QWidget* m_rightFade = nullptr;
    std::vector<ToolbarIconButton*> m_buttons;
    std::vector<BlockPickerButton*> m_pickers;
    std::vector<QWidget*> m_order;
    ToolbarIconButton* m_linkButton = nullptr;
    ToolbarIconButton* m_emojiButton = nullptr;
    ToolbarIconButton* m_imageButton = nullptr;
    ToolbarIconButton* m_tableButton = nullptr;
    int m_selectionListener = 0;
    // The state may go first (a page that drops it before its child widgets).
    QPointer<scrivlet::EditorState> m_stateGuard;
};

} // namespace varnel
