/*
 * Floats a find bar over the editor and drives a search service from the text field. A change of
 * the field's text, cursor or selection runs _runSearch, which hands the text to the service. The
 * service's two notifiers lead back to _onResultsChanged, which redraws the counter and the arrow
 * buttons. Enter and the arrows go through _navigate, while Escape and the close button call
 * m_onClose, so the owner decides how the bar goes away. Timers and listeners reach back into the
 * bar, so the destructor must release them before the service is disposed.
 */
#include "features/notes/presentation/widgets/editor/document_search_bar.h"

#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/themed_widgets.h"
#include "editor_state/editor_state.h"
#include "extensions/find/search_service_v3.h"
#include "features/notes/presentation/widgets/editor/kit/chrome_icons.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace varnel {

using scrivlet::SelectionUpdateReason;

namespace {

/// The leading search glyph of the field.
class SearchGlyph : public QWidget
{
public:
    explicit SearchGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        AppIcons::search.paint(painter, rect(), 18, AppColorsContext::colors(this).textMuted);
    }
};

IconButton* navButton(AppIcon icon, const QString& tip, QWidget* parent)
{
    auto* button = new IconButton(
        icon, 18, [](const AppColors& c) { return c.textSecondary; }, parent);
    button->setToolTip(tip);
    button->setFixedSize(28, 28);
    // A click on a button leaves the keyboard focus where it was, so the user can go on typing in
    // the field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

DocumentSearchBar::DocumentSearchBar(scrivlet::EditorState& editorState,
                                     scrivlet::TimerSource& timers, std::function<void()> onClose,
                                     std::optional<QString> initialQuery, QWidget* parent)
    : QWidget(parent), m_editorState(&editorState), m_timers(timers), m_onClose(std::move(onClose)),
      _search(std::make_unique<scrivlet::SearchServiceV3>(editorState))
{
    setObjectName(QStringLiteral("documentSearchBar"));
    setFixedHeight(40);
    const AppColors& colors = AppColorsContext::colors(parent ? parent : this);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(colors.shadowDark);
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(12);
    setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(0);
    // The layout sizes the bar to its contents, so a counter text wider than its 56 pixel minimum
    // widens the bar instead of being cut.
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->addWidget(new SearchGlyph(this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findField"));
    // The search glyph takes 30 pixels, so the glyph and the field together are 220 wide.
    m_field->setFixedWidth(220 - 30);
    m_field->setPlaceholderText(QStringLiteral("Find in document"));
    m_field->setFrame(false);
    QFont font = AppFonts::font(AppFonts::body(), 14);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    m_field->setFont(font);
    m_field->setTextMargins(0, 8, 0, 8);
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
            .arg(colors.textPrimary.name()));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, colors.textMuted);
    m_field->setPalette(palette);
    row->addWidget(m_field);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("findCounter"));
    m_counter->setFont(AppFonts::font(AppFonts::body(), 12));
    m_counter->setMinimumWidth(56);
    m_counter->setContentsMargins(6, 0, 6, 0);
    m_counter->setAlignment(Qt::AlignCenter);
    row->addWidget(m_counter);
    m_previous = navButton(ChromeIcons::keyboardArrowUp,
                           QStringLiteral("Previous match (Shift+Enter)"), this);
    m_next = navButton(ChromeIcons::keyboardArrowDown, QStringLiteral("Next match (Enter)"), this);
    m_close = navButton(AppIcons::close, QStringLiteral("Close (Esc)"), this);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_close);

    // The listeners and connections come after the widgets are built, because _onResultsChanged
    // uses the field, the counter and both arrow buttons. The ids are kept for the destructor.
    m_matchesListener = _search->matchWrappers().addListener([this] { _onResultsChanged(); });
    m_indexListener = _search->selectedIndexNotifier().addListener([this] { _onResultsChanged(); });
    // Typing one character changes both the text and the cursor position, so a single keystroke
    // can run the search more than once. _runSearch must therefore bear repeated calls with the
    // same text.
    connect(m_field, &QLineEdit::textChanged, this, &DocumentSearchBar::_runSearch);
    connect(m_field, &QLineEdit::cursorPositionChanged, this, &DocumentSearchBar::_runSearch);
    connect(m_field, &QLineEdit::selectionChanged, this, &DocumentSearchBar::_runSearch);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { _navigate(true); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { _navigate(false); });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    m_field->installEventFilter(this);

    if (initialQuery && !initialQuery->isEmpty()) {
        // The connections already exist, so setting the text runs the first search. Selecting the
        // seed lets the first typed character replace it.
        m_field->setText(*initialQuery);
        m_field->setSelection(0, int(initialQuery->size()));
    }
    // Without a seed no search has run yet; this call gives the bar its empty counter and disabled
    // arrows.
    _onResultsChanged();
    QPointer<DocumentSearchBar> self(this);
    // The focus is taken from a timer because the bar is still being built here and cannot be on
    // screen yet. The id is cleared first, so the destructor does not try to cancel a timer that
    // has already fired.
    m_focusTimer = m_timers.startTimer(0, [self] {
        if (self) {
            self->m_focusTimer = 0;
            self->m_field->setFocus(Qt::OtherFocusReason);
            // The seed's match is marked again once the editor has laid out and let go of the
            // focus, which may have dropped the selection.
            if (!self->m_field->text().isEmpty()) {
                self->_runSearch();
            }
        }
    });
}

