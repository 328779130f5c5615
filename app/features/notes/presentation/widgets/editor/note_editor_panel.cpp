/*
 * Shows one note with its title, toolbar, editor, status bar, find bar, debug text and conflict
 * controls, or an empty, loading, not-found or load-error view in their place. The session reports
 * changes by signal, and those that alter the layout go through scheduleRebuild, which queues a
 * single build(). That method reads session, settings and theme afresh, picks the view and, for a
 * loaded note, lets buildColumn bring the widgets in line. When the editor state is replaced,
 * dropEditor must remove what hangs on the old state first, and adoptEditorState must make the
 * scroll controller and block builders before a view is mounted on the new one.
 */
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"

#include "core/providers/editor_settings_notifier.h"
#include "core/storage/image_repository.h"
#include "core/theme/app_colors_context.h"
#include "core/utils/detached_task.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/decrypting_view.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/themed_widgets.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/editor/active_block_indicator_overlay.h"
#include "features/notes/presentation/widgets/editor/blocks/note_editor_assembly.h"
#include "features/notes/presentation/widgets/editor/document_search_bar.h"
#include "features/notes/presentation/widgets/editor/editor_with_scrollbar.h"
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/link_decorator.h"
#include "features/notes/presentation/widgets/editor/note_conflict_header.h"
#include "features/notes/presentation/widgets/editor/note_debug_view.h"
#include "features/notes/presentation/widgets/editor/note_title_header.h"
#include "features/notes/presentation/widgets/editor/panel_hooks.h"
#include "features/notes/presentation/widgets/editor/paste_format_chip_host.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_commands.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_shortcut_lists.h"
#include "features/notes/presentation/widgets/editor/status_bar/editor_status_bar.h"
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"
#include "service/editor_service.h"
#include "service/scroll_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace varnel {

using scrivlet::EditorState;
using scrivlet::Selection;
using scrivlet::SelectionUpdateReason;

namespace {

constexpr int kHeaderHeight = 10;
// Both lifts are measured from the foot of the editor area up to the bottom edge of the widget
// they place.
constexpr int kSideSwitchLift = 54;
constexpr int kChipSlotLift = 56;

/// A column layout without margins or spacing.
QVBoxLayout* flatColumn(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

/// An empty, hidden place that a later piece of the pane fills.
QWidget* emptySlot(const QString& name, QWidget* parent)
{
    auto* slot = new QWidget(parent);
    slot->setObjectName(name);
    slot->hide();
    return slot;
}

/// The 10-px band at the top of the editor area that shows the editor has scrolled.
class TopShadow : public QWidget
{
public:
    explicit TopShadow(QWidget* parent) : QWidget(parent), m_fade(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("topShadow"));
        // The band lies over the top of the editor, so presses have to pass through it to the text
        // below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_fade->setDuration(200);
        QObject::connect(m_fade, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& value) {
                             m_opacity = value.toDouble();
                             update();
                         });
    }
    bool isShown() const { return m_shown; }
    void setShown(bool shown)
    {
        // Scrolling calls this over and over with the same value; returning here keeps a running
        // fade from starting again each time.
        if (shown == m_shown) {
            return;
        }
        m_shown = shown;
        m_fade->stop();
        // The fade starts from the opacity reached so far. If it is turned round at 0.4, it runs
        // from 0.4 down to 0 without a jump.
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(shown ? 1.0 : 0.0);
        m_fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_opacity <= 0) {
            return;
        }
        const bool dark = AppColorsContext::theme(this).brightness == Brightness::dark;
        const QColor base = dark ? AppColors::withOpacity(Qt::white, 0.08)
                                 : AppColors::withOpacity(Qt::black, 0.12);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, base);
        // The gradient ends in the same colour at zero opacity, so the band has no visible lower
        // edge.
        gradient.setColorAt(1, AppColors::withOpacity(base, 0));
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.fillRect(rect(), gradient);
    }

private:
    QVariantAnimation* m_fade;
    double m_opacity = 0;
    bool m_shown = false;
};

/// The foot of the editor column. The status bar goes here once it exists; until then it holds
/// the status bar's debug toggle alone.
/// The 4-px strip above the editor in compact mode: a tap puts the caret at the start.
class CaretStrip : public QWidget
{
public:
    CaretStrip(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("compactCaretStrip"));
        setFixedHeight(4);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { m_onTap(); }

private:
    std::function<void()> m_onTap;
};

} // namespace

// ---- the editor area: editor column, chip slot, side switch, top shadow, find bar slot ----

class NoteEditorPanel::EditorArea : public QWidget
{
public:
    explicit EditorArea(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("editorArea"));
        column = new QWidget(this);
        column->setObjectName(QStringLiteral("editorColumn"));
        flatColumn(column);
        chipSlot = new QWidget(this);
        chipSlot->setObjectName(QStringLiteral("pasteChipSlot"));
        shadow = new TopShadow(this);
        // The find bar is placed here (8 from the top, 16 from the right) once it exists.
        findBarSlot = emptySlot(QStringLiteral("findBarSlot"), this);
        auto* slotLayout = new QHBoxLayout(findBarSlot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
    }

