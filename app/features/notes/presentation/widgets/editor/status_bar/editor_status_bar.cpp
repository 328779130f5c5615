/*
 * Draws the strip of note facts below the editor and keeps it current while the note, its
 * settings, links, share record and save state change. New inputs arrive through `setInputs`,
 * which recounts the document where needed, moves the subscriptions to the new note and then
 * rebuilds the whole bar. After that each source triggers the refresh of its own part. Clicks open
 * small popups above the bar, push a save, open a conflict or show the share panel. Text is
 * counted after loading and after a save, not on each key, and popup choices are written to the
 * settings, whose change redraws the bar.
 */
#include "features/notes/presentation/widgets/editor/status_bar/editor_status_bar.h"

#include "core/crypto/wiped_bytes.h"
#include "core/providers/editor_settings_notifier.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "core/widgets/focus_marks.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/themed_widgets.h"
#include "editor_state/editor_state.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/link_lists_provider.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/editor/kit/chrome_icons.h"
#include "features/notes/presentation/widgets/editor/kit/delayed_tool_tip.h"
#include "features/notes/presentation/widgets/editor/status_bar/status_bar_help_dialog.h"
#include "features/notes/presentation/widgets/editor/status_bar/status_bar_popup.h"
#include "features/notes/presentation/widgets/editor/status_bar/viewport_settings_popup.h"
#include "features/notes/presentation/widgets/save_status_visual.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/share/presentation/providers/share_panel_note.h"
#include "features/sync/data/note_sync_bridge.h"
#include "list_and_overlay/overlay_host.h"
#include "scrivlet/core/delta.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnel {

using scrivlet::Node;

namespace {

constexpr int kBarHeight = 32;
constexpr int kPopupGap = 4;

// Days and months have no leading zero: 5 March 2024 reads "5.3.2024". The time is converted
// first, as the local day can differ from the UTC day.
QString localDate(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("d.M.yyyy"));
}

/// The gap, 1×16 line and gap between two groups of the bar.
class BarSeparator : public QWidget
{
public:
    // The width of 17 is a gap of 8, the line of 1 and another gap of 8. In the bar's height of 32
    // the 16-pixel line starts at 8.
    explicit BarSeparator(QWidget* parent) : QWidget(parent) { setFixedSize(17, kBarHeight); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(8, (height() - 16) / 2, 1, 16),
                         AppColorsContext::colors(this).surfaceLight);
    }
};

/// The hover highlight of a popup row; gives the row's rectangle inside its margin of 4.
QRect paintRowBackground(QPainter& painter, QWidget* row, const AppColors& colors)
{
    // Stays set on the caller's painter, so the icon and text drawn afterwards are smoothed too.
    painter.setRenderHint(QPainter::Antialiasing);
    // This is read while painting, so a row must have WA_Hover set to be repainted when the
    // pointer enters or leaves; both row classes set it.
    if (row->underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.hoverOverlay());
        painter.drawRoundedRect(QRectF(row->rect()), 4, 4);
    }
    return row->rect().adjusted(4, 4, -4, -4);
}

/// One choice of a picker popup: icon, label and, when selected, a check mark.
class PickerOptionRow : public QAbstractButton
{
public:
    PickerOptionRow(AppIcon icon, QString label, bool selected, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_selected(selected)
    {
        setText(std::move(label));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The height of 25 leaves 17 inside the margins of 4 for the 13-pixel icon and the text.
        setFixedHeight(13 + 8 + 4);
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppColors& colors = AppColorsContext::colors(this);
        QPainter painter(this);
        const QRect inner = paintRowBackground(painter, this, colors);
        m_icon.paint(painter, QRectF(inner.left(), inner.top(), 13, inner.height()), 13,
                     m_selected ? colors.primary : colors.textMuted);
        painter.setFont(AppFonts::font(AppFonts::body(), 12, m_selected ? 500 : 400));
        painter.setPen(m_selected ? colors.textPrimary : colors.textSecondary);
        // The label starts 6 after the icon. A selected row gives up 17 on the right: 13 for the
        // check mark and 4 between it and the text.
        const QRect label = inner.adjusted(13 + 6, 0, m_selected ? -17 : 0, 0);
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_selected) {
            AppIcons::check.paint(painter,
                                  QRectF(inner.right() - 13, inner.top(), 13, inner.height()), 13,
                                  colors.primary);
        }
    }

private:
    AppIcon m_icon;
    bool m_selected;
};

/// One linked note of the links popup.
class LinkTile : public QAbstractButton
{
public:
    LinkTile(LinkEntry entry, QWidget* parent) : QAbstractButton(parent), m_entry(std::move(entry))
    {
        // The full title is the button's text, so accessibility tools can read it even when the
        // painted one is shortened.
        setText(m_entry.title);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(16 + 8 + 2);
    }
    const LinkEntry& entry() const { return m_entry; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppColors& colors = AppColorsContext::colors(this);
        QPainter painter(this);
        const QRect inner = paintRowBackground(painter, this, colors);
        AppIcons::description.paint(painter, QRectF(inner.left(), inner.top(), 14, inner.height()),
                                    14, colors.textMuted);
        const QFont font = AppFonts::font(AppFonts::body(), 12);
        painter.setFont(font);
        painter.setPen(colors.textSecondary);
        const QRect title = inner.adjusted(14 + 6, 0, 0, 0);
        // Popup rows have a fixed width, so a long title is cut with an ellipsis to the space
        // right of the icon.
        painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, title.width()));
    }

