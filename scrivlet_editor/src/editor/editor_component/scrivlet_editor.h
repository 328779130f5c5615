#pragma once

#include "editor/block_component/block_component_widget.h"
#include "extensions/character/character_shortcut_event.h"
#include "extensions/keyboard/command_shortcut_event.h"
#include "list_and_overlay/positioned_list.h"
#include "render/caret_controller.h"
#include "render/editor_style.h"
#include "scrivlet/core/selection.h"
#include "service/block_component_renderer.h"
#include "service/editor_view_host.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivlet {

class DesktopKeyboardService;
class DesktopSelectionService;
class EditorScrollController;
class EditorService;
class EditorState;
class ScrollServiceWidget;
class TimerSource;

// The one view through which a document becomes editable. It mounts on an editor state, copies
// its settings into it, gives its EditorService a renderer, itself as host and its selection
// and scroll services, and renders the root "page" as a positioned list of the top-level blocks
// (only those near the view have widgets). Node changes only mark views dirty; one layout pass per
// event-loop turn rebuilds the dirty views, lays the page out, places the caret, emits
// afterLayout and runs the callbacks queued for after the next frame.
class ScrivletEditor : public QWidget, public EditorViewHost
{
    Q_OBJECT

public:
    struct Options {
        EditorStyle editorStyle = EditorStyle::desktop();
        // The standard builders when empty.
        BlockComponentBuilderMap blockComponentBuilders;
        bool editable = true;
        // Shown above the first block; taps on it clear the selection.
        QWidget* header = nullptr;
        // Drives the caret blink; the system timers when null.
        TimerSource* timers = nullptr;
        // The key commands, tried in order for every key press (the standard list when not
        // given); a key none handles types its character at the caret.
        std::optional<std::vector<CommandShortcutEvent>> commandShortcutEvents;
        // Offered each typed character before it is inserted (the standard list when not given).
        std::optional<std::vector<CharacterShortcutEvent>> characterShortcutEvents;
        // The note's scroll controller, owned by the caller; the editor makes its own when null.
        EditorScrollController* editorScrollController = nullptr;
    };

    ScrivletEditor(EditorState& editorState, Options options, QWidget* parent = nullptr);
    ~ScrivletEditor() override;

    [[nodiscard]] EditorState& editorState() const { return *m_state; }
    [[nodiscard]] EditorService& service() const { return *m_service; }
    [[nodiscard]] BlockComponentWidget* page() const { return m_page.data(); }
    [[nodiscard]] ScrollablePositionedList* list() const { return m_list.data(); }
    [[nodiscard]] EditorScrollController& scrollController() const { return *m_scrollController; }
    [[nodiscard]] DesktopSelectionService& selectionService() const { return *m_selection; }
    [[nodiscard]] ScrollServiceWidget& scrollService() const { return *m_scrollService; }

    void setEditorStyle(EditorStyle style);
    void setEditable(bool editable);

    // Runs the pending layout pass now (tests, benchmarks, first paint).
    void flushLayout();
    [[nodiscard]] int layoutPassCount() const { return m_passCount; }
    // Views rebuilt in the last pass.
    [[nodiscard]] int lastRebuildCount() const { return m_lastRebuildCount; }

    // EditorViewHost
    void markDirty(BlockComponentWidget* view) override;
    void markNeedsLayout() override;
    void scheduleAfterNextFrame(std::function<void()> callback) override;
    CaretController& caret() override { return m_caret; }
    [[nodiscard]] DesktopKeyboardService& keyboardService() const { return *m_keyboard; }

Q_SIGNALS:
    void afterLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void schedulePass();
    void runLayoutPass();
    void onSelectionChanged();
    void repaintSelection(const std::optional<Selection>& selection);
    // Whether the current selection shows as more than the caret (a highlight, selected blocks).
    [[nodiscard]] bool selectionPainted() const;
    void updateCaret(bool restart);

    EditorState* m_state;
    EditorService* m_service;
    Options m_options;
    std::unique_ptr<EditorScrollController> m_ownScrollController;
    EditorScrollController* m_scrollController = nullptr;
    QPointer<BlockComponentWidget> m_page;
    QPointer<ScrollablePositionedList> m_list;
    std::unique_ptr<ScrollServiceWidget> m_scrollService;
    std::unique_ptr<DesktopSelectionService> m_selection;
    CaretController m_caret;
    DesktopKeyboardService* m_keyboard = nullptr;
    std::vector<QPointer<BlockComponentWidget>> m_dirty;
    std::vector<std::function<void()>> m_afterFrame;
    std::optional<Selection> m_lastSelection;
    bool m_lastSelectionPainted = false;
    int m_selectionListener = 0;
    bool m_scheduled = false;
    bool m_caretDirty = true;
    bool m_caretRestart = true;
    int m_passCount = 0;
    int m_lastRebuildCount = 0;
};

} // namespace scrivlet