    // Positions the column and the layers over it by hand, since they overlap and no layout holds
    // them. The order of the raise calls sets the stacking: chips, side switch, shadow, and the
    // find bar on top. Pass null for a switch that is not shown. It runs on a resize, on the chip
    // host's callback and at the end of buildColumn.
    void place(QWidget* sideSwitch)
    {
        column->setGeometry(rect());
        // The chips of the slot, centred over the column with their bottom edges aligned.
        int chipHeight = 0;
        for (auto* chip : chipSlot->findChildren<PasteFormatChip*>(Qt::FindDirectChildrenOnly))
            chipHeight = std::max(chipHeight, chip->sizeHint().height());
        // With a height of 600 and a tallest chip of 30, the slot starts at 600 - 56 - 30 = 514
        // and ends at 544, which is 56 above the foot.
        chipSlot->setGeometry(0, height() - kChipSlotLift - chipHeight, width(), chipHeight);
        for (auto* chip : chipSlot->findChildren<PasteFormatChip*>(Qt::FindDirectChildrenOnly)) {
            const QSize size = chip->sizeHint();
            // The vertical offset aligns the bottom edges: in a slot 30 high, a chip of 24 starts
            // at 6.
            chip->setGeometry((width() - size.width()) / 2, chipHeight - size.height(),
                              size.width(), size.height());
        }
        chipSlot->setVisible(chipHeight > 0);
        chipSlot->raise();
        if (sideSwitch) {
            const QSize size = sideSwitch->sizeHint();
            sideSwitch->setGeometry((width() - size.width()) / 2,
                                    height() - kSideSwitchLift - size.height(), size.width(),
                                    size.height());
            sideSwitch->raise();
        }
        shadow->setGeometry(0, 0, width(), 10);
        shadow->raise();
        // A widget may report a negative size hint for "none"; expandedTo raises it to zero before
        // it is used as a geometry.
        const QSize bar = findBarSlot->sizeHint().expandedTo(QSize(0, 0));
        findBarSlot->setGeometry(width() - 16 - bar.width(), 8, bar.width(), bar.height());
        findBarSlot->raise();
    }

    QWidget* column;
    QWidget* chipSlot;
    TopShadow* shadow;
    QWidget* findBarSlot;
    // Null while buildColumn keeps the switch hidden, so that a resize leaves it alone.
    QPointer<QWidget> sideSwitch;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place(sideSwitch);
    }
};

// ---- the frame held while a load is short ----

/// A still picture of what was on screen before a load; the pane's background shows where the
/// picture does not reach.
class NoteEditorPanel::HeldFrame : public QWidget
{
public:
    explicit HeldFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("heldFrame"));
    }
    // A null pixmap clears the picture: paintEvent then draws nothing and the pane's background
    // shows.
    void setFrame(QPixmap frame)
    {
        m_frame = std::move(frame);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_frame.isNull()) {
            QPainter painter(this);
            painter.drawPixmap(0, 0, m_frame);
        }
    }

private:
    QPixmap m_frame;
};

// ---- construction and disposal ----

