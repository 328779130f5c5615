/*
 * Runs a popup menu with nested levels and a filter typed straight into it. open() puts the panel
 * in the window's overlay and leads dismissal, removal and the owner's disposal to closeMenu,
 * which settles the shared result once. Keys and rows change the level or the query and then call
 * rebuild, which replaces the row widgets, asks the host for a new layout and moves the focus on a
 * later pass of the event loop. The panel can be gone by the time a callback runs, so the
 * callbacks hold a QPointer and test it.
 */
#include "core/widgets/context_menu/context_menu_panel.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "core/widgets/context_menu/menu_button_row_widget.h"
#include "core/widgets/context_menu/menu_header_row.h"
#include "core/widgets/context_menu/menu_submenu_row.h"
#include "core/widgets/context_menu/menu_text_field_row.h"
#include "editor_state/editor_state.h"
#include "service/editor_service.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {

namespace {

// Taken off both sides when open() caps the panel's size, so a 600 px high host leaves at most 584
// px.
constexpr int kMargin = 8;

/// Leaves every key to the panel (a plain scroll area would eat the arrow keys).
class PanelScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

/// The back row of a nested level.
class BackRow : public QWidget
{
public:
    BackRow(ContextMenuPanel* menu, QString title, QWidget* parent)
        : QWidget(parent), m_menu(menu), m_title(std::move(title))
    {
        setObjectName(QStringLiteral("menuBackRow"));
        // The final 1 px is the line painted at the bottom, which is why the content is drawn in
        // height() - 1. With a 17 px font line the row is 10 + 17 + 10 + 1 = 38 px high.
        const QFontMetrics fm(font13());
        setFixedHeight(10 + std::max(fm.height(), 15) + 10 + 1);
    }
    QSize sizeHint() const override
    {
        return {8 + 15 + 8 + textWidth(font13(), m_title) + 8, height()};
    }

protected:
    static QFont font13() { return AppFonts::font(AppFonts::body(), 13, 600); }
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.fillRect(rect(), c.surfaceLightOverlay50());
        AppIcons::arrowBack.paint(p, QRect(8, 0, 15, height() - 1), 15, c.textPrimary);
        drawElidedLine(p, QRect(8 + 15 + 8, 0, width() - 8 - 15 - 8 - 8, height() - 1), font13(),
                       c.textMuted, m_title);
        p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::withOpacity(c.textMuted, 0.3));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (m_menu) {
            // This rebuilds the menu and drops this very row. The row is deleted with deleteLater,
            // so it still exists when the call returns here.
            m_menu->navigateBack();
        }
    }

private:
    QPointer<ContextMenuPanel> m_menu;
    QString m_title;
};

/// Shows the typed filter.
class SearchRow : public QWidget
{
public:
    // There is no sizeHint here, and a plain widget without a layout hints a width of -1, so a
    // long query does not widen the panel.
    SearchRow(QString query, QWidget* parent) : QWidget(parent), m_query(std::move(query))
    {
        setObjectName(QStringLiteral("menuSearchRow"));
        setFixedHeight(8 + std::max(QFontMetrics(font13()).height(), 15) + 8 + 1);
    }

protected:
    static QFont font13() { return AppFonts::font(AppFonts::body(), 13); }
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        AppIcons::search.paint(p, QRect(8, 0, 15, height() - 1), 15, c.primary);
        drawElidedLine(p, QRect(8 + 15 + 8, 0, width() - 8 - 15 - 8 - 8, height() - 1), font13(),
                       c.textPrimary, m_query);
        p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::withOpacity(c.textMuted, 0.2));
    }

private:
    QString m_query;
};

/// "No results found".
class NoResultsRow : public QWidget
{
public:
    explicit NoResultsRow(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("menuNoResults"));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font13());
        return {12 + textWidth(font13(), text()) + 12, 7 + fm.height() + 7};
    }
    static QString text() { return QStringLiteral("No results found"); }

