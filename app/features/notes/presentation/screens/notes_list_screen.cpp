/*
 * Builds the main notes screen: a header and the notes tree, joined on a wide window by a
 * splitter, tabs and an editor pane, and on a narrow one by pages pushed over the tree.
 * `chooseLayout` picks the layout from the width and builds it anew when the kind changes. Clicks
 * and typed text go into the workspace state through `Workspace`, and `onWorkspaceChanged` brings
 * the tree, tabs, pane and clear button in line with it. The menu and new-note tasks hold the
 * screen through a QPointer, since it may be gone when they resume.
 */
#include "features/notes/presentation/screens/notes_list_screen.h"

#include "core/providers/app_settings_notifier.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_icon.h"
#include "core/utils/detached_task.h"
#include "core/utils/time_functions.h"
#include "core/widgets/activation_key.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/page_stack.h"
#include "editor_state/editor_state.h"
#include "features/auth/presentation/vault_session.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/cache_rebuild_provider.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "features/notes/presentation/widgets/notes_list/editor_tab_bar.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"
#include "features/notes/presentation/widgets/notes_list/notes_tree_list.h"
#include "features/notes/presentation/widgets/notes_list/workspace_header.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/sync/data/note_sync_bridge.h"
#include "infra/pure/timer_source.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnel {

namespace {

constexpr int kHeaderHeight = 64;
constexpr int kSplitterWidth = 4;
constexpr int kDoubleTapMs = 300;

// Applied to the stored width whenever it is shown and to each step of a drag, so a setting
// outside the limits still gives a usable panel.
double clampWidth(double width)
{
    return std::clamp(width, double(NotesListScreen::kMinPanelWidth),
                      double(NotesListScreen::kMaxPanelWidth));
}

/// A plain widget painting one theme colour.
class ColorBox : public QWidget
{
public:
    // The box keeps a pointer to a member instead of a colour and looks it up at each paint, so a
    // repaint after a theme change uses the new colour.
    ColorBox(QColor AppColors::*color, QWidget* parent) : QWidget(parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppColorsContext::colors(this).*m_color);
    }

private:
    QColor AppColors::*m_color;
};

/// The 2-high progress of a search-index rebuild; indeterminate until a fraction is known.
class RebuildBar : public QWidget
{
public:
    RebuildBar(ProviderContainer& container, QWidget* parent)
        : QWidget(parent), m_container(container), m_ticker(new QTimer(this))
    {
        setObjectName(QStringLiteral("cacheRebuildBar"));
        setFixedHeight(2);
        m_ticker->setInterval(16);
        connect(m_ticker, &QTimer::timeout, this, [this] {
            // 120 steps of 16 ms make one sweep last about 1.9 seconds.
            m_phase = (m_phase + 1) % 120;
            update();
        });
    }
    // Sets the visibility and the ticker from one state. The ticker is needed only while a rebuild
    // runs without a fraction above zero; in the other cases it is stopped, so a hidden or
    // measured bar is not repainted 60 times a second.
    void follow(const CacheRebuildState& state)
    {
        m_state = state;
        setVisible(state.isRebuilding);
        const bool indeterminate = state.isRebuilding && fraction() <= 0;
        // A running ticker is left alone, because `start` would begin its interval again and
        // reports in quick succession could hold the animation still.
        if (indeterminate && !m_ticker->isActive()) {
            m_ticker->start();
        } else if (!indeterminate) {
            m_ticker->stop();
        }
        update();
    }
    double fraction() const
    {
        // A total of zero must not be divided by; it counts as no progress, which selects the
        // sweeping bar. With 30 of 120 processed the result is 0.25.
        return m_state.total >= 1 ? double(m_state.processed) / m_state.total : 0.0;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const auto& colors = AppColorsContext::colors(this);
        p.fillRect(rect(), colors.primaryOverlay20());
        const double f = fraction();
        if (f > 0) {
            // Capped at the full width, for a count that runs past the total.
            p.fillRect(QRectF(0, 0, width() * std::min(f, 1.0), height()), colors.primary);
        } else {
            // The block is 40 percent of the width and slides in from beyond the left edge until
            // it leaves on the right: at a width of 200 it starts at -80 in phase 0 and at 60 in
            // phase 60.
            const double start = (m_phase / 120.0) * width() * 1.4 - width() * 0.4;
            p.fillRect(QRectF(start, 0, width() * 0.4, height()), colors.primary);
        }
    }

private:
    ProviderContainer& m_container;
    CacheRebuildState m_state;
    QTimer* m_ticker;
    int m_phase = 0;
};