NoteEditorPanel::NoteEditorPanel(ProviderContainer& container, std::optional<QString> noteId,
                                 bool compact, QWidget* parent)
    : QWidget(parent), m_container(container), m_compact(compact),
      m_timers(container.read(editorTimerSourceProvider)), m_hooks(makePanelHooks(*this)),
      m_session(std::make_unique<NoteSession>(container, *m_timers, std::move(noteId)))
{
    setObjectName(QStringLiteral("noteEditorPanel"));
    // One page of this stack is current at a time. The four pages for empty, not found, load error
    // and the note itself are made here; those for a load are added when first needed.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto* empty = new ThemedLabel(QStringLiteral("Select a note to edit"), 14, 400,
                                  ColorRoles::textMuted(), this);
    empty->setAlignment(Qt::AlignCenter);
    m_emptyView = empty;
    auto* notFound =
        new ThemedLabel(QStringLiteral("Note not found"), 14, 400, ColorRoles::textPrimary(), this);
    notFound->setAlignment(Qt::AlignCenter);
    m_notFoundView = notFound;
    auto* loadError = new ThemedLabel(QStringLiteral("This note could not be opened."), 14, 400,
                                      ColorRoles::textPrimary(), this);
    loadError->setObjectName(QStringLiteral("noteLoadError"));
    loadError->setAlignment(Qt::AlignCenter);
    m_loadErrorView = loadError;

    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("paneColumn"));
    auto* column = flatColumn(m_column);
    // The formatting toolbar: hidden while the debug view is shown, and while the pane is
    // read-only unless the conflict is deferred.
    m_toolbarSlot = emptySlot(QStringLiteral("toolbarSlot"), m_column);
    flatColumn(m_toolbarSlot);
    m_titleHeader = new NoteTitleHeader(m_column);
    m_editorArea = new EditorArea(m_column);
    column->addWidget(m_toolbarSlot);
    column->addWidget(m_titleHeader);
    // Only the editor area stretches; the toolbar slot and the headers keep their own height.
    column->addWidget(m_editorArea, 1);

    auto* editorColumn = static_cast<QVBoxLayout*>(m_editorArea->column->layout());
    m_compactStrip = new CaretStrip(
        [this] {
            // The strip can be tapped while no editor state exists, and then the tap does nothing.
            if (auto* state = editorState()) {
                state->updateSelectionWithReason(Selection::collapsed({{0}, 0}),
                                                 SelectionUpdateReason::uiEvent);
            }
        },
        m_editorArea->column);
    m_compactStrip->setVisible(m_compact);
    m_editorHost = new QWidget(m_editorArea->column);
    m_editorHost->setObjectName(QStringLiteral("editorHost"));
    // Holds the mounted editor and, once it has been asked for, the debug view, one of them
    // current at a time.
    auto* host = new QStackedLayout(m_editorHost);
    host->setContentsMargins(0, 0, 0, 0);
    m_statusBar = new EditorStatusBar(
        container, *m_timers, [this] { toggleDebugView(); }, m_editorArea->column);
    editorColumn->addWidget(m_compactStrip);
    editorColumn->addWidget(m_editorHost, 1);
    editorColumn->addWidget(m_statusBar);

    // The host gets a function rather than a state, because the editor state can be replaced while
    // the pane lives. Its last callback lays the editor area out again, as chips are placed by
    // hand in place().
    m_chipHost = std::make_unique<PasteFormatChipHost>(
        *m_timers, m_editorArea->chipSlot, [this] { return editorState(); },
        [this] { m_editorArea->place(m_editorArea->sideSwitch); });
    m_sideSwitch = new ConflictSideSwitch(m_editorArea);
    m_sideSwitch->hide();
    m_editorArea->sideSwitch = m_sideSwitch;

    m_stack->addWidget(m_emptyView);
    m_stack->addWidget(m_notFoundView);
    m_stack->addWidget(m_loadErrorView);
    m_stack->addWidget(m_column);

    NoteSession* session = m_session.get();
    // Both signals are needed: textChanged also fires when setText fills the field, while
    // textEdited fires only for the user's own typing. A title put in by titleReplaced thus
    // reaches setTitleText without counting as an edit.
    connect(m_titleHeader->field(), &QLineEdit::textChanged, session, &NoteSession::setTitleText);
    connect(m_titleHeader->field(), &QLineEdit::textEdited, session, &NoteSession::_onTitleChanged);
    connect(m_titleHeader, &NoteTitleHeader::tabPressed, this,
            &NoteEditorPanel::_focusEditorFromTitle);
    connect(m_titleHeader->field(), &QLineEdit::returnPressed, this,
            &NoteEditorPanel::_focusEditorFromTitle);
    connect(m_titleHeader, &NoteTitleHeader::focusChanged, session,
            &NoteSession::onTitleFocusChanged);
    connect(m_titleHeader, &NoteTitleHeader::backClicked, this, &NoteEditorPanel::closePage);
    connect(m_sideSwitch, &ConflictSideSwitch::sideChosen, this,
            [this](ConflictSide side) { Workspace(m_container).setConflictSide(side); });

    connect(session, &NoteSession::changed, this, &NoteEditorPanel::scheduleRebuild);
    connect(session, &NoteSession::conflictChanged, this, &NoteEditorPanel::scheduleRebuild);
    // These two connections run directly inside the session's signal, so the old views are gone
    // before the session goes on to let the state go.
    connect(session, &NoteSession::editorStateAboutToChange, this, &NoteEditorPanel::dropEditor);
    connect(session, &NoteSession::editorStateChanged, this, &NoteEditorPanel::adoptEditorState);
    connect(session, &NoteSession::loaded, this,
            &NoteEditorPanel::_restoreConflictScrollOffsetIfNeeded);
    connect(session, &NoteSession::loadFailedChanged, this, [this] {
        // Nothing below the pane may still read the editor state that went.
        m_statusBar->setInputs(std::nullopt, nullptr, false, m_showDebugView);
    });
    connect(session, &NoteSession::titleReplaced, m_titleHeader->field(), &QLineEdit::setText);
    connect(session, &NoteSession::saved, this, &NoteEditorPanel::scheduleRebuild);
    // Remembers where the copy being left was scrolled to. The signal has to come before
    // dropEditor, which resets the scroll controller read here.
    connect(session, &NoteSession::leavingConflictSide, this, [this](ConflictSide side) {
        m_conflictScrollOffsets[side] = m_scrollController->offsetNotifier().value();
    });
    // In compact mode the note is a page of its own, so a resolved conflict closes it; otherwise
    // the pane stays open.
    connect(session, &NoteSession::conflictResolved, this, [this] {
        if (m_compact) {
            closePage();
        }
    });
    connect(session, &NoteSession::resolveFailed, this,
            [this](const QString& message) { showTransientMessage(this, message); });
    // Zoom, margin and the indicator switches are read from the settings inside build(), so a
    // change there only needs a new build.
    m_settingsWatch = ProviderSubscription(&container.get(editorSettingsProvider), this,
                                           [this] { scheduleRebuild(); });
    // The note-link chips show the titles of the cache: a change redraws them.
    m_titlesWatch = ProviderSubscription(&container.get(noteTitleCacheProvider), this, [this] {
        if (m_editorView) {
            m_editorView->setEditorStyle(m_editorStyle);
        }
    });
    // The view is picked here already, because the build queued below runs only once control is
    // back in the event loop.
    showView(m_session->noteId() ? View::loading : View::empty);
    m_session->start();
    scheduleRebuild();
}

NoteEditorPanel::~NoteEditorPanel()
{
    // The timer and the chip host go first, while the session and the editor area that the host's
    // callbacks reach are still there.
    m_timers->cancelTimer(m_decryptingTimer);
    m_chipHost.reset();
    // The session saves what is unsaved, then has the views dropped before its editor state.
    m_session.reset();
}