private:
    LinkEntry m_entry;
};

ThemedLabel* sectionLabel(const QString& text, QWidget* parent)
{
    return new ThemedLabel(text, 12, 600, ColorRoles::textSecondary(), parent);
}

// The word and the value are kept apart because the compact bar shows the value alone.
struct DateLook {
    AppIcon icon;
    QString word;
    QString value;
};

// Picks the chosen date, or a fallback when the note lacks it. Created and updated stand in for
// each other, while uploaded falls back on updated alone. A note set to uploaded that was never
// uploaded but was edited thus reads "Updated"; with neither date, a dash appears under the chosen
// date's icon.
DateLook dateLook(StatusBarDate setting, const std::optional<QDateTime>& created,
                  const std::optional<QDateTime>& updated, const std::optional<QDateTime>& uploaded)
{
    // Reads the optional without a test, as the two lambdas do; call them just where the date is
    // known to be there.
    const auto createdLook = [&] {
        return DateLook{AppIcons::add, QStringLiteral("Created "), localDate(*created)};
    };
    const auto updatedLook = [&] {
        return DateLook{ChromeIcons::update, QStringLiteral("Updated "),
                        formatRelativeTime(*updated)};
    };
    const QString none = QStringLiteral("—");
    switch (setting) {
    case StatusBarDate::updated:
        return updated   ? updatedLook()
               : created ? createdLook()
                         : DateLook{ChromeIcons::update, {}, none};
    case StatusBarDate::created:
        return created   ? createdLook()
               : updated ? updatedLook()
                         : DateLook{AppIcons::add, {}, none};
    case StatusBarDate::uploaded:
        if (uploaded) {
            return DateLook{ChromeIcons::upload, QStringLiteral("Uploaded "),
                            formatRelativeTime(*uploaded)};
        }
        return updated ? updatedLook() : DateLook{ChromeIcons::upload, {}, none};
    }
    // Each enumerator returns above; this gives the function a result for any other value.
    return {};
}

QString statText(StatusBarStat stat, const EditorStatusBar::DocumentStats& stats)
{
    switch (stat) {
    case StatusBarStat::words:
        return QString::number(stats.words) + QStringLiteral(" words");
    case StatusBarStat::chars:
        return QString::number(stats.chars) + QStringLiteral(" chars");
    case StatusBarStat::blocks:
        // Leaves the switch for the return below it, so the function has a result on every path.
        break;
    }
    return QString::number(stats.blocks) + QStringLiteral(" blocks");
}

AppIcon statIcon(StatusBarStat stat)
{
    switch (stat) {
    case StatusBarStat::words:
        return AppIcons::notes;
    case StatusBarStat::chars:
        return AppIcons::textFields;
    case StatusBarStat::blocks:
        break;
    }
    return ChromeIcons::gridView;
}

/// The text of a block and of its nested blocks, appended without separators.
/// Characters and words of a block's text run together with its children's, read piece by
/// piece in place: a word may go on from one piece into the next, as in the joined text.
struct TextCount {
    // Counts UTF-16 code units, so a character outside the basic plane, such as most emoji, counts
    // as two. `inWord` lives on between calls: "foo" followed by "bar" in the next piece is one
    // word.
    int chars = 0;
    int words = 0;
    bool inWord = false;

    void add(QStringView text)
    {
        chars += int(text.size());
        for (const QChar c : text) {
            see(c.isSpace());
        }
    }

    /// A text as the document holds it, in UTF-8: counted as the same text in UTF-16.
    void add(const std::string& text)
    {
        // ASCII, the common case, is one code unit a character, and its spaces are those
        // QChar::isSpace knows there (space, tab to carriage return). Anything else is decoded.
        for (const char byte : text) {
            // The first byte outside ASCII sends the whole text to the other overload. This loop
            // counts nothing, so no character is counted twice.
            if (static_cast<unsigned char>(byte) >= 0x80) {
                add(QString::fromStdString(text));
                return;
            }
        }
        chars += int(text.size());
        for (const char byte : text) {
            // One comparison covers tab to carriage return: "\n" gives 1, which is at most 4, and
            // "A" gives 56. A byte below tab gives a negative number, which becomes a huge
            // unsigned one and fails too.
            see(byte == ' ' || unsigned(byte - '\t') <= unsigned('\r' - '\t'));
        }
    }

private:
    // A word starts at each character that is no space after one that is (or at the start).
    void see(bool space)
    {
        // Adds 1 or 0 without a branch. For "ab c" the total rises at "a", stays at "b", and rises
        // again at "c" because the space has cleared `inWord`.
        words += int(!space & !inWord);
        inWord = !space;
    }
};

// The same counter goes down through the nested blocks, own text first. A block "foo" with a child
// "bar" therefore counts as six characters and one word.
void countBlockText(const Node& node, TextCount& count)
{
    // The block's plain text, insert by insert, read from its stored delta: what the block's
    // delta would give, without building it.
    if (const scrivlet::Json* delta = node.attributesRef().find("delta")) {
        scrivlet::Delta::forEachInsertText(*delta,
                                           [&count](const std::string& text) { count.add(text); });
    }
    for (const auto& child : node.children()) {
        countBlockText(*child, count);
    }
}