/// The collapse button at the bottom of the window.
class CollapseButton : public QWidget
{
public:
    CollapseButton(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("collapseButton"));
        setFixedSize(28, 32);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void setCollapsed(bool collapsed)
    {
        m_collapsed = collapsed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        (m_collapsed ? AppIcons::chevronRight : AppIcons::chevronLeft)
            .paint(p, rect(), 16, AppColorsContext::colors(this).textMuted);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt sends the release to the widget that was pressed, wherever the pointer is by then; a
        // release outside the button cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onTap();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Repeats of a held key are passed over, or the panel would open and close for as long as
        // the key is down.
        if (isActivationKey(event->key()) && !event->isAutoRepeat()) {
            event->accept();
            m_onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
    bool m_collapsed = false;
};

/// The line that follows a splitter drag, in the window's overlay.
class ResizeLine : public QWidget
{
public:
    explicit ResizeLine(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("resizeLine"));
        // The line lies under the pointer during a drag and must not take the mouse events of the
        // widgets below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppColorsContext::colors(this).primary);
    }
};

/// Lays out the desktop layers by hand: the left panel, the splitter and the right side in a
/// row, then the collapse button on top.
class DesktopLayout : public QWidget
{
public:
    DesktopLayout(std::function<void()> place, QWidget* parent)
        : QWidget(parent), m_place(std::move(place))
    {
        setObjectName(QStringLiteral("desktopLayout"));
    }

protected:
    // There is no layout manager here, so each resize has to place the children through the
    // callback.
    void resizeEvent(QResizeEvent*) override { m_place(); }

private:
    std::function<void()> m_place;
};

/// A conflicted note in the narrow layout: its compact pane, as a page.
class ConflictNotePage : public ThemedPage
{
public:
    ConflictNotePage(ProviderContainer& container, const QString& noteId, QWidget* parent)
        : ThemedPage(parent)
    {
        setObjectName(QStringLiteral("conflictNotePage"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new NoteEditorPanel(container, noteId, true, this));
    }
};

} // namespace

// --- Splitter ----------------------------------------------------------------------------------

PanelSplitter::PanelSplitter(scrivlet::TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_timers(timers)
{
    setObjectName(QStringLiteral("panelSplitter"));
    setFixedWidth(kSplitterWidth);
    setCursor(Qt::SplitHCursor);
}

// A collapsed splitter ignores moves but still counts presses, so that a double tap can bring the
// panel back.
void PanelSplitter::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    setCursor(collapsed ? Qt::ArrowCursor : Qt::SplitHCursor);
}

void PanelSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Our own tap counter on the injected clock (Qt's double-click interval is not ours).
    const qint64 now = m_timers.nowMs();
    // Presses at 1000 and 1250 ms make a double tap; at 1000 and 1400 ms the second one starts a
    // new count. Going back to -1 keeps a third quick press from counting as another double tap.
    if (m_lastTapMs >= 0 && now - m_lastTapMs <= kDoubleTapMs) {
        m_lastTapMs = -1;
        Q_EMIT doubleTapped();
        return;
    }
    m_lastTapMs = now;
    m_lastX = int(event->globalPosition().x());
    m_dragging = false;
}

void PanelSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_collapsed) {
        return;
    }
    const int x = int(event->globalPosition().x());
    // The drag begins with the first move and not with the press, so a mere tap shows no resize
    // line. Forgetting the tap time keeps a press right after a drag from passing as the second
    // half of a double tap.
    if (!m_dragging) {
        m_dragging = true;
        m_lastTapMs = -1;
        Q_EMIT dragStarted();
    }
    const int dx = x - m_lastX;
    m_lastX = x;
    if (dx != 0) {
        Q_EMIT dragMoved(dx);
    }
}

void PanelSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    // `exchange` reads and clears the flag together, so one `dragEnded` follows each `dragStarted`
    // and a release without a move sends none.
    if (event->button() == Qt::LeftButton && std::exchange(m_dragging, false)) {
        Q_EMIT dragEnded();
    }
}

void PanelSplitter::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's double click is the second press here.
    mousePressEvent(event);
}

// --- Narrow note page --------------------------------------------------------------------------