protected:
    static QFont font13() { return AppFonts::font(AppFonts::body(), 13); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        drawElidedLine(p, rect().adjusted(12, 0, -12, 0), font13(),
                       AppColorsContext::colors(this).textMuted, text());
    }
};

// Expects the query in lower case, since only the label is lowered here: "co" keeps "Copy", while
// "Co" would match nothing. Once a query is set, only actions and submenus can pass; headers,
// dividers, button rows and text fields drop out.
bool passesFilter(const MenuEntryData& entry, const QString& query)
{
    if (query.isEmpty()) {
        return true;
    }
    if (const auto* a = std::get_if<MenuActionData>(&entry)) {
        return a->label.toLower().contains(query);
    }
    if (const auto* s = std::get_if<MenuSubmenuData>(&entry)) {
        return s->label.toLower().contains(query);
    }
    return false;
}

// Walks depth first, a parent before its children and siblings in the order of children(). Arrow
// and Tab navigation follow the resulting list, so the order in which a row creates its parts
// matters.
void collectFocusable(QWidget* w, QList<QWidget*>& out)
{
    if (!w->isVisibleTo(w->window()) && !w->isVisible()) {
        // Hidden parts (and rows about to be deleted) are skipped.
        if (w->isHidden()) {
            return;
        }
    }
    // Tests the Tab bit, which StrongFocus includes; widgets with ClickFocus or NoFocus are left
    // out.
    if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        out.append(w);
    }
    for (QObject* child : w->children()) {
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isHidden()) {
            collectFocusable(cw, out);
        }
    }
}

} // namespace

// Puts the panel's top left corner at the anchor, or its bottom left corner when opening upward,
// then pushes it inside the margin m. In an 800 x 600 window with m = 8, a 200 x 300 panel
// anchored at (700, 400) goes to (592, 292), or to (592, 100) when opening upward.
QPointF placeContextMenu(const QSizeF& window, const QSizeF& panel, const QPointF& anchorTopLeft,
                         bool openUpward, double m)
{
    double x = anchorTopLeft.x();
    double y = openUpward ? anchorTopLeft.y() - panel.height() : anchorTopLeft.y();
    if (x + panel.width() > window.width() - m) {
        x = window.width() - m - panel.width();
    }
    if (y + panel.height() > window.height() - m) {
        y = window.height() - m - panel.height();
    }
    // The top and left edges are checked last so that they win when the panel is too big. A 700 px
    // panel in a 600 px window first gets y = -108 and then 8, which keeps its first rows in view.
    if (y < m) {
        y = m;
    }
    if (x < m) {
        x = m;
    }
    return {x, y};
}