IconButton* barButton(AppIcon icon, const QString& tip, QWidget* parent)
{
    auto* button = new IconButton(icon, 16, ColorRoles::textMuted(), parent);
    button->setToolTip(tip);
    button->setFixedSize(16, 16);
    return button;
}

/// Keeps `value` on the live value of `node` and calls `onChanged` on every change of either;
/// a value that cannot be built (the vault database closed) counts as none.
template <typename T, typename Signal>
void followValue(QObject* context, Provider<std::shared_ptr<T>>& node, ProviderSubscription& watch,
                 std::shared_ptr<T>& value, QMetaObject::Connection& connection, Signal signal,
                 std::function<void()> onChanged)
{
    // Used for the first value and for each replacement. The old connection is cut and the old
    // value dropped before the read, so a failed read leaves nothing of the former object behind.
    // The references point to the bar's own members, which must live as long as `context`.
    const auto attach = [context, &node, &value, &connection, signal, onChanged] {
        QObject::disconnect(connection);
        value.reset();
        try {
            // Building the value can throw. The error is logged and `value` stays empty, which the
            // refresh methods show as missing data.
            value = node.read();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Status bar: watching" << node.name() << "failed:" << e.what();
        }
        if (value) {
            connection = QObject::connect(value.get(), signal, context, onChanged);
        }
    };
    // Two kinds of change are followed: the provider giving a new object, handled here, and the
    // current object's own signal, connected in `attach`.
    watch = ProviderSubscription(&node, context, [attach, onChanged] {
        attach();
        onChanged();
    });
    // The first attachment does not call `onChanged`; the caller has to draw the values itself, as
    // `setInputs` does with `rebuild`.
    attach();
}

} // namespace

// ---- the item ----

StatusBarItem::StatusBarItem(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // Starts outside the Tab order; `setTappable` brings the item in when a click has an effect.
    setFocusPolicy(Qt::NoFocus);
    FocusMarks::setRadius(this, 4);
    m_color = ColorRoles::textMuted();
}

void StatusBarItem::setLook(AppIcon icon, int iconSize, Color color, QString text, int boxWidth)
{
    m_icon = icon;
    m_iconSize = iconSize;
    m_color = std::move(color);
    m_boxWidth = boxWidth;
    setText(std::move(text));
    // A new text or box width changes `sizeHint`, so the layout must ask again. The repaint is
    // requested as well, for a look that changes without changing the size.
    updateGeometry();
    update();
}

QColor StatusBarItem::iconColor() const
{
    // The colour is a function of the theme's colours and is evaluated at each call, so an item
    // with a theme role follows a theme change without a new `setLook`.
    return m_color(AppColorsContext::colors(this));
}

void StatusBarItem::setTappable(bool tappable)
{
    m_tappable = tappable;
    // A disabled button emits no click, so the handlers connected to it need no test of their own
    // for this.
    setEnabled(tappable);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // What can be tapped is reached with Tab; a click leaves the focus where it is.
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
}

// The sum must match the places used in `paintEvent`: a margin of 4, the icon box, a gap of 4, the
// text and a margin of 4. A box of 16 and a text 30 wide give 58.
QSize StatusBarItem::sizeHint() const
{
    int w = m_boxWidth > 0 ? m_boxWidth : 16;
    if (!text().isEmpty()) {
        w += 4 + QFontMetrics(AppFonts::font(AppFonts::body(), 12)).horizontalAdvance(text());
    }
    return {w + 8, 24};
}