MobileNoteEditorScreen::MobileNoteEditorScreen(ProviderContainer& container, QString noteId,
                                               QWidget* parent)
    : ThemedPage(parent)
{
    setObjectName(QStringLiteral("mobileNoteEditorScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_panel = new NoteEditorPanel(container, noteId, true, this);
    column->addWidget(m_panel);
    m_shareSheet = new SharePanelHost(container, SharePanelHost::Placement::sheet, this);
}

// --- The screen --------------------------------------------------------------------------------

NotesListScreen::NotesListScreen(ProviderContainer& container, QWidget* parent)
    : ThemedPage(parent), m_container(container),
      m_timers(*container.read(editorTimerSourceProvider)),
      _leftPanelWidth(container.read(appSettingsProvider).leftPanelWidth)
{
    setObjectName(QStringLiteral("notesListScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new RebuildBar(container, this);
    m_rebuildBar = bar;
    column->addWidget(bar);
    // The bar takes the present state at once, so a rebuild that began before this screen existed
    // is shown as well.
    bar->follow(container.read(cacheRebuildProvider));
    m_rebuildWatch = ProviderSubscription(&container.get(cacheRebuildProvider), this, [this, bar] {
        bar->follow(m_container.read(cacheRebuildProvider));
    });
    m_openNotes = container.read(workspaceProvider).openNotes;
    m_workspaceWatch = ProviderSubscription(&container.get(workspaceProvider), this,
                                            [this] { onWorkspaceChanged(); });
    // Reached only when the focused view leaves Ctrl+K alone (the editor binds it first).
    auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    search->setContext(Qt::WidgetWithChildrenShortcut);
    connect(search, &QShortcut::activated, this, &NotesListScreen::focusSearch);
}

NotesListScreen::~NotesListScreen()
{
    // The line is a child of the window and not of this screen, so a screen that goes away during
    // a drag has to delete it here. Without a drag the pointer is null and nothing happens.
    delete m_resizeLine.data();
}

int NotesListScreen::shownPanelWidth() const
{
    return int(clampWidth(_leftPanelWidth));
}

QWidget* NotesListScreen::searchClearButton() const
{
    return m_searchClear.data();
}

void NotesListScreen::showEvent(QShowEvent* event)
{
    ThemedPage::showEvent(event);
    chooseLayout();
}

void NotesListScreen::resizeEvent(QResizeEvent* event)
{
    ThemedPage::resizeEvent(event);
    chooseLayout();
}

// Runs on each show and resize but builds only for the first time or when the width crosses
// `kDesktopWidth`. The old tree, pane and share panel go with the old content, while the search
// text survives in `m_searchText` and the tabs in the workspace state.
void NotesListScreen::chooseLayout()
{
    const bool desktop = width() >= kDesktopWidth;
    if (m_built && desktop == m_desktop) {
        return;
    }
    m_built = true;
    m_desktop = desktop;
    if (m_content) {
        // One of the old widgets may still be on the call stack, so they are deleted once control
        // is back in the event loop; hiding takes them out of sight until then.
        m_content->hide();
        m_content->deleteLater();
    }
    if (desktop) {
        _buildDesktopLayout();
    } else {
        _buildMobileLayout();
    }
    // Both builders leave their new widget in `m_content`. The stretch gives it all the height
    // that the rebuild bar does not use.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_content, 1);
    m_content->show();
}

// Each layout, and each expansion of the left panel, gets a header of its own, so this also points
// the members at the new widgets. The wide layout centres a field of limited width between two
// stretches; the narrow one lets the field fill the row.
QWidget* NotesListScreen::buildHeader(QWidget* parent, bool desktop)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("workspaceHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(16);
    m_iconButton = new AppIconHomeButton([this] { _showAppMenu(); }, header);
    row->addWidget(m_iconButton);
    auto* field = new QLineEdit(header);
    field->setObjectName(QStringLiteral("searchField"));
    field->setPlaceholderText(QStringLiteral("Search notes..."));
    field->setFont(AppFonts::font(AppFonts::body(), 13));
    field->setFixedHeight(34);
    auto* icon = new QToolButton(field);
    icon->setObjectName(QStringLiteral("searchIcon"));
    icon->setEnabled(false);
    icon->setAutoRaise(true);
    icon->setText(AppIcons::search.text());
    icon->setFont(AppFonts::font(AppIcons::search.family(), 16));
    icon->setGeometry(6, 7, 20, 20);
    auto* clear = new QToolButton(field);
    clear->setObjectName(QStringLiteral("searchClearButton"));
    clear->setAutoRaise(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setText(AppIcons::close.text());
    clear->setFont(AppFonts::font(AppIcons::close.family(), 14));
    clear->resize(20, 20);
    m_searchClear = clear;
    m_searchField = field;
    // Down leaves the box for the first row of the tree.
    field->installEventFilter(this);
    styleSearchField();
    // The text is put back before `textChanged` is connected, so building a header does not send
    // the query again.
    field->setText(m_searchText);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchText = text;
        Workspace(m_container).setSearchQuery(text);
    });
    connect(clear, &QToolButton::clicked, this, [this] {
        if (m_searchField) {
            // Blocked, so that emptying the field does not run the `textChanged` handler as well;
            // the kept text and the state are cleared directly below.
            const QSignalBlocker block(m_searchField);
            m_searchField->clear();
        }
        m_searchText.clear();
        Workspace(m_container).clearSearch();
    });
    m_searchField = field;
    if (desktop) {
        // A width of 429 allows the field 280 and one of 430 allows 220. `endSplitterDrag` repeats
        // this rule, so the two have to change together.
        field->setMaximumWidth(_leftPanelWidth >= 430 ? 220 : 280);
        row->addStretch(1);
        row->addWidget(field, 10);
        row->addStretch(1);
    } else {
        row->addWidget(field, 1);
    }
    m_newItemButton = new NewItemSplitButton(
        m_timers,
        [this] {
            // Read at the click and not when the button is made, so the note goes into the folder
            // that is active at that moment.
            const auto folder = m_container.read(workspaceProvider).activeFolderId;
            runDetached(_handleNewNote(folder, false), QStringLiteral("Creating a note"));
        },
        [this] {
            const auto folder = m_container.read(workspaceProvider).activeFolderId;
            if (m_tree) {
                runDetached(m_tree->state()->createFolder(folder),
                            QStringLiteral("Creating a folder"));
            }
        },
        header);
    row->addWidget(m_newItemButton);
    updateSearchField();
    return header;
}

// Makes the tree and turns what happens in it into workspace changes or pushed pages. The
// callbacks copy `desktop`, so a tree keeps the behaviour of the layout it was built for.
NotesListPanel* NotesListScreen::buildTree(QWidget* parent, bool desktop)
{
    NotesListCallbacks callbacks;
    callbacks.onNoteSelected = [this, desktop](const NoteEntity& note) {
        _handleNoteSelected(note, !desktop);
    };
    callbacks.onConflictNoteSelected = [this, desktop](const NoteEntity& note) {
        _handleConflictNoteSelected(note, !desktop);
    };
    callbacks.onNewNote = [this, desktop](const std::optional<QString>& folderId) {
        runDetached(_handleNewNote(folderId, !desktop), QStringLiteral("Creating a note"));
    };
    if (desktop) {
        callbacks.onNoteDeleted = [this](const QString& noteId) {
            Workspace(m_container).signalNoteDeleted(noteId);
        };
    }
    auto* tree = new NotesListPanel(m_container, m_container.read(workspaceProvider).activeNoteId,
                                    std::move(callbacks), parent);
    // Up on the tree's first row goes back to the search box.
    tree->list()->onUpFromFirstRow = [this] {
        if (m_searchField) {
            m_searchField->setFocus(Qt::OtherFocusReason);
        }
    };
    // `m_anyTree` is set for both layouts and serves the arrow keys and the active mark; `m_tree`
    // is set for the wide one and serves the new-item actions.
    m_anyTree = tree;
    if (desktop) {
        m_tree = tree;
    }
    return tree;
}

void NotesListScreen::_buildDesktopLayout()
{
    auto* content = new DesktopLayout([this] { placeDesktop(); }, this);
    m_content = content;
    auto* left = new ColorBox(&AppColors::surface, content);
    left->setObjectName(QStringLiteral("leftPanel"));
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    leftColumn->addWidget(buildHeader(left, true));
    leftColumn->addWidget(buildTree(left, true), 1);
    m_leftPanel = left;
    left->setVisible(!m_collapsed);
    if (m_collapsed) {
        // Collapsing removes the tree; expanding builds a new one.
        delete left;
        m_tree = nullptr;
        m_anyTree = nullptr;
    }
    auto* splitter = new PanelSplitter(m_timers, content);
    splitter->setCollapsed(m_collapsed);
    connect(splitter, &PanelSplitter::doubleTapped, this, &NotesListScreen::toggleCollapsed);
    connect(splitter, &PanelSplitter::dragStarted, this, &NotesListScreen::startSplitterDrag);
    connect(splitter, &PanelSplitter::dragMoved, this, &NotesListScreen::moveSplitterDrag);
    connect(splitter, &PanelSplitter::dragEnded, this, &NotesListScreen::endSplitterDrag);
    m_splitter = splitter;
    auto* right = new ColorBox(&AppColors::editorBackground, content);
    right->setObjectName(QStringLiteral("rightSide"));
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    m_rightSide = right;
    auto* collapse = new CollapseButton([this] { toggleCollapsed(); }, content);
    collapse->setCollapsed(m_collapsed);
    m_collapseButton = collapse;
    // Forgetting the pane and its note id makes `updateRightSide` build a pane inside the new
    // right side. Otherwise the pane of the old content, soon to be deleted, would pass for the
    // current one.
    m_panel = nullptr;
    m_panelNoteId.reset();
    updateRightSide();
    m_shareHost = new SharePanelHost(m_container, SharePanelHost::Placement::side, content);
}

void NotesListScreen::placeDesktop()
{
    if (!m_content) {
        return;
    }
    const int h = m_content->height();
    // With a panel of 300 in a content 1000 wide, the splitter starts at 300, the right side at
    // 304 with a width of 696, and the collapse button at 302. Collapsed, the panel counts as 0
    // and the button moves to the left edge.
    const int panel = m_collapsed ? 0 : shownPanelWidth();
    if (m_leftPanel) {
        m_leftPanel->setGeometry(0, 0, panel, h);
    }
    if (m_splitter) {
        m_splitter->setGeometry(panel, 0, kSplitterWidth, h);
    }
    if (m_rightSide) {
        // The panel is not limited by the window: the right side may start beyond it.
        m_rightSide->setGeometry(panel + kSplitterWidth, 0,
                                 std::max(0, m_content->width() - panel - kSplitterWidth), h);
    }
    if (m_collapseButton) {
        m_collapseButton->move(m_collapsed ? 0 : panel + 2, h - m_collapseButton->height());
        m_collapseButton->raise();
    }
    if (m_shareHost) {
        // Above the collapse button: the panel covers whatever lies at the right edge.
        m_shareHost->slot()->raise();
    }
}

void NotesListScreen::_buildMobileLayout()
{
    auto* content = new ColorBox(&AppColors::surface, this);
    content->setObjectName(QStringLiteral("mobileLayout"));
    m_content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(content, false));
    column->addWidget(buildTree(content, false), 1);
    // These widgets belong to the wide content, which may still await its deletion; clearing the
    // pointers keeps later updates away from them. A null right side also makes `updateRightSide`
    // return at once.
    m_leftPanel = nullptr;
    m_splitter = nullptr;
    m_rightSide = nullptr;
    m_collapseButton = nullptr;
    m_tabBar = nullptr;
    m_panel = nullptr;
    m_panelNoteId.reset();
    m_shareHost = new SharePanelHost(m_container, SharePanelHost::Placement::sheet, content);
}

// Brings the tab bar and the pane in line with the workspace state. The bar exists only while
// notes are open, and the pane is replaced only when the active id differs from `m_panelNoteId`,
// so a change of the search text does not disturb the editor.
void NotesListScreen::updateRightSide()
{
    if (!m_rightSide) {
        return;
    }
    const WorkspaceData& workspace = m_container.read(workspaceProvider);
    auto* column = static_cast<QVBoxLayout*>(m_rightSide->layout());
    if (workspace.openNotes.isEmpty()) {
        delete m_tabBar.data();
    } else {
        if (!m_tabBar) {
            EditorTabBarCallbacks callbacks;
            callbacks.onTabSelected = [this](const QString& id) { _handleTabSelected(id); };
            callbacks.onTabClosed = [this](const QString& id) { _handleCloseTab(id); };
            callbacks.onTabsReordered = [this](int from, int to) {
                Workspace(m_container).reorderTabs(from, to);
            };
            callbacks.onCloseToTheRight = [this](int index) {
                // Works on a copy, because closing a tab can bring a new `m_openNotes` through
                // `onWorkspaceChanged` while the loop runs. For index 1 of four tabs, the tabs at
                // 3 and 2 close, in that order.
                const auto notes = m_openNotes;
                for (int i = int(notes.size()) - 1; i > index; --i) {
                    Workspace(m_container).closeNote(notes[i].id);
                }
            };
            callbacks.onCloseAll = [this] {
                const auto notes = m_openNotes;
                for (int i = int(notes.size()) - 1; i >= 0; --i) {
                    Workspace(m_container).closeNote(notes[i].id);
                }
            };
            m_tabBar = new EditorTabBar(m_timers, std::move(callbacks), m_rightSide);
            // Inserted at the top and not appended, because the column may already hold a pane.
            column->insertWidget(0, m_tabBar);
        }
        m_tabBar->setTabs(workspace.openNotes, workspace.activeNoteId);
    }
    // A pane that went on with the note keeping a deleted note's edits already shows the
    // active note: it stays, with what is being typed into it.
    if (m_panel && m_panelNoteId != workspace.activeNoteId && workspace.activeNoteId &&
        m_panel->noteId() == workspace.activeNoteId) {
        // Only the recorded id and the object name change; the comparison below then finds the ids
        // equal and keeps the pane.
        m_panelNoteId = workspace.activeNoteId;
        m_panel->setObjectName(QStringLiteral("note_") + *workspace.activeNoteId);
    }
    // One pane per active note, as the key "note_" + id asks.
    if (!m_panel || m_panelNoteId != workspace.activeNoteId) {
        m_panelNoteId = workspace.activeNoteId;
        // A state without an active note gets a pane too, built for no id and named "note_null".
        auto* panel = new NoteEditorPanel(m_container, workspace.activeNoteId, false, m_rightSide);
        panel->setObjectName(QStringLiteral("note_") +
                             workspace.activeNoteId.value_or(QStringLiteral("null")));
        if (m_panel) {
            // Until the new note is shown, the previous note's last frame stays in its place.
            panel->takeOverFrom(*m_panel);
            // The old pane may itself have led to this change, so it is hidden now and deleted
            // from the event loop.
            m_panel->hide();
            m_panel->deleteLater();
        }
        column->addWidget(panel, 1);
        m_panel = panel;
    }
}

void NotesListScreen::onWorkspaceChanged()
{
    const WorkspaceData& workspace = m_container.read(workspaceProvider);
    // Renewed before the widgets are updated, since the tab bar's close actions work from this
    // copy.
    m_openNotes = workspace.openNotes;
    if (m_anyTree) {
        m_anyTree->setActiveNoteId(workspace.activeNoteId);
    }
    if (m_desktop) {
        updateRightSide();
    }
    updateSearchField();
}

void NotesListScreen::updateSearchField()
{
    if (m_searchClear) {
        // Follows the query in the state and not the field's text, so a query set from elsewhere
        // shows the button too.
        const bool show = !m_container.read(workspaceProvider).searchQuery.isEmpty();
        m_searchClear->setVisible(show);
        if (m_searchField) {
            // Leaves 6 free to the right of the 20 wide button: in a field of 280 it starts at 254
            // and ends at 274.
            m_searchClear->move(m_searchField->width() - 26, 7);
        }
    }
}

void NotesListScreen::styleSearchField()
{
    if (!m_searchField) {
        return;
    }
    const auto& colors = AppColorsContext::colors(this);
    // The paddings keep the text clear of the buttons inside the field: the icon ends at 26 and
    // the text starts at 30, and on the right 28 are kept for a clear button that starts 26 before
    // the edge. `HexArgb` carries the alpha of the theme colours along.
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 8px; "
                       "padding: 0 28px 0 30px; } QToolButton { color: %3; border: none; }")
            .arg(colors.inputFill.name(QColor::HexArgb), colors.textPrimary.name(QColor::HexArgb),
                 colors.textMuted.name(QColor::HexArgb)));
}