ContextMenuPanel* ContextMenuPanel::open(QWidget* context, scrivlet::RelativeRect position,
                                         ContextMenuSettings settings)
{
    auto* host = scrivlet::OverlayHost::of(context);
    // Copied out now because settings is moved into the panel on the next line.
    const QPointer<scrivlet::EditorState> owner = settings.owner;
    auto* panel = new ContextMenuPanel(host, position, std::move(settings));
    QPointer<ContextMenuPanel> guard(panel);
    scrivlet::OverlayHost::Options options;
    options.barrierLabel = QStringLiteral("Dismiss");
    options.fadeInMs = 50;
    options.elevation = 8;
    options.radius = 4;
    options.shadowColor = AppColorsContext::colors(context).shadowDark;
    options.onDismiss = [guard] {
        if (guard) {
            guard->closeMenu(std::nullopt);
        }
    };
    auto* entry = host->insert(
        panel,
        [guard](const QSize& hostSize, QWidget*) {
            if (!guard) {
                return QRect();
            }
            // Read at each call, so a layout after a rebuild picks up the new rows. Placement
            // starts again from the stored anchor and not from where the panel was last.
            const QSize hint = guard->sizeHint();
            const QSize size(std::min(hint.width(), hostSize.width() - 2 * kMargin),
                             std::min(hint.height(), hostSize.height() - 2 * kMargin));
            const QPointF at =
                placeContextMenu(QSizeF(hostSize), QSizeF(size),
                                 QPointF(guard->m_position.left, guard->m_position.top),
                                 guard->m_settings.openUpward);
            return QRect(at.toPoint(), size);
        },
        std::move(options));
    // Also fires when closeMenu itself removes the panel; done is already set by then, so the
    // second call does nothing.
    QObject::connect(entry, &scrivlet::OverlayEntry::removed, panel, [guard] {
        if (guard) {
            guard->closeMenu(std::nullopt);
        }
    });
    if (owner) {
        // One of the state's popups: its disposal closes the menu before anything of it goes.
        const quint64 id = scrivlet::EditorService::of(*owner).addPopup(panel, [guard] {
            if (guard) {
                guard->closeMenu(std::nullopt);
            }
        });
        // Has no context object, so it still runs if the panel is gone first. The id and the
        // guarded owner are all it needs.
        QObject::connect(entry, &scrivlet::OverlayEntry::removed, [owner, id] {
            if (owner) {
                scrivlet::EditorService::of(*owner).removePopup(id);
            }
        });
    }
    // The rows are built after the insert because rebuild looks up the host to ask for a layout.
    // The focus goes to the panel and not to a row, so the first Down picks the first row and the
    // first Up the last one.
    panel->rebuild([guard] {
        if (guard) {
            guard->setFocus(Qt::PopupFocusReason);
        }
    });
    return panel;
}

ContextMenuPanel::ContextMenuPanel(QWidget* host, scrivlet::RelativeRect position,
                                   ContextMenuSettings settings)
    : QWidget(host), m_position(position), m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("contextMenuPanel"));
    // Focused in code only: a click on a row that takes no focus must not move it here.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    m_outer = new QVBoxLayout(this);
    // Leaves room for the 1 px outline; sizeHint adds the matching 2 px.
    m_outer->setContentsMargins(1, 1, 1, 1);
    m_outer->setSpacing(0);
    m_header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    m_outer->addWidget(m_header);
    m_scroll = new PanelScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its bar must not take the focus, or keys would stop going to the rows
    // and the panel.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_outer->addWidget(m_scroll, 1);
}

// A panel deleted while open still reports that it has finished, so code waiting for it is not
// left hanging.
ContextMenuPanel::~ContextMenuPanel()
{
    if (!m_result->done) {
        m_result->done = true;
        Q_EMIT finished();
    }
}

// Nested levels can be filtered even when the settings leave the top level unsearchable.
bool ContextMenuPanel::isSearchable() const
{
    return m_settings.searchable || !m_levels.empty();
}

// The setting caps the top level only. QWIDGETSIZE_MAX stands for no limit, so the comparisons in
// sizeHint need no special case.
int ContextMenuPanel::levelMaxHeight() const
{
    if (!m_levels.empty()) {
        return kNestedMaxHeight;
    }
    return m_settings.maxHeight ? static_cast<int>(*m_settings.maxHeight) : QWIDGETSIZE_MAX;
}

// Picks the row widget by the entry's type at compile time. The last branch takes whatever type is
// left, so a type added to the variant needs a branch of its own before it.
QWidget* ContextMenuPanel::buildRow(const MenuEntryData& entry)
{
    return std::visit(
        [this](const auto& e) -> QWidget* {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, MenuActionData>) {
                return new MenuActionRow(this, e);
            } else if constexpr (std::is_same_v<E, MenuHeader>) {
                return new MenuHeaderRow(this, e);
            } else if constexpr (std::is_same_v<E, MenuDivider>) {
                return new MenuDividerRow(this);
            } else if constexpr (std::is_same_v<E, MenuSubmenuData>) {
                return new MenuSubmenuRow(this, e);
            } else if constexpr (std::is_same_v<E, MenuButtonRowData>) {
                return new MenuButtonRowWidget(this, e);
            } else {
                return new MenuTextFieldRow(this, e);
            }
        },
        entry);
}