void NoteEditorPanel::dropEditor()
{
    // The find bar's service holds the state.
    delete m_searchBar.data();
    delete m_scrollbar.data();
    // Clearing the recorded state and key makes the next buildColumn mount a view, even if a new
    // state should come to lie at the old address.
    m_editorViewState = nullptr;
    m_editorViewKey.clear();
    // The id belongs to the listener list of the controller dropped below. Kept, it could remove a
    // listener from the next controller's list.
    m_shadowListener = 0;
    delete m_toolbar.data();
    // Goes last, since the views deleted above were built on this controller.
    m_scrollController.reset();
}

void NoteEditorPanel::adoptEditorState()
{
    auto* state = editorState();
    // The controller is bound to one editor state, so each new state gets its own.
    m_scrollController = std::make_unique<scrivlet::EditorScrollController>(*state);
    // The zoom is a percentage: 125 gives a scale of 1.25.
    m_scale = m_container.read(editorSettingsProvider).fontZoom / 100;
    m_blockComponentBuilders = NoteEditorAssembly::getBlockComponentBuilders(
        *state, m_scale, m_container.read(imageRepositoryProvider));
}

const std::optional<PasteFormatData>& NoteEditorPanel::pasteFormat() const
{
    return m_chipHost->pasteFormat();
}

PasteFormatChip* NoteEditorPanel::pasteFormatChip() const
{
    return m_chipHost->chip();
}

// Null while no editor view is mounted, so callers have to check it.
scrivlet::ScrivletEditor* NoteEditorPanel::editor() const
{
    return m_editorView.data();
}

EditorToolbar* NoteEditorPanel::toolbar() const
{
    return m_toolbar.data();
}

ActiveBlockIndicatorOverlay* NoteEditorPanel::blockIndicator() const
{
    return m_indicator.data();
}

DocumentSearchBar* NoteEditorPanel::searchBar() const
{
    return m_searchBar.data();
}

EditorWithScrollbar* NoteEditorPanel::scrollbar() const
{
    return m_scrollbar.data();
}

QLineEdit* NoteEditorPanel::titleField() const
{
    return m_titleHeader->field();
}

bool NoteEditorPanel::isTopShadowShown() const
{
    return m_editorArea->shadow->isShown();
}

// ---- switching ----

void NoteEditorPanel::setNoteId(std::optional<QString> noteId)
{
    // Setting the same note again must not clear the kept offsets and the search, nor start
    // another load.
    if (noteId == m_session->noteId()) {
        return;
    }
    // The kept scroll offsets, the find bar and its query belong to the note being left, so none
    // of them carries over.
    m_conflictScrollOffsets.clear();
    m_showDocumentSearch = false;
    m_documentSearchQuery.reset();
    m_session->setNoteId(std::move(noteId));
}

bool NoteEditorPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the viewport's own teardown passes through here while the list that
    // holds it is half destroyed, and no press comes then.
    if ((event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        m_editorView && m_editorView->list() && watched == m_editorView->list()->viewport()) {
        // The session hears of the press, and whether Shift was held, before the editor handles
        // it.
        m_session->_handleEditorPointerDown(
            static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier));
    }
    // The press is only observed: the base class returns false, so it goes on to the editor.
    return QWidget::eventFilter(watched, event);
}

// ---- the conflict view ----

void NoteEditorPanel::_restoreConflictScrollOffsetIfNeeded()
{
    // Restoring takes two steps. This one runs when the session reports a load and only notes the
    // wanted offset; restorePendingScrollOffset, called by mountEditorView, does the jump. An
    // offset left over from an earlier load is dropped first.
    m_pendingScrollRestore.reset();
    const auto side = conflictSideOf(displayedSignature());
    if (!side) {
        return;
    }
    // A copy that has not been left before has no entry and yields 0, which needs no jump as a new
    // view starts at the top.
    const double offset = m_conflictScrollOffsets.value(*side, 0);
    if (offset > 0) {
        // The jump waits for the first frame of the editor view built for this copy.
        m_pendingScrollRestore = std::make_pair(*side, offset);
    }
}

void NoteEditorPanel::restorePendingScrollOffset()
{
    // Taking the value out makes the jump happen once. Otherwise a later mount, such as one for a
    // new zoom, would throw the reader back to the old offset.
    const auto pending = std::exchange(m_pendingScrollRestore, std::nullopt);
    if (!pending || !m_editorView) {
        return;
    }
    QPointer<NoteEditorPanel> self(this);
    // Much can change before the frame comes, so the pane, the side and the controller are checked
    // again. An offset of 320 noted for one copy must not be applied to the other if the user has
    // switched meanwhile.
    m_editorView->scheduleAfterNextFrame([self, pending] {
        if (!self || conflictSideOf(self->displayedSignature()) != pending->first ||
            !self->m_scrollController) {
            return;
        }
        if (auto* list = self->m_scrollController->list()) {
            list->setScrollOffset(pending->second);
        }
    });
}

void NoteEditorPanel::_closeConflictView()
{
    Workspace(m_container).closeConflictNote();
    if (m_compact) {
        closePage();
    }
}

void NoteEditorPanel::closePage()
{
    // Does nothing when the pane is not inside a page stack or its page is the last one.
    if (auto* pages = PageStack::of(this); pages && pages->canPop()) {
        pages->pop();
    }
}

// ---- focus ----

void NoteEditorPanel::focusWhenLoaded()
{
    // With a build pending, or another view showing, the request is only noted and build() serves
    // it once the editor is on screen. Otherwise it is served at once.
    m_focusWhenLoaded = true;
    if (m_view == View::editor && !m_rebuildScheduled) {
        applyRequestedFocus();
    }
}