void NotesListScreen::changeEvent(QEvent* event)
{
    ThemedPage::changeEvent(event);
    // The theme changed: the field's colours come from a style sheet of their own.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        styleSearchField();
    }
}

bool NotesListScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: a search field on its way out (no longer a line edit) sends other events
    // here, and comparing it with the guarded pointer would treat it as one.
    if (event->type() == QEvent::KeyPress && watched == m_searchField) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The key is used up only when the tree did focus a row; with no tree or no row to focus,
        // or with a modifier held, the field handles it as usual.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && m_anyTree &&
            m_anyTree->list()->focusFirstRow()) {
            return true;
        }
    }
    return ThemedPage::eventFilter(watched, event);
}

void NotesListScreen::focusSearch()
{
    if (m_searchField) {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
    }
}

// Expanding builds a new header and tree, which take the search text from `m_searchText` and the
// width from `_leftPanelWidth`. The right side is not rebuilt, so the open pane and its edits stay
// as they are.
void NotesListScreen::toggleCollapsed()
{
    m_collapsed = !m_collapsed;
    if (m_collapsed) {
        // Collapsing removes the panel and the tree's state with it.
        delete m_leftPanel.data();
        m_tree = nullptr;
        m_anyTree = nullptr;
    } else {
        auto* left = new ColorBox(&AppColors::surface, m_content);
        left->setObjectName(QStringLiteral("leftPanel"));
        auto* leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(0, 0, 0, 0);
        leftColumn->setSpacing(0);
        leftColumn->addWidget(buildHeader(left, true));
        leftColumn->addWidget(buildTree(left, true), 1);
        m_leftPanel = left;
        // A child added to a parent that is already visible stays hidden until it is shown.
        left->show();
    }
    if (m_splitter) {
        m_splitter->setCollapsed(m_collapsed);
    }
    if (auto* button = static_cast<CollapseButton*>(m_collapseButton.data())) {
        button->setCollapsed(m_collapsed);
    }
    // The content keeps its size here, so no resize event comes to place the panels.
    placeDesktop();
}