// Replaces the header rows and the list with widgets for the current level and query, so both must
// be set before the call. afterFrame runs on a later pass of the event loop, when the new rows are
// in place; that is where callers move the focus.
void ContextMenuPanel::rebuild(std::function<void()> afterFrame)
{
    for (const auto& w : m_rowWidgets) {
        if (auto* row = qobject_cast<MenuRow*>(w.data())) {
            row->discard();
        }
    }
    m_rowWidgets.clear();
    // takeWidget hands the old column over, so it has to be deleted here. Deletion is deferred
    // because a rebuild can start inside an event handler of one of its rows.
    if (auto* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // A hidden widget takes no room in a box layout, so the header shrinks at once although the
    // rows are deleted later.
    for (const auto& row : m_headerRows) {
        if (row) {
            row->hide();
            row->deleteLater();
        }
    }
    m_headerRows.clear();
    if (!m_levels.empty()) {
        m_headerRows.append(new BackRow(this, m_levels.back().title, m_header));
    }
    if (!m_query.isEmpty()) {
        m_headerRows.append(new SearchRow(m_query, m_header));
    }
    for (const auto& row : m_headerRows) {
        m_header->layout()->addWidget(row);
    }

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("menuColumn"));
    m_column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    QList<QWidget*> built;
    if (!m_levels.empty()) {
        for (const auto& a : m_levels.back().entries) {
            if (passesFilter(MenuEntryData(a), m_query)) {
                built.append(new MenuActionRow(this, a));
            }
        }
    } else if (!m_settings.items.empty()) {
        // Rows made by builders carry no label that could be matched, so with any query this
        // branch builds none and the "No results found" row appears.
        if (m_query.isEmpty()) {
            for (const auto& builder : m_settings.items) {
                if (auto* w = builder(this)) {
                    built.append(w);
                }
            }
        }
    } else {
        for (const auto& entry : m_settings.entries) {
            if (passesFilter(entry, m_query)) {
                built.append(buildRow(entry));
            }
        }
    }
    // Needs a query: a menu that has no entries to begin with stays empty.
    m_noResults = !m_query.isEmpty() && built.isEmpty();
    if (m_noResults) {
        built.append(new NoResultsRow(m_column));
    }
    for (auto* w : built) {
        w->setParent(m_column);
        layout->addWidget(w);
        m_rowWidgets.append(w);
    }
    m_scroll->setWidget(m_column);
    m_column->setAutoFillBackground(false); // the panel paints the surface

    // Must come after the lists are filled, because sizeHint measures m_rowWidgets and
    // m_headerRows.
    if (auto* host = scrivlet::OverlayHost::find(this)) {
        host->relayout(this);
    }
    update();

    QPointer<ContextMenuPanel> guard(this);
    // A second rebuild may replace m_rowWidgets before the timer fires. The copy ties this
    // callback to the rows of its own build, and those already deleted read as null.
    QList<QPointer<QWidget>> fresh = m_rowWidgets;
    QTimer::singleShot(0, this, [guard, fresh, afterFrame] {
        if (!guard) {
            return;
        }
        // Goes first, so the focus has been moved before the rows get their afterFirstFrame call.
        if (afterFrame) {
            afterFrame();
        }
        for (const auto& w : fresh) {
            if (auto* row = qobject_cast<MenuRow*>(w.data())) {
                row->afterFirstFrame();
            }
        }
    });
}