void StatusBarItem::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered && m_tappable) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.hoverOverlay());
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    // A box width of zero or less stands for the normal 16, here as in `sizeHint`. A wider box
    // centres the icon in more space.
    const int box = m_boxWidth > 0 ? m_boxWidth : 16;
    const QRectF iconRect(4, 0, box, height());
    if (m_icon == ChromeIcons::circle) {
        // The in-progress save states are a small dot rather than a glyph.
        painter.setPen(Qt::NoPen);
        painter.setBrush(iconColor());
        // The radius is a quarter of the icon size, so the size 12 that `refreshSave` gives makes
        // a dot 6 pixels across.
        painter.drawEllipse(iconRect.center(), m_iconSize / 4.0, m_iconSize / 4.0);
    } else {
        m_icon.paint(painter, iconRect, m_iconSize, iconColor());
    }
    if (!text().isEmpty()) {
        painter.setFont(AppFonts::font(AppFonts::body(), 12));
        painter.setPen(colors.textMuted);
        painter.drawText(QRectF(4 + box + 4, 0, width() - box - 8, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

void StatusBarItem::enterEvent(QEnterEvent* event)
{
    // Kept as a flag because `paintEvent` shows the highlight for the hovered item only when it
    // can be tapped.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StatusBarItem::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- the bar ----

EditorStatusBar::EditorStatusBar(ProviderContainer& container, scrivlet::TimerSource& timers,
                                 std::function<void()> onToggleDebugView, QWidget* parent)
    : QWidget(parent), m_container(container), m_timers(timers),
      m_onToggleDebugView(std::move(onToggleDebugView))
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(32, 0, 8, 0);
    row->setSpacing(0);

    m_statItem = new StatusBarItem(this);
    m_statItem->setObjectName(QStringLiteral("statItem"));
    m_statButton = barButton(AppIcons::infoOutline, QStringLiteral("Show Statistics"), this);
    m_statButton->setObjectName(QStringLiteral("statButton"));
    m_linksSeparator = new BarSeparator(this);
    m_linksItem = new StatusBarItem(this);
    m_linksItem->setObjectName(QStringLiteral("linksItem"));
    m_dateItem = new StatusBarItem(this);
    m_dateItem->setObjectName(QStringLiteral("dateItem"));
    m_dateGap = new QWidget(this);
    m_dateGap->setFixedWidth(8);
    m_viewportButton = barButton(ChromeIcons::tune, QStringLiteral("Viewport Settings"), this);
    m_viewportButton->setObjectName(QStringLiteral("viewportButton"));
    m_helpButton = barButton(AppIcons::helpOutline, QStringLiteral("Shortcuts & Tools"), this);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    m_debugButton = barButton(AppIcons::dataObject, QString(), this);
    m_debugButton->setObjectName(QStringLiteral("debugToggle"));
    m_shareSeparator = new BarSeparator(this);
    m_shareItem = new StatusBarItem(this);
    m_shareItem->setObjectName(QStringLiteral("shareItem"));
    m_saveSeparator = new BarSeparator(this);
    m_saveItem = new StatusBarItem(this);
    m_saveItem->setObjectName(QStringLiteral("saveItem"));
    // Both start empty; `refreshShare` and `refreshSave` set the text together with the icon, so
    // tip and icon tell of the same state.
    m_shareTip = new DelayedToolTip(m_shareItem, {}, m_timers);
    m_saveTip = new DelayedToolTip(m_saveItem, {}, m_timers);

    // The text item and the button for the statistics both have a place in the row; `refreshStat`
    // shows one and hides the other.
    row->addWidget(m_statItem);
    row->addWidget(m_statButton);
    row->addWidget(m_linksSeparator);
    row->addWidget(m_linksItem);
    // Takes up the free width, so the statistics and links stay at the left and the rest at the
    // right.
    row->addStretch(1);
    row->addWidget(m_dateItem);
    row->addWidget(m_dateGap);
    row->addWidget(new BarSeparator(this));
    row->addWidget(m_viewportButton);
    row->addSpacing(8);
    row->addWidget(m_helpButton);
    row->addSpacing(8);
    row->addWidget(m_debugButton);
    row->addWidget(m_shareSeparator);
    row->addWidget(m_shareItem);
    row->addWidget(m_saveSeparator);
    row->addWidget(m_saveItem);

    connect(m_statItem, &QAbstractButton::clicked, this, [this] { showStatPopup(m_statItem); });
    connect(m_statButton, &QAbstractButton::clicked, this, [this] { showStatPopup(m_statButton); });
    connect(m_linksItem, &QAbstractButton::clicked, this, [this] { showLinksPopup(m_linksItem); });
    connect(m_dateItem, &QAbstractButton::clicked, this, [this] { showDatePopup(m_dateItem); });
    connect(m_viewportButton, &QAbstractButton::clicked, this,
            [this] { _showViewportSettings(m_viewportButton); });
    connect(m_helpButton, &QAbstractButton::clicked, this, &EditorStatusBar::_showHelpDialog);
    connect(m_debugButton, &QAbstractButton::clicked, this, [this] {
        // An empty std::function throws when called, so a bar made without the callback ignores
        // the click.
        if (m_onToggleDebugView) {
            m_onToggleDebugView();
        }
    });
    connect(m_shareItem, &QAbstractButton::clicked, this, &EditorStatusBar::onShareTapped);
    connect(m_saveItem, &QAbstractButton::clicked, this, &EditorStatusBar::onSaveTapped);

    // The setting decides how the figures are shown, not what they are, so the document is not
    // counted again here.
    m_settingsWatch = ProviderSubscription(&container.get(editorSettingsProvider), this, [this] {
        refreshStat();
        refreshDate();
    });
    m_saveWatch = ProviderSubscription(&container.get(saveStatusProvider), this,
                                       [this] { onSaveStatusChanged(); });
    const auto sync = container.read(noteSyncBridgeProvider);
    connect(sync.get(), &NoteSyncBridge::noteConflictStateChanged, this,
            [this](const QString& noteId) {
                // The signal tells of any note, so the id is compared before the save item is
                // drawn again.
                if (m_note && noteId == m_note->id) {
                    refreshSave();
                }
            });
    connect(sync.get(), &NoteSyncBridge::syncEnabledChanged, this, [this] { refreshSave(); });
    // There is no note yet, so this hides the groups that need one until `setInputs` brings it.
    rebuild();
}

EditorStatusBar::~EditorStatusBar()
{
    // The popup's rows act on this bar, so it must not stay open after the bar is gone.
    closeStatusPopup(m_popup);
    // The pane's note, document JSON and title included: this bar goes after the pane has let go
    // of its own copy (a lock closes the pane), so it is the last holder and zero-fills them.
    if (m_note) {
        wipeLastCopy(m_note->contentJson);
        wipeLastCopy(m_note->title);
    }
}

// Takes over the pane's state and brings the whole bar in line with it. Calling it again with the
// same editor state and load flag, for instance with a changed title, does not count the document
// again.
void EditorStatusBar::setInputs(std::optional<NoteEntity> note, scrivlet::EditorState* editorState,
                                bool isLoaded, bool isDebugView)
{
    const bool newState = editorState != m_editorState || isLoaded != m_isLoaded;
    m_note = std::move(note);
    m_editorState = editorState;
    m_isLoaded = isLoaded;
    m_isDebugView = isDebugView;
    // `m_hasCounted` makes the first call count even when the inputs equal the members' starting
    // values.
    if (newState || !m_hasCounted) {
        m_hasCounted = true;
        m_stats = _computeDocumentStats(m_editorState, m_isLoaded);
        // The build below counts again after a save it has not seen yet: the document is the
        // one just counted, so that count would come out the same.
        m_statsCountedNow = true;
    }
    // The subscriptions move first, because the refreshes in `rebuild` read the values they hold;
    // the other way round the bar would show the former note's links and dates.
    watchNote();
    rebuild();
    // The flag covers this one rebuild. Left set, it would keep later saves from updating the
    // figures.
    m_statsCountedNow = false;
}

// Each top-level block has its own counter, so words do not join across two of them, while nested
// text runs on from its parent. "one two" and "three" with a nested "four" give 2 blocks, 3 words
// and 16 characters. Without a loaded document the figures are the defaults.
EditorStatusBar::DocumentStats
EditorStatusBar::_computeDocumentStats(const scrivlet::EditorState* state, bool isLoaded)
{
    DocumentStats stats;
    if (!isLoaded || !state) {
        return stats;
    }
    const auto& blocks = state->document().root()->children();
    stats.blocks = int(blocks.size());
    for (const auto& block : blocks) {
        TextCount count;
        countBlockText(*block, count);
        stats.chars += count.chars;
        stats.words += count.words;
    }
    return stats;
}

void EditorStatusBar::watchNote()
{
    // A note with an empty id counts as no note here, as nothing can be looked up for it.
    const std::optional<QString> id =
        m_note && !m_note->id.isEmpty() ? std::optional(m_note->id) : std::nullopt;
    // New content of the same note keeps the running subscriptions and their current values.
    if (id == m_watchedNoteId) {
        return;
    }
    m_watchedNoteId = id;
    // The signals are cut before the values are dropped, so no late change of the former note
    // reaches the bar. With no new id the bar stays in this cleared state.
    for (auto* connection : {&m_syncStatusConnection, &m_lastSyncedConnection,
                             &m_outgoingConnection, &m_backlinksConnection}) {
        disconnect(*connection);
    }
    m_shareWatch.cancel();
    m_syncStatusWatch.cancel();
    m_lastSyncedWatch.cancel();
    m_outgoingWatch.cancel();
    m_backlinksWatch.cancel();
    m_syncStatus.reset();
    m_lastSynced.reset();
    m_outgoing.reset();
    m_backlinks.reset();
    if (!id) {
        return;
    }
    // The share record is read from its provider when drawn, so a subscription is enough. The four
    // below give live objects with signals of their own and need `followValue`.
    m_shareWatch = ProviderSubscription(&m_container.get(noteShareMetadataProvider, *id), this,
                                        [this] { refreshShare(); });

    followValue(this, m_container.get(_noteSyncStatusProvider, *id), m_syncStatusWatch,
                m_syncStatus, m_syncStatusConnection, &NoteRowWatch::changed,
                [this] { refreshSave(); });
    followValue(this, m_container.get(_noteLastSyncedAtProvider, *id), m_lastSyncedWatch,
                m_lastSynced, m_lastSyncedConnection, &NoteRowWatch::changed,
                [this] { refreshDate(); });
    followValue(this, m_container.get(outgoingLinksProvider, *id), m_outgoingWatch, m_outgoing,
                m_outgoingConnection, &LinkListStream::listChanged, [this] { refreshLinks(); });
    followValue(this, m_container.get(backlinksProvider, *id), m_backlinksWatch, m_backlinks,
                m_backlinksConnection, &LinkListStream::listChanged, [this] { refreshLinks(); });
}

// Redraws all parts from the current members. Links, share and save belong to a stored note and
// are hidden without an id; their refresh methods cope with being called all the same.
void EditorStatusBar::rebuild()
{
    const bool hasId = m_note && !m_note->id.isEmpty();
    m_linksSeparator->setVisible(hasId);
    m_linksItem->setVisible(hasId);
    m_shareSeparator->setVisible(hasId);
    m_shareItem->setVisible(hasId);
    m_saveSeparator->setVisible(hasId);
    m_saveItem->setVisible(hasId);
    m_debugButton->setToolTip(m_isDebugView ? QStringLiteral("Show Editor")
                                            : QStringLiteral("Debug: Show Document JSON"));
    m_debugButton->setIconColor(m_isDebugView ? ColorRoles::primary() : ColorRoles::textMuted());
    // Goes before `refreshStat`, because seeing a completed save may recount the figures that
    // method shows.
    seeSaveStatus();
    refreshStat();
    refreshLinks();
    refreshDate();
    refreshShare();
    refreshSave();
}

// Remembers the status last seen and reports whether it is a new one. The memory is what makes a
// save count once: a second notice of "saved" finds the same status and returns false.
bool EditorStatusBar::seeSaveStatus()
{
    const auto status = noteSaveStatus();
    if (status == m_lastSeenSaveStatus) {
        return false;
    }
    // Once after each completed save; between saves the figures do not follow the typing.
    if (status == SaveStatus::saved && !m_statsCountedNow) {
        m_stats = _computeDocumentStats(m_editorState, m_isLoaded);
    }
    m_lastSeenSaveStatus = status;
    return true;
}

void EditorStatusBar::onSaveStatusChanged()
{
    // Another note's save state changes nothing here.
    if (seeSaveStatus()) {
        refreshStat();
        refreshSave();
    }
}

// Swaps between the text item and the icon button according to `isCompact`. Both open the same
// popup, so the figures remain reachable in a narrow bar.
void EditorStatusBar::refreshStat()
{
    const bool compact = isCompact();
    const StatusBarStat stat = m_container.read(editorSettingsProvider).statusBarStat;
    m_statItem->setLook(statIcon(stat), 16, ColorRoles::textMuted(), statText(stat, m_stats));
    m_statItem->setVisible(!compact);
    m_statButton->setVisible(compact);
}

void EditorStatusBar::refreshLinks()
{
    // A stream that could not be built or has not delivered yet counts as 0, so the item reads "0
    // out / 0 in" until the lists arrive.
    const auto count = [](const std::shared_ptr<LinkListStream>& stream) {
        return stream && stream->latest() ? int(stream->latest()->size()) : 0;
    };
    m_linksItem->setLook(AppIcons::link, 16, ColorRoles::textMuted(),
                         QString::number(count(m_outgoing)) + QStringLiteral(" out / ") +
                             QString::number(count(m_backlinks)) + QStringLiteral(" in"));
}

// The stored number is milliseconds since the start of 1970 in UTC: 86400000 is midnight UTC on 2
// January 1970, given here in local time. Without a watched row or a number there is no upload
// date.
std::optional<QDateTime> EditorStatusBar::uploadedAt() const
{
    if (!m_lastSynced || !m_lastSynced->number()) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(*m_lastSynced->number()).toLocalTime();
}

void EditorStatusBar::refreshDate()
{
    // An upload date alone does not show the item; the note must have a creation or change date.
    const bool shown = m_note && (m_note->createdAt || m_note->updatedAt);
    m_dateItem->setVisible(shown);
    m_dateGap->setVisible(shown);
    if (!shown) {
        return;
    }
    // Without a watched id no upload date is passed, and `dateLook` applies its fallback.
    const DateLook look =
        dateLook(m_container.read(editorSettingsProvider).statusBarDate, m_note->createdAt,
                 m_note->updatedAt, m_watchedNoteId ? uploadedAt() : std::nullopt);
    m_dateItem->setLook(look.icon, 16, ColorRoles::textMuted(),
                        isCompact() ? look.value : look.word + look.value);
}

void EditorStatusBar::refreshShare()
{
    // `setInputs` sets the note before the watched id is derived from it, so past this test
    // `m_note` holds a note and may be read below.
    if (!m_watchedNoteId) {
        return;
    }
    std::optional<LocalShareMetadata> record;
    try {
        // A failed read is logged and then treated like a note without a share record, so the item
        // still gets a look.
        record = m_container.read(noteShareMetadataProvider, *m_watchedNoteId);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Status bar: reading the share record failed:" << e.what();
    }
    struct Look {
        AppIcon icon;
        ColorRole color;
        QString tip;
    };
    // The first test that applies wins: a running update hides an earlier error, an error hides
    // the outdated state, and the update mode matters only for a share that is up to date.
    const auto look = [&]() -> Look {
        if (!record) {
            return {AppIcons::share, ColorRoles::textMuted(), QStringLiteral("Share this note")};
        }
        const LocalShareMetadata& share = *record;
        if (share.isSyncing) {
            return {AppIcons::sync, ColorRoles::primary(), QStringLiteral("Shared note updating")};
        }
        if (share.lastError) {
            return {AppIcons::errorOutline, ColorRoles::error(),
                    QStringLiteral("Share update failed: ") + errorDisplayText(*share.lastError)};
        }
        if (share.isOutdated(m_note->updatedAt)) {
            return {AppIcons::syncProblem, ColorRoles::warning(),
                    QStringLiteral("Shared note is outdated — tap to update")};
        }
        // Any mode other than "auto" is shown as manual.
        if (share.updateMode == u"auto") {
            return {AppIcons::share, ColorRoles::success(),
                    QStringLiteral("Shared note auto-updates after saves")};
        }
        return {AppIcons::share, ColorRoles::success(),
                QStringLiteral("Shared note updates manually — tap to update")};
    }();
    m_shareItem->setLook(look.icon, 16, look.color);
    m_shareTip->setText(look.tip);
    // The item has an icon and no text, so the state is also given to accessibility tools as a
    // description.
    m_shareItem->setAccessibleDescription(look.tip);
}

// No entry in the map is kept apart from "saved" by an empty result. `refreshSave` relies on the
// difference: it shows such a note as saved but does not offer to push it.
std::optional<SaveStatus> EditorStatusBar::noteSaveStatus() const
{
    if (!m_note) {
        return std::nullopt;
    }
    const SaveStatusMap& map = m_container.read(saveStatusProvider);
    const auto it = map.constFind(m_note->id);
    return it == map.cend() ? std::nullopt : std::optional(it->status);
}

// A note the bridge has no conflict state for counts as free of conflict.
bool EditorStatusBar::inConflict() const
{
    return m_watchedNoteId && m_container.read(noteSyncBridgeProvider)
                                      ->noteConflictState(*m_watchedNoteId)
                                      .value_or(ConflictState::none) != ConflictState::none;
}

bool EditorStatusBar::syncEnabled() const
{
    return m_container.read(noteSyncBridgeProvider)->isSyncEnabled();
}

void EditorStatusBar::refreshSave()
{
    if (!m_watchedNoteId) {
        return;
    }
    const auto status = noteSaveStatus();
    const std::optional<QString> syncStatus = m_syncStatus ? m_syncStatus->text() : std::nullopt;
    const bool conflict = inConflict();
    const SaveStatusVisual visual = SaveStatusVisual::resolve(
        status.value_or(SaveStatus::saved), syncStatus, conflict, AppColorsContext::colors(this));
    const QColor color = visual.color;
    // The visual's colour is already resolved for the current theme, so the lambda returns that
    // fixed value and a theme change shows after the next refresh. The box of 20 keeps the item's
    // width the same for the dot and the icons.
    m_saveItem->setLook(
        visual.isDot ? ChromeIcons::circle : visual.icon, visual.isDot ? 12 : 16,
        [color](const AppColors&) { return color; }, {}, 20);
    m_saveTip->setText(visual.label);
    m_saveItem->setAccessibleDescription(visual.label);
    // A missing sync status differs from "synced" as well, so a saved note without one can be
    // pushed while sync is enabled.
    const bool pushable =
        status == SaveStatus::saved && syncStatus != QStringLiteral("synced") && syncEnabled();
    // The item reacts in two cases, a conflict to open or a push to start. `onSaveTapped` tests
    // the same cases, and the two must be changed together, or a tappable item would do nothing.
    m_saveItem->setTappable((conflict && m_note) || pushable);
}

void EditorStatusBar::onSaveTapped()
{
    if (!m_note) {
        return;
    }
    // A conflict is handled first and ends the click, so a note in conflict is not pushed from
    // here.
    if (inConflict()) {
        Workspace(m_container).openConflictNote(*m_note, ConflictSide::local);
        return;
    }
    const auto syncStatus = m_syncStatus ? m_syncStatus->text() : std::nullopt;
    if (noteSaveStatus() == SaveStatus::saved && syncStatus != QStringLiteral("synced") &&
        syncEnabled()) {
        m_container.read(noteSyncBridgeProvider)->triggerPush();
    }
}

void EditorStatusBar::onShareTapped()
{
    if (m_note) {
        openSharePanel(m_container, *m_note);
    }
}

// ---- popups ----

void EditorStatusBar::placePopup(QWidget* anchor, QWidget* card)
{
    // One popup is open at a time: the former one is closed before the new card is remembered.
    // `card` must be a StatusPopupCard, since the cast below does not check it.
    closeStatusPopup(m_popup);
    m_popup = card;
    const QRect item = rectInWindow(anchor);
    showStatusPopup(this, static_cast<StatusPopupCard*>(card),
                    [item](const QSize&, const QSize& size) {
                        // Places the popup above the item with their left edges in line. An item
                        // top at 700 and a height of 100 give a top of 596, which leaves the gap
                        // of 4. The rectangle is captured by value because the function may run
                        // after this method has returned.
                        return QRect(item.left(), item.top() - kPopupGap - size.height(),
                                     size.width(), size.height());
                    });
    // The entry is looked up after the card is shown, as the host has none for it before.
    if (auto* entry = scrivlet::OverlayHost::of(this)->entryOf(card)) {
        // Closed is closed, though the card is deleted later.
        connect(entry, &scrivlet::OverlayEntry::removed, this, [this, card] {
            // The notice may come from an older popup when another is already open; the comparison
            // keeps it from clearing the newer one.
            if (m_popup == card) {
                m_popup = nullptr;
            }
        });
    }
}

// The rows show the figures of the last count, the same ones the bar shows, so opening the popup
// does not read the document.
void EditorStatusBar::showStatPopup(QWidget* anchor)
{
    auto* card = new StatusPopupCard(180, QMargins(6, 8, 6, 8));
    card->setObjectName(QStringLiteral("statPopup"));
    auto* column = card->column();
    column->addWidget(sectionLabel(QStringLiteral("Statistics"), card));
    column->addSpacing(6);
    const StatusBarStat current = m_container.read(editorSettingsProvider).statusBarStat;
    for (const StatusBarStat stat :
         {StatusBarStat::blocks, StatusBarStat::words, StatusBarStat::chars}) {
        auto* row =
            new PickerOptionRow(statIcon(stat), statText(stat, m_stats), stat == current, card);
        column->addWidget(row);
        // The click writes the setting and closes the card. The bar itself is redrawn by the
        // settings subscription made in the constructor.
        connect(row, &QAbstractButton::clicked, this, [this, stat, card] {
            EditorSettingsNotifier(m_container).setStatusBarStat(stat);
            closeStatusPopup(card);
        });
    }
    placePopup(anchor, card);
}

// Offers a row for each date the note has. The check mark follows the setting rather than the date
// shown by fallback: with uploaded chosen and no upload yet, no row is marked.
void EditorStatusBar::showDatePopup(QWidget* anchor)
{
    if (!m_note) {
        return;
    }
    auto* card = new StatusPopupCard(210, QMargins(6, 8, 6, 8));
    card->setObjectName(QStringLiteral("datePopup"));
    auto* column = card->column();
    const StatusBarDate current = m_container.read(editorSettingsProvider).statusBarDate;
    const auto add = [&](StatusBarDate date, AppIcon icon, QString text) {
        auto* row = new PickerOptionRow(icon, std::move(text), date == current, card);
        column->addWidget(row);
        // The outer lambda captures by reference, as it runs within this method; the click comes
        // later, so the date and the card are captured by value.
        connect(row, &QAbstractButton::clicked, this, [this, date, card] {
            EditorSettingsNotifier(m_container).setStatusBarDate(date);
            closeStatusPopup(card);
        });
    };
    if (m_note->createdAt) {
        add(StatusBarDate::created, AppIcons::add,
            QStringLiteral("Created ") + localDate(*m_note->createdAt));
    }
    if (m_note->updatedAt) {
        add(StatusBarDate::updated, ChromeIcons::update,
            QStringLiteral("Updated ") + formatRelativeTime(*m_note->updatedAt));
    }
    if (const auto uploaded = uploadedAt()) {
        add(StatusBarDate::uploaded, ChromeIcons::upload,
            QStringLiteral("Uploaded ") + formatRelativeTime(*uploaded));
    }
    placePopup(anchor, card);
}

void EditorStatusBar::showLinksPopup(QWidget* anchor)
{
    // The popup works on the lists as they are when it opens; a later change of the links updates
    // the bar but not the open rows.
    const auto list = [](const std::shared_ptr<LinkListStream>& stream) {
        return stream && stream->latest() ? *stream->latest() : QList<LinkEntry>();
    };
    const QList<LinkEntry> outgoing = list(m_outgoing);
    const QList<LinkEntry> incoming = list(m_backlinks);

    auto* card = new StatusPopupCard(260, QMargins(0, 0, 0, 0));
    card->setObjectName(QStringLiteral("linksPopup"));
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    const auto addTiles = [&](const QString& heading, const QList<LinkEntry>& entries) {
        column->addWidget(sectionLabel(heading, body));
        column->addSpacing(4);
        for (const auto& entry : entries) {
            auto* tile = new LinkTile(entry, body);
            column->addWidget(tile);
            // The id is captured by value, since `entry` refers to the list being walked. The card
            // is closed first, and the note is then loaded in a task nobody waits for.
            connect(tile, &QAbstractButton::clicked, this, [this, card, id = entry.noteId] {
                closeStatusPopup(card);
                runDetached(openLinkedNote(id), QStringLiteral("Open linked note"));
            });
        }
    };
    if (outgoing.isEmpty() && incoming.isEmpty()) {
        column->addWidget(
            new ThemedLabel(QStringLiteral("No links"), 12, 400, ColorRoles::textMuted(), body));
    }
    if (!outgoing.isEmpty()) {
        addTiles(QStringLiteral("Linked to (%1)").arg(outgoing.size()), outgoing);
    }
    if (!outgoing.isEmpty() && !incoming.isEmpty()) {
        column->addSpacing(6);
        auto* rule = new BarSeparator(body);
        rule->setObjectName(QStringLiteral("linksRule"));
        // The fixed size sets both the least and the greatest width to the maximum. Taking the
        // least width back to 0 lets the line fit the popup while its height stays 1.
        rule->setFixedSize(QWIDGETSIZE_MAX, 1);
        rule->setMinimumWidth(0);
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, AppColorsContext::colors(this).surfaceLight);
        rule->setPalette(palette);
        column->addWidget(rule);
        column->addSpacing(6);
    }
    if (!incoming.isEmpty()) {
        addTiles(QStringLiteral("Linked from (%1)").arg(incoming.size()), incoming);
    }
    setTransparentScrollContent(scroll, body);
    body->adjustSize();
    // Short lists get exactly their height and long ones scroll: content of 120 gives 120, content
    // of 500 gives 300. The body is sized first, so that its rows are laid out before they are
    // measured.
    scroll->setFixedHeight(std::min(300, body->sizeHint().height()));
    card->column()->addWidget(scroll);
    placePopup(anchor, card);
}

// The id is taken by value because the coroutine outlasts the click that started it. The workspace
// and the repository are fetched before the wait, so nothing is read from the bar after it.
QCoro::Task<void> EditorStatusBar::openLinkedNote(QString noteId)
{
    QPointer<EditorStatusBar> self(this);
    Workspace workspace(m_container);
    const auto repository = m_container.read(noteRepositoryProvider);
    const auto note = co_await repository->getNoteById(noteId);
    // The bar may be gone once the note is loaded, and the linked note may no longer exist; in
    // both cases nothing is opened.
    if (!self || !note) {
        co_return;
    }
    workspace.openNote(*note);
}

void EditorStatusBar::_showViewportSettings(QWidget* button)
{
    showViewportSettingsPopup(m_container, button, this);
}

void EditorStatusBar::_showHelpDialog()
{
    showHelpDialog(this);
}

void EditorStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Statistics and date are the parts that ask `isCompact`, so these two are drawn again when
    // the size changes.
    refreshStat();
    refreshDate();
}

void EditorStatusBar::paintEvent(QPaintEvent*)
{
    const AppColors& colors = AppColorsContext::colors(this);
    QPainter painter(this);
    painter.fillRect(rect(), colors.surface);
    // Painted after the background, or the fill would cover this line along the top edge.
    painter.fillRect(QRect(0, 0, width(), 1), colors.surfaceLight);
}

} // namespace varnel