// During a drag only a thin line moves; the panels keep their geometry until the end, which spares
// the tree and the editor a new layout on each mouse move.
void NotesListScreen::startSplitterDrag()
{
    m_liveDragWidth = _leftPanelWidth;
    delete m_resizeLine.data();
    auto* line = new ResizeLine(window());
    // The line is a child of the window, so the content's corner is mapped to window coordinates:
    // with that corner at x 0 and a width of 300, the line stands at 300.
    const QPoint origin = m_content->mapTo(window(), QPoint(0, 0));
    line->setGeometry(origin.x() + int(m_liveDragWidth), origin.y(), kSplitterWidth,
                      m_content->height());
    line->show();
    line->raise();
    m_resizeLine = line;
}

void NotesListScreen::moveSplitterDrag(int dx)
{
    // The clamped value is what the next step adds to, so movement beyond a limit is dropped: at
    // the maximum, 50 further right changes nothing, and 10 back to the left takes off 10 at once.
    m_liveDragWidth = clampWidth(m_liveDragWidth + dx);
    if (m_resizeLine) {
        const QPoint origin = m_content->mapTo(window(), QPoint(0, 0));
        m_resizeLine->move(origin.x() + int(m_liveDragWidth), m_resizeLine->y());
    }
}

void NotesListScreen::endSplitterDrag()
{
    delete m_resizeLine.data();
    _leftPanelWidth = m_liveDragWidth;
    if (m_searchField) {
        m_searchField->setMaximumWidth(_leftPanelWidth >= 430 ? 220 : 280);
    }
    placeDesktop();
    // Stored once, when the drag is over, and not on each move.
    AppSettingsNotifier(m_container).setLeftPanelWidth(m_liveDragWidth);
}