// Adds up the rows, caps that sum with levelMaxHeight and puts the header on top, so a search row
// does not eat into the list. With maxHeight 300, rows of 400 px and a 34 px search row, the panel
// is 34 + 300 + 2 = 336 px high.
QSize ContextMenuPanel::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const auto& w : m_rowWidgets) {
        if (w) {
            const QSize hint = w->sizeHint();
            width = std::max(width, hint.width());
            height += w->maximumHeight() < QWIDGETSIZE_MAX
                          ? std::min(hint.height(), w->maximumHeight())
                          : hint.height();
        }
    }
    int header = 0;
    for (const auto& row : m_headerRows) {
        if (row) {
            // The header rows have a fixed height, so their maximum height is their real one.
            header += row->maximumHeight();
            width = std::max(width, row->sizeHint().width());
        }
    }
    if (height > levelMaxHeight()) {
        // The rows scroll: the bar takes its width from them.
        width += m_scroll->verticalScrollBar()->sizeHint().width();
    }
    // When set, maxWidth is used as the exact width, even if the rows are narrower; kMinWidth then
    // plays no part.
    const int w = m_settings.maxWidth ? static_cast<int>(*m_settings.maxWidth)
                                      : std::max(kMinWidth, width + 2);
    const int h = header + std::min(height, levelMaxHeight()) + 2;
    return {w, h};
}

void ContextMenuPanel::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(path, c.surface);
    p.setPen(QPen(AppColors::withOpacity(c.textMuted, 0.3), 1));
    p.drawPath(path);
}

// Only the first call counts. done is set before the host removes the panel, because the removal
// can call back in here with no value and would otherwise replace the chosen one.
void ContextMenuPanel::closeMenu(std::optional<std::any> value)
{
    if (m_result->done) {
        return;
    }
    m_result->done = true;
    m_result->value = std::move(value);
    if (auto* host = scrivlet::OverlayHost::find(this)) {
        host->remove(this);
    }
    Q_EMIT finished();
}

// Clears the query, which belonged to the level being left, and focuses the first item of the new
// one.
void ContextMenuPanel::navigateInto(std::vector<MenuActionData> entries, QString title)
{
    m_levels.push_back(Level{std::move(entries), std::move(title)});
    m_query.clear();
    QPointer<ContextMenuPanel> guard(this);
    rebuild([guard] {
        if (guard) {
            guard->focusFirstItem();
        }
    });
}

void ContextMenuPanel::navigateBack()
{
    if (m_levels.empty()) {
        return;
    }
    // Copied before pop_back destroys the level that holds it.
    const QString title = m_levels.back().title;
    m_levels.pop_back();
    m_query.clear();
    QPointer<ContextMenuPanel> guard(this);
    rebuild([guard, title] {
        if (!guard) {
            return;
        }
        // Returns the focus to the submenu row that led into the level, found by its object name.
        // If no focusable widget has that name, the first item gets it.
        for (auto* w : guard->focusables()) {
            if (w->objectName() == QStringLiteral("submenu:") + title) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        guard->focusFirstItem();
    });
}

QList<QWidget*> ContextMenuPanel::focusables() const
{
    QList<QWidget*> out;
    for (const auto& w : m_rowWidgets) {
        if (w) {
            collectFocusable(w, out);
        }
    }
    return out;
}

QList<MenuRow*> ContextMenuPanel::rows() const
{
    QList<MenuRow*> out;
    for (const auto& w : m_rowWidgets) {
        if (auto* row = qobject_cast<MenuRow*>(w.data())) {
            out.append(row);
        }
    }
    return out;
}

bool ContextMenuPanel::showsNoResults() const
{
    return m_noResults;
}

// With nothing to focus, as when a filter finds no results, the panel takes the focus itself, so
// Backspace still arrives and can shorten the query.
void ContextMenuPanel::focusFirstItem()
{
    const auto list = focusables();
    if (list.isEmpty()) {
        setFocus(Qt::OtherFocusReason);
    } else {
        list.first()->setFocus(Qt::OtherFocusReason);
    }
}

void ContextMenuPanel::focusRelative(bool next)
{
    const auto list = focusables();
    if (list.isEmpty()) {
        return;
    }
    const int n = static_cast<int>(list.size());
    const int at = list.indexOf(QApplication::focusWidget());
    // Wraps round at both ends. With n = 4, going on from 3 gives (3 + 1 + 4) % 4 = 0 and going
    // back from 0 gives (0 - 1 + 4) % 4 = 3; adding n avoids a negative remainder. If the focus is
    // on none of the items, next starts at 0 and back at 3.
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
    list[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Unlike focusRelative this does not wrap: it returns false at either end, or when from is not in
// the list, and leaves the focus where it was.
bool ContextMenuPanel::moveFocusFrom(QWidget* from, bool next)
{
    const auto list = focusables();
    const int at = static_cast<int>(list.indexOf(from));
    const int to = at + (next ? 1 : -1);
    if (at < 0 || to < 0 || to >= list.size()) {
        return false;
    }
    list[to]->setFocus(Qt::OtherFocusReason);
    return true;
}

void ContextMenuPanel::scrollToFocused()
{
    QPointer<ContextMenuPanel> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (!guard || !guard->m_column) {
            return;
        }
        auto* focus = QApplication::focusWidget();
        if (!focus || !guard->m_column->isAncestorOf(focus)) {
            return;
        }
        const int centre = focus->mapTo(guard->m_column, focus->rect().center()).y();
        auto* bar = guard->m_scroll->verticalScrollBar();
        // Centres the focused item: at 500 px in a 300 px high viewport the bar goes to 350. The
        // scroll bar clamps values outside its range, so the first and last rows need no extra
        // check.
        bar->setValue(centre - guard->m_scroll->viewport()->height() / 2);
    });
}

bool ContextMenuPanel::isTextFieldFocused() const
{
    auto* focus = QApplication::focusWidget();
    return focus && focus != this && isAncestorOf(focus) &&
           (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus));
}