void NoteEditorPanel::applyRequestedFocus()
{
    // Cleared before anything else, so that one request moves the focus once, even if there turns
    // out to be no editor to take it.
    m_focusWhenLoaded = false;
    // A note without a title asks for one first.
    if (!m_titleHeader->isHidden() && !isReadOnly() && titleField()->text().isEmpty()) {
        titleField()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!m_editorView) {
        return;
    }
    m_editorView->setFocus(Qt::OtherFocusReason);
    auto* state = editorState();
    // An existing selection is left as it is; only a state without one gets a caret at the start
    // of the first block.
    if (state && !state->selection()) {
        state->updateSelectionWithReason(Selection::collapsed({{0}, 0}),
                                         SelectionUpdateReason::uiEvent);
    }
}

// ---- title ----

void NoteEditorPanel::_focusEditorFromTitle()
{
    m_titleHeader->field()->clearFocus();
    auto* state = editorState();
    if (!state) {
        return;
    }
    if (m_editorView) {
        m_editorView->setFocus(Qt::OtherFocusReason);
    }
    // Unlike applyRequestedFocus, this replaces an existing selection: leaving the title leads to
    // the start of the text.
    state->updateSelectionWithReason(Selection::collapsed({{0}, 0}),
                                     SelectionUpdateReason::uiEvent);
}

// ---- layout ----

void NoteEditorPanel::scheduleRebuild()
{
    // Several changes in a row, such as a resize followed by a settings change, end in one build.
    if (m_rebuildScheduled) {
        return;
    }
    m_rebuildScheduled = true;
    // The queued call runs after the current handler has returned, so a signal sent halfway
    // through a change in the session does not rebuild on half-changed data. Qt drops the call if
    // the pane is destroyed first.
    QMetaObject::invokeMethod(this, &NoteEditorPanel::build, Qt::QueuedConnection);
}

void NoteEditorPanel::showView(View view)
{
    const View previous = std::exchange(m_view, view);
    switch (view) {
    case View::empty:
        m_stack->setCurrentWidget(m_emptyView);
        break;
    case View::loading:
        // Builds can repeat during a load. Only the first one may take the picture and start the
        // timer; a later one would restart the delay and photograph the held frame itself.
        if (previous != View::loading) {
            // A hidden pane has nothing on screen to hold, so it starts with a null picture and
            // shows plain background.
            holdFrame(isVisible() ? grab() : QPixmap());
        }
        break;
    case View::notFound:
        m_stack->setCurrentWidget(m_notFoundView);
        break;
    case View::loadError:
        m_stack->setCurrentWidget(m_loadErrorView);
        break;
    case View::editor:
        m_stack->setCurrentWidget(m_column);
        break;
    }
    // The clean-up below ends a load, so it must not run while one is going on.
    if (view == View::loading) {
        return;
    }
    m_timers->cancelTimer(std::exchange(m_decryptingTimer, 0));
    if (m_heldFrame) {
        // The widget stays in the stack for the next load; only its picture is released.
        m_heldFrame->setFrame(QPixmap());
    }
    if (m_loadingView) {
        // The animation runs only while it is shown.
        m_stack->removeWidget(m_loadingView);
        m_loadingView->deleteLater();
        m_loadingView = nullptr;
    }
}

void NoteEditorPanel::holdFrame(QPixmap frame)
{
    if (!m_heldFrame) {
        m_heldFrame = new HeldFrame(this);
        m_stack->addWidget(m_heldFrame);
    }
    m_heldFrame->setFrame(std::move(frame));
    m_stack->setCurrentWidget(m_heldFrame);
    // Stops a timer from an earlier load, so that the full delay counts from this one.
    m_timers->cancelTimer(m_decryptingTimer);
    QPointer<NoteEditorPanel> self(this);
    // A load that ends before the delay is over goes from the old picture straight to the note,
    // with no loading view flashing up between.
    m_decryptingTimer = m_timers->startTimer(kDecryptingViewDelayMs, [self] {
        if (self) {
            // The timer has fired, so its id is forgotten before showDecryptingView would try to
            // cancel it.
            self->m_decryptingTimer = 0;
            self->showDecryptingView();
        }
    });
}

void NoteEditorPanel::showDecryptingView()
{
    // The load may have ended by the time this is called, and the loading view must not cover its
    // result.
    if (m_view != View::loading) {
        return;
    }
    // When takeOverFrom calls this early the delay is still running, and it has no purpose any
    // more.
    m_timers->cancelTimer(std::exchange(m_decryptingTimer, 0));
    if (!m_loadingView) {
        m_loadingView = new DecryptingView(QStringLiteral("Securely Loading"), this);
        m_stack->addWidget(m_loadingView);
    }
    m_stack->setCurrentWidget(m_loadingView);
    if (m_heldFrame) {
        m_heldFrame->setFrame(QPixmap());
    }
}

bool NoteEditorPanel::showsDecryptingView() const
{
    return m_loadingView && m_stack->currentWidget() == m_loadingView;
}

// Makes the change from one pane to another look continuous while this one loads. It acts only as
// long as this pane still holds its frame and the previous one is on screen to be copied.
void NoteEditorPanel::takeOverFrom(NoteEditorPanel& previous)
{
    if (m_view != View::loading || showsDecryptingView() || !m_heldFrame || !previous.isVisible()) {
        return;
    }
    // If the previous pane had already reached the loading view, this one goes on with it rather
    // than stepping back to a still picture and a new delay.
    if (previous.showsDecryptingView()) {
        showDecryptingView();
        return;
    }
    // An empty pane's text would stand where the tab bar pushes the new pane down.
    if (previous.view() != View::empty) {
        m_heldFrame->setFrame(previous.grab());
    }
}