void NotesListScreen::_showAppMenu()
{
    if (!m_iconButton) {
        return;
    }
    m_iconButton->setMenuOpen(true);
    const QPoint corner = m_iconButton->mapTo(window(), QPoint(0, m_iconButton->height()));
    const scrivlet::RelativeRect at{.left = qreal(corner.x()), .top = qreal(corner.y())};
    ContextMenuOptions<QString> options;
    options.searchable = false;
    options.entries.push_back(MenuAction<QString>{.value = QStringLiteral("settings"),
                                                  .icon = AppIcons::settings,
                                                  .label = QStringLiteral("Settings")});
    options.entries.push_back(MenuDivider{});
    options.entries.push_back(MenuAction<QString>{.value = QStringLiteral("lock"),
                                                  .icon = AppIcons::lockOutline,
                                                  .label = QStringLiteral("Lock")});
    QPointer<NotesListScreen> self(this);
    // The lambda captures nothing and takes what it needs as parameters: a coroutine copies its
    // parameters into its frame, while captures would be gone with the temporary lambda at the
    // first wait.
    runDetached(
        [](QPointer<NotesListScreen> self, QPointer<AppIconHomeButton> button,
           scrivlet::RelativeRect at, ContextMenuOptions<QString> options) -> QCoro::Task<void> {
            const auto choice = co_await showContextMenu<QString>(button, at, std::move(options));
            // The button and the screen are checked apart, because the header can be rebuilt while
            // the menu is open and the screen lives on. The open mark is taken back with or
            // without a choice.
            if (button) {
                button->setMenuOpen(false);
            }
            if (!self || !choice) {
                co_return;
            }
            if (*choice == QLatin1String("lock")) {
                // After the next frame, so that the menu is gone before the vault locks.
                auto session = self->m_container.read(vaultSessionProvider);
                // Captures the session and not the screen, which may no longer exist when the
                // timer fires.
                QTimer::singleShot(0, [session] {
                    runDetached(session->lock(), QStringLiteral("Locking from the menu"));
                });
            }
            if (*choice == QLatin1String("settings")) {
                if (auto* pages = PageStack::of(self)) {
                    pages->push(new SettingsScreen(self->m_container));
                }
            }
        }(self, m_iconButton, at, std::move(options)),
        QStringLiteral("Application menu"));
}

