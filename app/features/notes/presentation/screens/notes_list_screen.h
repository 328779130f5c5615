#pragma once

#include "core/providers/provider_container.h"
#include "core/widgets/themed_page.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/presentation/providers/workspace_data.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "features/notes/presentation/widgets/notes_list/editor_tab_bar.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"
#include "features/notes/presentation/widgets/notes_list/workspace_header.h"
#include "features/share/presentation/widgets/share_panel.h"

#include <QLineEdit>
#include <QToolButton>

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

/// The 4-wide handle between the left panel and the editor: drags resize the panel (only the
/// resize line moves until the drag ends), a double click collapses or expands it.
class PanelSplitter : public QWidget
{
    Q_OBJECT
public:
    explicit PanelSplitter(scrivlet::TimerSource& timers, QWidget* parent = nullptr);
    void setCollapsed(bool collapsed);

Q_SIGNALS:
    void dragStarted();
    void dragMoved(int dx);
    void dragEnded();
    void doubleTapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    scrivlet::TimerSource& m_timers;
    bool m_collapsed = false;
    bool m_dragging = false;
    int m_lastX = 0;
    qint64 m_lastTapMs = -1;
};

/// A note opened from the tree in the narrow layout: its compact editor pane, as a page.
class MobileNoteEditorScreen : public ThemedPage
{
    Q_OBJECT
public:
    MobileNoteEditorScreen(ProviderContainer& container, QString noteId, QWidget* parent = nullptr);
    NoteEditorPanel* panel() const { return m_panel; }
    SharePanelHost* shareSheet() const { return m_shareSheet; }

private:
    NoteEditorPanel* m_panel;
    SharePanelHost* m_shareSheet;
};

/// The main window of the unlocked vault: the notes tree with its header, the tab bar, the note
/// editor pane and the share panel, in a desktop layout from 800 px wide and a narrow one below.
class NotesListScreen : public ThemedPage
{
    Q_OBJECT
public:
    static constexpr int kDesktopWidth = 800;
    static constexpr int kMinPanelWidth = 300;
    static constexpr int kMaxPanelWidth = 900;

    explicit NotesListScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~NotesListScreen() override;

    bool isDesktopLayout() const { return m_desktop; }
    bool isCollapsed() const { return m_collapsed; }
    /// The panel width as last set (unclamped) and as shown.
    double leftPanelWidth() const { return _leftPanelWidth; }
    int shownPanelWidth() const;
    /// The tree through the tree handle: null while collapsed or in the narrow layout.
    NotesListPanel* tree() const { return m_tree.data(); }
    /// The tree on screen in either layout.
    NotesListPanel* visibleTree() const { return m_anyTree.data(); }
    EditorTabBar* tabBar() const { return m_tabBar.data(); }
    NoteEditorPanel* editorPanel() const { return m_panel.data(); }
    QWidget* leftPanel() const { return m_leftPanel.data(); }
    PanelSplitter* splitter() const { return m_splitter.data(); }
    QWidget* collapseButton() const { return m_collapseButton.data(); }
    QWidget* resizeLine() const { return m_resizeLine.data(); }
    QLineEdit* searchField() const { return m_searchField.data(); }
    QWidget* searchClearButton() const;
    AppIconHomeButton* appIconButton() const { return m_iconButton.data(); }
    NewItemSplitButton* newItemButton() const { return m_newItemButton.data(); }
    QWidget* rebuildBar() const { return m_rebuildBar; }
    const QSet<QString>& openNotePages() const { return m_openNotePages; }
    /// The share panel's place in the layout now shown: a side panel or a bottom sheet.
    SharePanelHost* shareHost() const { return m_shareHost.data(); }

    QCoro::Task<void> _handleNewNote(std::optional<QString> folderId = std::nullopt,
                                     bool isMobile = false);
    void _handleNoteSelected(const NoteEntity& note, bool isMobile);
    void _handleConflictNoteSelected(const NoteEntity& note, bool isMobile);
    void _handleTabSelected(const QString& noteId);
    void _handleCloseTab(const QString& noteId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseLayout();
    void _buildDesktopLayout();
    void _buildMobileLayout();
    QWidget* buildHeader(QWidget* parent, bool desktop);
    NotesListPanel* buildTree(QWidget* parent, bool desktop);
    void placeDesktop();
    void onWorkspaceChanged();
    void updateRightSide();
    void updateSearchField();
    void styleSearchField();
    void toggleCollapsed();
    void startSplitterDrag();
    void moveSplitterDrag(int dx);
    void endSplitterDrag();
    void _showAppMenu();
    void focusSearch();
    void focusOpenNote();

    ProviderContainer& m_container;
    scrivlet::TimerSource& m_timers;
    ProviderSubscription m_workspaceWatch;
    ProviderSubscription m_rebuildWatch;
    double _leftPanelWidth;
    bool m_collapsed = false;
    double m_liveDragWidth = 300;
    bool m_desktop = false;
    bool m_built = false;
    QString m_searchText;
    QSet<QString> m_openNotePages;
    /// The open notes as the screen last saw them; the multi-close actions walk this list.
    QList<NoteEntity> m_openNotes;

    QWidget* m_rebuildBar;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_leftPanel;
    QPointer<PanelSplitter> m_splitter;
    QPointer<QWidget> m_rightSide;
    QPointer<QWidget> m_collapseButton;
    QPointer<QWidget> m_resizeLine;
    QPointer<NotesListPanel> m_tree;
    QPointer<NotesListPanel> m_anyTree;
    QPointer<EditorTabBar> m_tabBar;
    QPointer<NoteEditorPanel> m_panel;
    std::optional<QString> m_panelNoteId;
    QPointer<QLineEdit> m_searchField;
    QPointer<QToolButton> m_searchClear;
    QPointer<AppIconHomeButton> m_iconButton;
    QPointer<NewItemSplitButton> m_newItemButton;
    QPointer<SharePanelHost> m_shareHost;
};

} // namespace varnel