// Brings the whole pane in line with the session, the settings and the theme, and can run
// repeatedly because the costly steps compare before they change anything. The style comes first,
// so that a view mounted further down starts with the current one. The cases are then tested in
// order: no note, failed load, loading, note not found, and last the editor.
void NoteEditorPanel::build()
{
    // Cleared at the start, so that a change signalled during this build queues another one.
    m_rebuildScheduled = false;
    const NoteSession::ConflictInputs conflict = m_session->readConflict();
    const NoteSession& session = *m_session;

    const EditorSettings& settings = m_container.read(editorSettingsProvider);
    const double scale = settings.fontZoom / 100;
    // The margin depends on the width of the window, which is why resizeEvent asks for a build.
    const double margin = settings.effectiveMargin(window()->width());
    if (AppColorsContext::hasTheme(this)) {
        const AppColors& colors = AppColorsContext::colors(this);
        const bool themeChanged = colors != m_themeColors;
        // The style is made anew only if one of its three inputs differs; a resize that leaves the
        // margin as it was costs nothing here.
        if (themeChanged || scale != m_styleScale || margin != m_styleMargin) {
            m_themeColors = colors;
            m_styleScale = scale;
            m_styleMargin = margin;
            m_editorStyle = NoteEditorAssembly::buildEditorStyle(scale, margin, colors);
            QPointer<NoteEditorPanel> self(this);
            // The decorator fetches the editor state through a guarded pointer when it needs it,
            // so it holds neither a replaced state nor a pane that is gone.
            m_editorStyle.textSpanDecoratorForAttribute = linkDecoratorForAttribute(
                {.context = this,
                 .container = &m_container,
                 .timers = m_timers,
                 .editorState = [self] { return self ? self->editorState() : nullptr; },
                 .accent = colors.primary,
                 .muted = colors.textMuted});
            if (m_editorView) {
                m_editorView->setEditorStyle(m_editorStyle);
            }
        }
        if (themeChanged && m_debugView) {
            m_debugView->restyle();
        }
    }

    if (!session.noteId()) {
        showView(View::empty);
        return;
    }
    // A failure counts only while no new load is running; during a retry the loading view shows
    // instead.
    if (session.loadFailed() && !session.isLoading()) {
        showView(View::loadError);
        return;
    }
    if (session.isLoading() || !session.isEditorReady()) {
        showView(View::loading);
        return;
    }
    // m_scale is the scale the block builders were made for, m_styleScale the one of the style.
    // They are kept apart because adoptEditorState sets the first alone. The new value also goes
    // into the editor key, on which buildColumn decides whether to mount a new view.
    if (scale != m_scale) {
        m_scale = scale;
        // Has to stay below the readiness check, since it dereferences the editor state.
        m_blockComponentBuilders = NoteEditorAssembly::getBlockComponentBuilders(
            *editorState(), m_scale, m_container.read(imageRepositoryProvider));
    }
    if (!session.note()) {
        showView(View::notFound);
        return;
    }
    // The column is filled before it becomes the current page, so the widgets of the last note do
    // not appear for a moment.
    buildColumn(conflict.state, conflict.server, conflict.side, scale, margin);
    showView(View::editor);
    if (m_focusWhenLoaded) {
        applyRequestedFocus();
    }
}

void NoteEditorPanel::buildColumn(ConflictState conflictState, const ServerConflictNote& server,
                                  ConflictSide side, double scale, double margin)
{
    const ConflictView conflictView = conflictViewFor(conflictState, side);
    m_toolbarSlot->setVisible(!m_showDebugView && conflictView.showsToolbar);
    // One of the two headers is shown at a time: the conflict header takes the place of the
    // editable title.
    if (conflictView.inConflict) {
        m_titleHeader->hide();
        ensureConflictHeader();
        m_conflictHeader->setData(
            {.state = conflictState,
             .title = NoteSession::titleOrUntitled(note() ? note()->title : QString()),
             .serverPresent = server.note.has_value(),
             .serverLoading = server.isLoading,
             .side = side,
             .compact = m_compact,
             .scale = scale});
        m_conflictHeader->show();
    } else {
        if (m_conflictHeader) {
            m_conflictHeader->hide();
        }
        m_titleHeader->setAppearance(m_compact, scale, margin);
        m_titleHeader->setReadOnly(isReadOnly());
        m_titleHeader->show();
    }

    const QString key = NoteEditorAssembly::editorKey(m_scale);
    // A new view is needed when there is none, when the session has another state, or when the key
    // differs because of a new zoom. In other cases the mounted view stays, and with it the scroll
    // position.
    if (!m_editorView || m_editorViewState != editorState() || m_editorViewKey != key) {
        mountEditorView();
    } else if (m_editorView->editorState().editable() == isReadOnly()) {
        // Reached when "editable" equals "read-only", which means the two disagree: a view that is
        // editable in a read-only pane, or the reverse.
        m_editorView->setEditable(!isReadOnly());
    }
    auto* host = static_cast<QStackedLayout*>(m_editorHost->layout());
    if (m_showDebugView) {
        ensureDebugView();
        // The JSON is produced only while the debug view is shown, and setJson skips the drawing
        // if the text is the same.
        m_debugView->setJson(documentJson());
        host->setCurrentWidget(m_debugView);
    } else if (m_scrollbar) {
        host->setCurrentWidget(m_scrollbar);
    }
    m_statusBar->setInputs(note(), editorState(), m_session->isEditorReady(), m_showDebugView);
    if (m_indicator) {
        const EditorSettings& settings = m_container.read(editorSettingsProvider);
        m_indicator->setAppearance(margin, settings.showBlockIndicator,
                                   settings.showHoverIndicator);
    }
    // Comes after the mounting above, so the find bar is tested against the state the editor now
    // shows.
    updateSearchBar();

    const bool showSwitch = conflictView.showsSideSwitch;
    m_sideSwitch->setVisible(showSwitch);
    m_editorArea->sideSwitch = showSwitch ? m_sideSwitch : nullptr;
    if (showSwitch) {
        m_sideSwitch->setSide(side);
    }
    // Runs after the find bar, the chips' slot and the switch have their contents, because place()
    // works from their size hints.
    m_editorArea->place(m_editorArea->sideSwitch);
    updateTopShadow();
}