QCoro::Task<void> NotesListScreen::_handleNewNote(std::optional<QString> folderId, bool isMobile)
{
    QPointer<NotesListScreen> self(this);
    const QString content = QString::fromUtf8(scrivlet::Document::blank(true).toJsonText());
    const QString title = QStringLiteral("Note ") +
                          nowMs().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The local pointer keeps the repository alive across the wait, even if a lock invalidates its
    // provider in the meantime.
    const auto repository = m_container.read(noteRepositoryProvider);
    const auto note = co_await repository->createNote(title, content, folderId);
    // By now the note is stored; a screen that is gone only skips showing it.
    if (!self) {
        co_return;
    }
    Workspace(m_container).signalNoteCreated(note);
    // On the wide layout `signalNoteCreated` has already opened the tab and this changes nothing
    // more; with `isMobile` set it pushes the note's page.
    _handleNoteSelected(note, isMobile);
    if (m_tree) {
        co_await m_tree->state()->onNoteCreated(note);
    }
}

void NotesListScreen::_handleNoteSelected(const NoteEntity& note, bool isMobile)
{
    if (!isMobile) {
        Workspace(m_container).openNote(note);
        return;
    }
    // The set holds the ids of the notes whose pages are open, so a second tap on the same row
    // does not push a second page.
    if (m_openNotePages.contains(note.id)) {
        return;
    }
    auto* pages = PageStack::of(this);
    if (!pages) {
        return;
    }
    m_openNotePages.insert(note.id);
    // Copied for the handlers below, which run long after the `note` reference has ended.
    const QString id = note.id;
    auto* page = new MobileNoteEditorScreen(m_container, id);
    QPointer<NotesListScreen> self(this);
    QPointer<QWidget> pushed(page);
    // The id is released on a pop and also on destruction, which covers a page that goes away
    // without being popped.
    connect(page, &QObject::destroyed, this, [self, id] {
        if (self) {
            self->m_openNotePages.remove(id);
        }
    });
    // The stack reports the pop of any page, so the handler compares it with its own. The page is
    // the context object, which ends the connection together with it.
    connect(pages, &PageStack::pagePopped, page, [self, pushed, id](QWidget* popped) {
        if (self && popped == pushed) {
            self->m_openNotePages.remove(id);
        }
    });
    pages->push(page);
}