DocumentSearchBar::~DocumentSearchBar()
{
    for (auto* timer : {&m_focusTimer, &m_refocusTimer}) {
        if (*timer != 0) {
            m_timers.cancelTimer(*timer);
        }
    }
    // Both listeners capture this, so they must be gone before the service is disposed below.
    _search->matchWrappers().removeListener(m_matchesListener);
    _search->selectedIndexNotifier().removeListener(m_indexListener);
    m_field->removeEventFilter(this);
    // The field is a child widget and is deleted by the QWidget destructor, after _search has been
    // freed. A signal it sent that late would otherwise run a search on a dead service.
    disconnect(m_field, nullptr, this, nullptr);
    // The match stays selected until the frame in which the bar went away has ended; the state
    // may be gone by then.
    QPointer<scrivlet::EditorState> state = m_editorState;
    // The closure holds the state pointer and nothing of the bar, which no longer exists when it
    // runs. Its id is not kept, since nobody is left to cancel it.
    m_timers.startTimer(0, [state] {
        if (state) {
            state->updateSelectionWithReason(std::nullopt, SelectionUpdateReason::searchHighlight);
        }
    });
    _search->dispose();
}

scrivlet::EditorState* DocumentSearchBar::editorState() const
{
    return m_editorState.data();
}

void DocumentSearchBar::_runSearch()
{
    _search->findAndHighlight(m_field->text());
    // The counter depends on the field's text as well as on the matches. Going from an empty field
    // to a word that is not found leaves the match list empty both times, yet the label must
    // change from blank to "No results".
    _onResultsChanged();
}

void DocumentSearchBar::_onResultsChanged()
{
    const int count = int(_search->matchWrappers().value().size());
    const bool empty = m_field->text().isEmpty();
    const bool none = !empty && count == 0;
    // The selected index counts from zero: index 0 of 5 matches reads "1/5".
    m_counter->setText(empty ? QString()
                       : none
                           ? QStringLiteral("No results")
                           : QStringLiteral("%1/%2").arg(_search->selectedIndex() + 1).arg(count));
    const AppColors& colors = AppColorsContext::colors(this);
    QPalette palette = m_counter->palette();
    palette.setColor(QPalette::WindowText, none ? colors.textMuted : colors.textSecondary);
    m_counter->setPalette(palette);
    m_previous->setEnabled(count > 0);
    m_next->setEnabled(count > 0);
    // Neither lambda captures anything, so both convert to the same function pointer type, which
    // the conditional needs; a capture in either would not compile.
    for (auto* button : {m_previous, m_next}) {
        button->setIconColor(
            button->isEnabled()
                ? [](const AppColors& c) { return c.textSecondary; }
                : [](const AppColors& c) { return AppColors::withOpacity(c.textMuted, 0.4); });
    }
}

// Moves to the previous or next match, then gives the focus back to the field after
// kRefocusDelayMs. A further step within that time replaces the pending timer, so quick repeats
// end in one refocus after the last step.
void DocumentSearchBar::_navigate(bool previous)
{
    _search->navigateToMatch(previous);
    if (m_refocusTimer != 0) {
        m_timers.cancelTimer(m_refocusTimer);
    }
    QPointer<DocumentSearchBar> self(this);
    m_refocusTimer = m_timers.startTimer(kRefocusDelayMs, [self] {
        if (self && self->isVisible()) {
            self->m_refocusTimer = 0;
            self->m_field->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Sees the field's events before the field does; returning true keeps them from it. Shift+Enter
// goes back and plain Enter goes forward, on the main and the keypad key alike.
bool DocumentSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (m_onClose) {
                m_onClose();
            }
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            _navigate(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    // Qt sends this event before it tries shortcuts. Accepting it makes the key arrive as an
    // ordinary key press, handled above, instead of setting off a shortcut bound to the same key.
    if (watched == m_field && event->type() == QEvent::ShortcutOverride) {
        // Escape and Enter belong to the bar while the field has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DocumentSearchBar::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel inset centres the 1 pixel border on whole pixels, so it stays sharp and
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, colors.surface);
    painter.setPen(QPen(colors.border(), 1));
    painter.drawPath(path);
}

} // namespace varnel