void NoteEditorPanel::ensureConflictHeader()
{
    if (m_conflictHeader) {
        return;
    }
    m_conflictHeader = new NoteConflictHeader(m_column);
    // Index 2 follows the toolbar slot at 0 and the title header at 1, so the conflict header sits
    // directly above the editor area.
    static_cast<QVBoxLayout*>(m_column->layout())->insertWidget(2, m_conflictHeader);
    connect(m_conflictHeader, &NoteConflictHeader::backClicked, this,
            &NoteEditorPanel::_closeConflictView);
    NoteSession* session = m_session.get();
    // With the session as receiver, these connections end when it is destroyed, so the captured
    // pointer is not used after that.
    connect(m_conflictHeader, &NoteConflictHeader::resolve, session,
            [session](NoteConflictResolution resolution) {
                runDetached(session->_resolveConflict(resolution),
                            QStringLiteral("Conflict resolution"));
            });
    connect(m_conflictHeader, &NoteConflictHeader::resolveLater, session, [session] {
        runDetached(session->_setConflictDeferred(), QStringLiteral("Resolve later"));
    });
    connect(m_conflictHeader, &NoteConflictHeader::resolveConflict, session, [session] {
        runDetached(session->_setConflictBlocked(), QStringLiteral("Resolve conflict"));
    });
}

void NoteEditorPanel::ensureDebugView()
{
    if (m_debugView) {
        return;
    }
    // Made on first use and then kept as a page of the host; switching back to the editor only
    // hides it.
    m_debugView = new NoteDebugView(m_editorHost);
    static_cast<QStackedLayout*>(m_editorHost->layout())->addWidget(m_debugView);
    connect(m_debugView, &NoteDebugView::copyRequested, this,
            &NoteEditorPanel::_copyJsonToClipboard);
}

void NoteEditorPanel::mountEditorView()
{
    // The old view goes before the new one is built, as both would work on the same scroll
    // controller. After dropEditor the pointer is null and this does nothing.
    delete m_scrollbar.data();
    scrivlet::EditorState* state = editorState();
    scrivlet::ScrivletEditor::Options options;
    options.editorStyle = m_editorStyle;
    options.blockComponentBuilders = m_blockComponentBuilders;
    options.editable = !isReadOnly();
    options.timers = m_timers;
    options.commandShortcutEvents = noteEditorCommandShortcutEvents(*m_hooks);
    options.characterShortcutEvents = _customCharacterShortcutEvents(*m_hooks);
    options.editorScrollController = m_scrollController.get();
    // In compact mode the caret strip already takes the space above the text, so the header is
    // left out.
    if (!m_compact) {
        auto* header = new QWidget;
        header->setObjectName(QStringLiteral("editorHeader"));
        header->setFixedHeight(kHeaderHeight);
        options.header = header;
    }
    // The renderer belongs to the editor state, and a view keeps the one it finds there: a view
    // built for a new zoom brings the builders of that zoom.
    auto renderer = std::make_shared<scrivlet::BlockComponentRenderer>();
    renderer->registerAll(m_blockComponentBuilders);
    scrivlet::EditorService::of(*state).setRendererService(std::move(renderer));

    auto* editor = new scrivlet::ScrivletEditor(*state, std::move(options));
    // The toolbar is bound to the editor state, not to the view: a new view for another zoom keeps
    // it, a new state replaces it.
    if (!m_toolbar || &m_toolbar->editorState() != state) {
        delete m_toolbar.data();
        auto* hooks = m_hooks.get();
        m_toolbar = new EditorToolbar(
            *state, [hooks](QPointF at) { hooks->_showEmojiPicker(at); },
            m_container.read(imageRepositoryProvider).get(), *m_hooks, m_toolbarSlot);
        m_toolbarSlot->layout()->addWidget(m_toolbar);
        // The pane has no transient message yet; the failure goes to the log.
        connect(m_toolbar, &EditorToolbar::transientMessage, this,
                [](const QString& message) { qWarning().noquote() << message; });
    }
    m_editorViewKey = NoteEditorAssembly::editorKey(m_scale);
    editor->setObjectName(m_editorViewKey);
    m_editorView = editor;
    // Together with the key above, this is what buildColumn compares to decide whether the view
    // still fits.
    m_editorViewState = state;
    // The number passed is 1 where the header was added above and 0 in compact mode, where there
    // is none; the two have to stay in step.
    auto* wrapper = new EditorWithScrollbar(*state, *m_scrollController, *m_timers, editor,
                                            m_compact ? 0 : 1, m_editorHost);
    m_scrollbar = wrapper;
    static_cast<QStackedLayout*>(m_editorHost->layout())->addWidget(wrapper);
    // Its margin and visibility settings follow from buildColumn, right after this method returns.
    m_indicator = new ActiveBlockIndicatorOverlay(*state, *m_scrollController, *editor, *m_timers);
    if (editor->list()) {
        // Installed after the editor's own filter, so it sees each press first.
        editor->list()->viewport()->installEventFilter(this);
    }
    // Must come after m_editorView is set: without a view the pending offset would be used up with
    // no jump.
    restorePendingScrollOffset();
    QPointer<NoteEditorPanel> self(this);
    auto& positions = m_scrollController->itemPositionsListener();
    // For a new zoom the controller stays while the view is replaced. Without this removal each
    // mount would add one more listener to it.
    positions.removeListener(m_shadowListener);
    // Scrolling updates the shadow directly; a whole build for each step would be wasted work.
    m_shadowListener = positions.addListener([self] {
        if (self) {
            self->updateTopShadow();
        }
    });
}