// Both layouts put the note and its local side into the workspace state. The wide one shows it
// through its pane; the narrow one pushes a page and resets the side when that page is popped.
void NotesListScreen::_handleConflictNoteSelected(const NoteEntity& note, bool isMobile)
{
    Workspace(m_container).openConflictNote(note, ConflictSide::local);
    if (!isMobile) {
        return;
    }
    auto* pages = PageStack::of(this);
    if (!pages) {
        return;
    }
    auto* page = new ConflictNotePage(m_container, note.id, nullptr);
    QPointer<NotesListScreen> self(this);
    QPointer<QWidget> pushed(page);
    connect(pages, &PageStack::pagePopped, page, [self, pushed](QWidget* popped) {
        if (self && popped == pushed) {
            Workspace(self->m_container).closeConflictNote();
        }
    });
    pages->push(page);
}

void NotesListScreen::_handleTabSelected(const QString& noteId)
{
    const auto bridge = m_container.read(noteSyncBridgeProvider);
    // A note for which the bridge gives no state counts as free of conflict.
    const auto state = bridge->noteConflictState(noteId).value_or(ConflictState::none);
    if (state != ConflictState::none) {
        const WorkspaceData& workspace = m_container.read(workspaceProvider);
        for (const auto& note : workspace.openNotes) {
            if (note.id == noteId) {
                // A copy, because `note` refers into the very state that `openConflictNote`
                // replaces. The side shown last is passed on, so changing tabs does not fall back
                // to the local one.
                const NoteEntity chosen = note;
                Workspace(m_container).openConflictNote(chosen, workspace.activeConflictSide);
                focusOpenNote();
                return;
            }
        }
        return;
    }
    Workspace(m_container).setActiveNote(noteId);
    if (m_tree) {
        m_tree->state()->updateActiveFolderForNote(noteId);
    }
    focusOpenNote();
}

void NotesListScreen::focusOpenNote()
{
    // What is typed after choosing a tab goes into that note, once its pane has loaded it.
    if (m_panel) {
        m_panel->focusWhenLoaded();
    }
}

void NotesListScreen::_handleCloseTab(const QString& noteId)
{
    Workspace(m_container).closeNote(noteId);
}

} // namespace varnel