// The query must be in lower case, as passesFilter expects; keyPressEvent lowers what is typed.
void ContextMenuPanel::setQuery(QString query)
{
    m_query = std::move(query);
    QPointer<ContextMenuPanel> guard(this);
    rebuild([guard] {
        if (guard) {
            guard->focusFirstItem();
        }
    });
}

// Returning true tells Qt that Tab has been dealt with, so the focus does not leave the menu.
bool ContextMenuPanel::focusNextPrevChild(bool next)
{
    focusRelative(next);
    return true;
}

void ContextMenuPanel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Handled before the text field check, so Tab also moves out of a field.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        focusRelative(key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    // While a field inside the menu has the focus, the keys it passes up must not navigate, filter
    // or close the menu.
    if (isTextFieldFocused()) {
        event->ignore();
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // Closes the menu without a value.
        closeMenu(std::nullopt);
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        event->accept();
        if (!focusables().isEmpty()) {
            focusRelative(key == Qt::Key_Down);
            scrollToFocused();
        }
        return;
    case Qt::Key_Left:
        event->accept();
        // Does nothing at the top level, where navigateBack returns at once.
        navigateBack();
        return;
    case Qt::Key_Right:
        event->accept();
        return;
    case Qt::Key_Backspace:
        event->accept();
        // Undoes one step at a time. One level deep with the query "co", the presses give "c",
        // then an empty query, then the top level, and the fourth closes the menu.
        if (!m_query.isEmpty() && isSearchable()) {
            setQuery(m_query.left(m_query.size() - 1));
        } else if (!m_levels.empty()) {
            navigateBack();
        } else {
            closeMenu(std::nullopt);
        }
        return;
    case Qt::Key_Escape:
        // The first Escape only clears the filter. Without one the event is ignored and goes on to
        // the parent.
        if (isSearchable() && !m_query.isEmpty()) {
            event->accept();
            setQuery(QString());
            return;
        }
        event->ignore();
        return;
    default:
        break;
    }
    const QString text = event->text();
    // Accepts a single printable character that is not a space, so control characters from Ctrl
    // combinations do not end up in the query.
    if (isSearchable() && text.size() == 1 && !text[0].isSpace() && text[0].isPrint()) {
        event->accept();
        setQuery(m_query + text.toLower());
        return;
    }
    event->ignore();
}

} // namespace varnel