void NoteEditorPanel::updateTopShadow()
{
    bool shown = false;
    if (m_scrollController && m_editorView && !m_showDebugView) {
        const auto& positions = m_scrollController->itemPositionsListener().value();
        // The shadow is off when the first item is visible from its leading edge. Item 0 at edge 0
        // gives no shadow, item 0 at -0.1 gives one, and so does a view that shows only items 3 to
        // 9. With no positions known yet, the shadow stays off.
        shown = !positions.empty() &&
                std::none_of(positions.begin(), positions.end(),
                             [](const auto& p) { return p.index == 0 && p.itemLeadingEdge >= 0; });
    }
    static_cast<TopShadow*>(m_editorArea->shadow)->setShown(shown);
}

void NoteEditorPanel::toggleDebugView()
{
    // Only the flag changes here. The queued build then swaps the page of the host, and hides or
    // restores the toolbar, the find bar and the shadow.
    m_showDebugView = !m_showDebugView;
    scheduleRebuild();
}

void NoteEditorPanel::_copyJsonToClipboard()
{
    // The JSON is taken from the document now, not from the debug view, so an edit made since the
    // last build is included.
    QApplication::clipboard()->setText(documentJson());
    showTransientMessage(this, QStringLiteral("JSON copied to clipboard"), 1000);
}

NoteEditorPanelHooks& NoteEditorPanel::hooks() const
{
    return *m_hooks;
}

void NoteEditorPanel::_showPasteFormatChip(QString format, std::optional<QString> html,
                                           QString plainText)
{
    m_chipHost->_showPasteFormatChip(std::move(format), std::move(html), std::move(plainText));
}

void NoteEditorPanel::_openDocumentSearch()
{
    auto* state = editorState();
    if (!state) {
        return;
    }
    // Selected text becomes the query. Without a selection, or with an empty one, the query stays
    // as it was.
    if (auto query = _currentSelectionText(*state); query && !query->isEmpty()) {
        m_documentSearchQuery = std::move(query);
    }
    m_showDocumentSearch = true;
    scheduleRebuild();
}

void NoteEditorPanel::updateSearchBar()
{
    scrivlet::EditorState* state = editorState();
    const bool shown = m_showDocumentSearch && state && !m_showDebugView;
    // The bar works on one editor state, so it is removed when the state changes as well as when
    // it is not to be shown. The debug view hides it without clearing m_showDocumentSearch, so it
    // comes back with the stored query afterwards.
    if (m_searchBar && (!shown || m_searchBar->editorState() != state)) {
        delete m_searchBar.data();
    }
    if (shown && !m_searchBar) {
        m_searchBar = new DocumentSearchBar(
            *state, *m_timers, [this] { _closeDocumentSearch(); }, m_documentSearchQuery,
            m_editorArea->findBarSlot);
        m_editorArea->findBarSlot->layout()->addWidget(m_searchBar);
    }
    m_editorArea->findBarSlot->setVisible(shown);
}

void NoteEditorPanel::_closeDocumentSearch()
{
    if (!m_showDocumentSearch) {
        return;
    }
    // The bar calls this itself through its callback. It is therefore deleted by the queued build,
    // not here, where it would be destroyed in the middle of its own call.
    m_showDocumentSearch = false;
    m_documentSearchQuery.reset();
    scheduleRebuild();
}

void NoteEditorPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleRebuild();
}

void NoteEditorPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateOpaquePainting();
}

void NoteEditorPanel::updateOpaquePainting()
{
    // The pane covers its whole rectangle with its background: when that is opaque, nothing
    // behind the pane shows, and the window need not paint its own background there first.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 AppColorsContext::hasTheme(this) &&
                     AppColorsContext::colors(this).editorBackground.alpha() == 255);
}

void NoteEditorPanel::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    // A theme change repaints every widget of the window: the editor style follows from here.
    if (colors != m_themeColors) {
        // The build is queued, as changing widgets in the middle of painting would disturb the
        // paint. Until it has run m_themeColors is still the old set, and further paints ask again
        // without effect.
        scheduleRebuild();
        updateOpaquePainting();
    }
    QPainter painter(this);
    // Fills the whole pane, as WA_OpaquePaintEvent promises; any area left out would keep stale
    // pixels.
    painter.fillRect(rect(), colors.editorBackground);
}

} // namespace varnel
