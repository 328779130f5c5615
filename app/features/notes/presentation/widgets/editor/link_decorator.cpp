/*
 * Turns text runs that carry an `href` into tappable links, and creates, edits, opens and removes
 * such links. The decorator gives each link run a tap handler and paints note links as a chip,
 * while other links keep their text. The handlers of one decorator share a `LinkTaps`, which
 * chooses between opening the link at once and showing its menu after a short wait. The menus
 * change the document through edit functions that each apply a single transaction. Menus and note
 * lookups are coroutines, so widgets and editor states may go while they wait and are held through
 * guarded pointers.
 */
#include "features/notes/presentation/widgets/editor/link_decorator.h"

#include "core/utils/detached_task.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "editor_state/editor_state.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/workspace.h"
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "infra/pure/url_utils.h"

#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorofuture.h>

namespace varnel {

using scrivlet::Attributes;
using scrivlet::Delta;
using scrivlet::EditorState;
using scrivlet::Node;
using scrivlet::NodePtr;
using scrivlet::Selection;
using scrivlet::Transaction;

namespace {

constexpr int kMenuDrop = 20;
constexpr int kDeletedMessageMs = 2000;
// A new note link occupies this single character in the text, so the caret moves on by 1 however
// long the title in the chip is.
const QChar kObjectCharacter(0xFFFC);
constexpr AppIcon kLinkOffIcon = AppIcons::material(0xe16f);
constexpr AppIcon kBrokenImageIcon = AppIcons::material(0xe3ad);
constexpr int kMenuDelayMs = 200;

// The chip's measures: outside and inside spacing, icon, gap, title line height, corners.
constexpr qreal kChipOuter = 2;
constexpr qreal kChipInnerX = 6;
constexpr qreal kChipInnerY = 2;
constexpr qreal kChipIcon = 14;
constexpr qreal kChipGap = 4;
constexpr qreal kChipLineHeight = 1.1;
constexpr qreal kChipRadius = 6;
// The width of a chip without its title: 2 × 2 + 2 × 6 + 14 + 4 = 34. `size` adds the title to it,
// and `paint` must lay out the same parts for the title to fit.
constexpr qreal kChipChrome = 2 * kChipOuter + 2 * kChipInnerX + kChipIcon + kChipGap;

QColor withAlpha(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return color;
}

qreal titleLineHeight(const QFont& font)
{
    // `QFontInfo` gives the pixel size actually in use, even for a font set in points. A 16 px
    // font gives a line of 17.6; the metrics' height steps in when no positive size is reported.
    const int pixels = QFontInfo(font).pixelSize();
    return kChipLineHeight * (pixels > 0 ? pixels : QFontMetricsF(font).height());
}

Attributes hrefAttributes(const QString& href)
{
    return Attributes{{"href", href.toStdString()}};
}

/// The menu's place: left at the point's x, top 20 below it.
scrivlet::RelativeRect linkMenuAnchor(QWidget* context, const QPointF& globalPosition)
{
    // `menuAnchorAt` centres its 1 × 1 box on the point, so the added halves move the box's top
    // left corner onto the wanted place. A tap at (100, 50) passes (100.5, 70.5), and the box
    // starts at (100, 70).
    return menuAnchorAt(context, globalPosition + QPointF(0.5, kMenuDrop + 0.5));
}

/// The title cache's entries in its own order.
std::vector<std::pair<QString, QString>> cachedTitles(ProviderContainer& container)
{
    std::vector<std::pair<QString, QString>> titles;
    const NoteTitleMap& cache = container.read(noteTitleCacheProvider);
    for (auto it = cache.cbegin(); it != cache.cend(); ++it)
        titles.emplace_back(it.key(), it.value());
    return titles;
}

} // namespace

// Sets the `href` on existing text without changing the text, which is why the caller's selection
// is still valid afterwards. Only the first block is touched: a selection that runs into other
// blocks is cut at the end of that block.
void _formatLink(EditorState& editorState, const Selection& selection, const QString& href)
{
    const Selection range = selection.normalized();
    const NodePtr block = editorState.getNodeAtPath(range.start.path);
    if (!block || !block->delta())
        return;
    const int end = range.isSingle() ? range.end.offset : int(block->delta()->toPlainText().size());
    Transaction transaction = editorState.transaction();
    transaction.formatText(block, range.start.offset, end - range.start.offset,
                           hrefAttributes(href));
    transaction.setAfterSelection(selection);
    editorState.apply(transaction);
}

// Replaces both the visible text and the target with `address`. The selection must lie in one
// block, because the length is the difference of its two offsets. With a selection from 4 to 9 and
// an address of 18 characters, five characters go and the caret ends at 22.
void _updateUrlLink(EditorState& editorState, const Selection& selection, const QString& address)
{
    const Selection range = selection.normalized();
    const NodePtr block = editorState.getNodeAtPath(range.start.path);
    if (!block || !block->delta())
        return;
    Transaction transaction = editorState.transaction();
    transaction.deleteText(block, range.start.offset, range.end.offset - range.start.offset);
    transaction.insertText(block, range.start.offset, address, hrefAttributes(address));
    transaction.setAfterSelection(
        Selection::collapsed({range.start.path, range.start.offset + int(address.size())}));
    editorState.apply(transaction);
}

// Rebuilds the block's delta with the run that starts exactly at the selection's start swapped for
// plain text. The selection's end plays no part, so the caller must pass the offset at which the
// run begins. An empty `replacement` drops the run altogether.
void _removeLink(EditorState& editorState, const Selection& selection, const QString& replacement)
{
    const Selection range = selection.normalized();
    const NodePtr block = editorState.getNodeAtPath(range.start.path);
    const auto delta = block ? block->delta() : std::nullopt;
    if (!delta)
        return;
    Delta rebuilt;
    bool found = false;
    int start = 0;
    for (const auto& operation : *delta) {
        const auto* run = std::get_if<scrivlet::TextInsert>(&operation);
        if (!run)
            continue;
        // `start` is the offset of the current run in the block's text. With runs of 6, 4 and 3
        // characters the starts are 0, 6 and 10, so a selection at 6 matches the second run, while
        // one at 7 matches none and leaves the document alone.
        if (!found && start == range.start.offset) {
            found = true;
            if (!replacement.isEmpty())
                rebuilt.insert(replacement);
        } else {
            rebuilt.insert(run->text, run->attributes);
        }
        start += int(run->length());
    }
    if (!found)
        return;
    // Starting from a copy keeps the block's other attributes; only the delta is exchanged.
    Attributes attributes = block->attributes();
    attributes.set("delta", rebuilt.toJson());
    Transaction transaction = editorState.transaction();
    transaction.updateNode(block, attributes);
    transaction.setAfterSelection(
        Selection::collapsed({range.start.path, range.start.offset + int(replacement.size())}));
    editorState.apply(transaction);
}

// Inserts a link either at an offset, after removing `deleteLength` characters before it, or in
// place of a selection that may span blocks. Returns true only once a transaction has been
// applied; a blank address or a block that is gone or has no text returns false and changes
// nothing.
bool insertNewLink(EditorState& editorState, const NewLinkPlace& place, const QString& address)
{
    const QString href = address.trimmed();
    if (href.isEmpty())
        return false;
    // A note link ignores the display text, since its chip takes the title from the cache.
    const QString text =
        place.isNoteLink ? QString(kObjectCharacter) : place.displayText.value_or(href);
    if (!place.replaceSelection) {
        if (!place.node || !place.node->delta())
            return false;
        // The block is looked up again by its path, so that the edit goes to the node the document
        // holds now rather than to the one remembered when the place was recorded.
        const NodePtr node = editorState.getNodeAtPath(place.node->path());
        if (!node || !node->delta())
            return false;
        // Clamping keeps the deletion inside the block: offset 5 with length 2 deletes from 3 to
        // 5, while offset 1 with length 3 deletes only the one character from 0 to 1. A negative
        // length counts as 0.
        const int at = std::max(0, place.offset - std::max(0, place.deleteLength));
        Transaction transaction = editorState.transaction();
        if (place.deleteLength > 0)
            transaction.deleteText(node, at, place.offset - at);
        transaction.insertText(node, at, text, hrefAttributes(href));
        transaction.setAfterSelection(Selection::collapsed({node->path(), at + int(text.size())}));
        editorState.apply(transaction);
        return true;
    }
    const Selection range = place.replaceSelection->normalized();
    const NodePtr startBlock = editorState.getNodeAtPath(range.start.path);
    const NodePtr endBlock = editorState.getNodeAtPath(range.end.path);
    if (!startBlock || !endBlock || !startBlock->delta() || !endBlock->delta())
        return false;
    // The start block keeps its head, takes the link and then the end block's tail. "Hello world"
    // selected from 6 to offset 5 of "Good morning" becomes "Hello ", the link and "morning".
    // Within a single block both slices come from that block, and no block is deleted.
    Delta joined = startBlock->delta()->slice(0, range.start.offset);
    joined.insert(text, hrefAttributes(href));
    joined = joined + endBlock->delta()->slice(range.end.offset);
    Attributes attributes = startBlock->attributes();
    attributes.set("delta", joined.toJson());
    Transaction transaction = editorState.transaction();
    transaction.updateNode(startBlock, attributes);
    // Every block after the start block up to and including the end block goes, in document
    // order, deleted last first: with ends inside nested blocks of one top-level block the end
    // block must still go, or its tail would show twice.
    std::vector<NodePtr> doomed;
    // Walks the tree in document order and leaves a list of siblings at the first one past the
    // end. In a flat document with a selection from block 1 to block 3, blocks 0 and 1 are only
    // searched for children, 2 and 3 are collected, and 4 stops the walk.
    const auto collect = [&](const NodePtr& node, const auto& self) -> void {
        for (const NodePtr& child : node->children()) {
            const scrivlet::Path path = child->path();
            if (range.end.path < path)
                return;
            // A deleted block takes its children with it.
            if (range.start.path < path && !path.isAncestorOf(range.start.path))
                doomed.push_back(child);
            else
                self(child, self);
        }
    };
    collect(editorState.document().root(), collect);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        transaction.deleteNode(*it);
    // The start block's head is untouched, so the caret's place follows from the start offset and
    // the length of the inserted text alone.
    transaction.setAfterSelection(
        Selection::collapsed({range.start.path, range.start.offset + int(text.size())}));
    editorState.apply(transaction);
    return true;
}

QString addressToOpen(const QString& href)
{
    const QString trimmed = href.trimmed();
    if (QUrl(trimmed).scheme().isEmpty())
        return QStringLiteral("http://") + trimmed;
    return trimmed;
}

// `href` is taken by value because a coroutine keeps its parameters in its own frame: a reference
// could dangle once the task is suspended and the caller has returned. An address that does not
// parse as a valid URL ends the task quietly.
QCoro::Task<void> _openUrl(QString href)
{
    const QString address = addressToOpen(href);
    if (!QUrl(address).isValid())
        co_return;
    co_await scrivlet::safeLaunchUrl(address);
}

// The widget may be destroyed while the repository is read, so it is watched by a `QPointer` and
// tested before the message is shown. It is needed for that message only: a note that was found
// opens even when the widget has gone. `container` is a plain reference and must outlive the task.
QCoro::Task<void> _openNote(QWidget* context, ProviderContainer& container, QString noteId,
                            scrivlet::TimerSource& timers)
{
    QPointer<QWidget> view(context);
    const auto repository = container.read(noteRepositoryProvider);
    std::optional<NoteEntity> note;
    if (repository)
        note = co_await repository->getNoteById(noteId);
    if (!note) {
        if (view)
            showTransientMessage(view->window(), QStringLiteral("This note has been deleted"),
                                 kDeletedMessageMs, {}, timers);
        co_return;
    }
    Workspace(container).openNote(*note);
}

// Opens the menu of an existing link and finishes when the menu does. `selection` must cover
// exactly the link's run, since the edit functions take the run's start and length from it. The
// handlers capture their values by copy, because they run later than the code that builds them.
QCoro::Task<void> showCustomLinkMenu(QWidget* context, ProviderContainer& container,
                                     EditorState& editorState, Selection selection, QString href,
                                     QPointF globalPosition)
{
    QPointer<QWidget> view(context);
    const bool isNoteLink = href.startsWith(kNoteLinkPrefix);
    const QString noteId = isNoteLink ? href.mid(kNoteLinkPrefix.size()) : QString();
    const NoteTitleMap& cache = container.read(noteTitleCacheProvider);
    const std::optional<QString> title =
        cache.contains(noteId) ? std::optional(cache.value(noteId)) : std::nullopt;
    // The menu lives in the window's overlay host, and the note's editor state can be replaced
    // under it (a pull brings the note changed elsewhere): the menu closes with the state, and
    // no action reaches a state that went.
    const QPointer<EditorState> state(&editorState);
    // The `QPointer` notices only a deleted state; the `isDisposed` test also catches one that is
    // disposed but still exists.
    const auto alive = [view, state] { return view && state && !state->isDisposed(); };

    // What "Remove Link" leaves in the text. A URL link leaves its address; a note link with an id
    // leaves the cached title, or nothing when the cache has none, and then the whole run
    // disappears.
    const QString replacement = !isNoteLink || noteId.isEmpty() ? href : title.value_or(QString());
    const std::vector<MenuTextFieldAction> common = {
        {AppIcons::contentCopy, QStringLiteral("Copy Link"),
         [href] { QGuiApplication::clipboard()->setText(href); }},
        {kLinkOffIcon, QStringLiteral("Remove Link"),
         [alive, state, selection, replacement] {
             if (alive())
                 _removeLink(*state, selection, replacement);
         }},
    };
    ContextMenuOptions<QString> options;
    options.searchable = false;
    options.owner = state;
    if (isNoteLink) {
        MenuButtonRow<QString> row;
        row.label = noteId.isEmpty() ? QStringLiteral("Select Note...")
                                     : title.value_or(QStringLiteral("Unknown Note"));
        // Choosing another note rewrites only the `href` of the run. The handler needs its own
        // copy of `id`, as the list of titles is temporary and gone by the time of a tap.
        for (const auto& [id, name] : cachedTitles(container)) {
            row.children.push_back(MenuAction<QString>{
                .icon = AppIcons::description,
                .label = name,
                .onTap =
                    [alive, state, selection, id = id] {
                        if (alive())
                            _formatLink(*state, selection, kNoteLinkPrefix + id);
                    },
                .selected = id == noteId});
        }
        if (!noteId.isEmpty()) {
            // A pointer is captured because copying the reference into the handler would mean
            // copying the container itself.
            ProviderContainer* owner = &container;
            row.leadingActions.push_back(
                {AppIcons::openInNew, QStringLiteral("Open Note"), [view, owner, noteId] {
                     if (view)
                         runDetached(_openNote(view, *owner, noteId), QStringLiteral("Open note"));
                 }});
        }
        row.trailingActions = common;
        options.entries = {row, MenuDivider{}};
    } else {
        // Submitting an empty or unchanged address edits nothing, so confirming the field
        // untouched adds no transaction to the document.
        MenuTextField field{.text = href,
                            .hint = QStringLiteral("Enter URL..."),
                            .onSubmit =
                                [alive, state, selection, href](const QString& text) {
                                    if (alive() && !text.isEmpty() && text != href)
                                        _updateUrlLink(*state, selection, text);
                                },
                            .leadingActions = {{AppIcons::openInNew, QStringLiteral("Open Link"),
                                                [href] {
                                                    runDetached(_openUrl(href),
                                                                QStringLiteral("Open link"));
                                                }}},
                            .trailingActions = common};
        options.entries = {field, MenuDivider{}};
    }
    // The scope lives in the coroutine's frame, so the counter stays raised across the wait below
    // and falls when the menu ends, also through an exception.
    KeepEditorFocusScope keepFocus;
    co_await showContextMenu<QString>(context, linkMenuAnchor(context, globalPosition),
                                      std::move(options));
}

// Settles the chip's state once: no id means nothing is chosen yet, an id without a cached title
// means the note is missing, and otherwise the title is taken over. A later change in the cache
// shows only when the decorator builds a new chip.
LinkWidget::LinkWidget(QColor accent, QColor muted, QString noteId, const NoteTitleMap& titles)
    : m_accent(accent), m_muted(muted), m_noteId(std::move(noteId))
{
    if (m_noteId.isEmpty()) {
        m_kind = Kind::unset;
        m_title = QStringLiteral("Select Note...");
    } else if (const auto it = titles.constFind(m_noteId); it == titles.constEnd()) {
        m_kind = Kind::missing;
        m_title = QStringLiteral("Missing Note");
    } else {
        m_title = it.value();
    }
}

QColor LinkWidget::chipColor() const
{
    return m_kind == Kind::linked ? m_accent : m_muted;
}

AppIcon LinkWidget::icon() const
{
    return m_kind == Kind::missing ? kBrokenImageIcon : AppIcons::description;
}

// The chip drops the underline and strike-out of the text around it, so that a struck title means
// a missing note and nothing else.
QFont LinkWidget::titleFont(const QFont& base) const
{
    QFont font = base;
    font.setUnderline(false);
    font.setStrikeOut(m_kind == Kind::missing);
    return font;
}

QSizeF LinkWidget::size(const QFont& font, qreal maxWidth) const
{
    const QFont title = titleFont(font);
    // A title 100 wide asks for 134. With a `maxWidth` of 120 the chip is 120 wide and the title
    // is cut short; with 20 it stays at 34, as the icon and spacing do not shrink.
    const qreal width = kChipChrome + QFontMetricsF(title).horizontalAdvance(m_title);
    // A title too long for the line shrinks (with an ellipsis) rather than the chip overflowing.
    return {std::max(kChipChrome, std::min(width, maxWidth)),
            titleLineHeight(title) + 2 * kChipInnerY};
}

// Draws inside the rectangle laid out from `size`. At a width of 134 the box runs from 2 to 132,
// the icon from 8 to 22 and the title from 26 to 126, exactly the 100 that `size` allowed for it.
void LinkWidget::paint(QPainter& painter, const QRectF& rect, const QFont& font, bool hovered) const
{
    const QFont title = titleFont(font);
    const QColor color = chipColor();
    const qreal height = titleLineHeight(title) + 2 * kChipInnerY;
    const QRectF box(rect.left() + kChipOuter, rect.center().y() - height / 2,
                     std::max<qreal>(0, rect.width() - 2 * kChipOuter), height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half-pixel inset keeps the 1 px outline wholly inside the box, because a pen is centred
    // on its path.
    outline.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
    painter.fillPath(outline, withAlpha(color, hovered ? 0.25 : 0.15));
    painter.setPen(QPen(withAlpha(color, hovered ? 0.5 : 0.3), 1));
    painter.drawPath(outline);
    const QRectF iconRect(box.left() + kChipInnerX, box.center().y() - kChipIcon / 2, kChipIcon,
                          kChipIcon);
    icon().paint(painter, iconRect, kChipIcon, color);
    const qreal textLeft = iconRect.right() + kChipGap;
    const QRectF textRect(textLeft, box.top() + kChipInnerY,
                          std::max<qreal>(0, box.right() - kChipInnerX - textLeft),
                          box.height() - 2 * kChipInnerY);
    painter.setFont(title);
    painter.setPen(color);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(title).elidedText(m_title, Qt::ElideRight, textRect.width()));
    painter.restore();
}

LinkTaps::~LinkTaps()
{
    // The pending callback captures `this`, so it must not fire after the object is gone.
    m_timers.cancelTimer(m_pending);
}

// Tells a single tap from a double one. In an editable document the first tap waits 200 ms and
// then opens the menu; a second tap on the same run within that time opens the link instead. With
// Control or Meta held, or in a read-only document, the link opens at once.
void LinkTaps::tap(const QString& run, const scrivlet::SpanTap& tap, bool editable,
                   const std::function<void()>& open, std::function<void(QPointF)> menu)
{
    // Every tap ends the wait before it, whichever run it was for, so a quick tap on a second link
    // shows only that link's menu. The old id is kept, since a tap counts as the second only while
    // a wait was still running.
    const auto pending = std::exchange(m_pending, 0);
    m_timers.cancelTimer(pending);
    const bool second = pending != 0 && m_run == run;
    if (second || !editable || tap.modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier)) {
        m_run.clear();
        open();
        return;
    }
    m_run = run;
    const QPointF at = tap.globalPosition;
    m_pending = m_timers.startTimer(kMenuDelayMs, [this, at, menu = std::move(menu)] {
        // The state is reset before the menu opens, so the next tap counts as a first one again.
        m_pending = 0;
        m_run.clear();
        menu(at);
    });
}

LinkTapHandler::LinkTapHandler(std::shared_ptr<LinkTaps> taps, QString run,
                               std::function<bool()> editable, std::function<void()> open,
                               std::function<void(QPointF)> menu)
    : m_taps(std::move(taps)), m_run(std::move(run)), m_editable(std::move(editable)),
      m_open(std::move(open)), m_menu(std::move(menu))
{}

// Editability is asked at the moment of the tap, so a span built while the document was editable
// still behaves correctly after it is locked.
void LinkTapHandler::onTapUp(const scrivlet::SpanTap& tap)
{
    m_taps->tap(m_run, tap, m_editable(), m_open, m_menu);
}

// Returns the function that decorates each text run. Its settings and tap state are shared by
// every call and every handler it creates, so they live for as long as any span still holds a
// handler.
scrivlet::TextSpanDecoratorForAttribute linkDecoratorForAttribute(LinkDecorationHost host)
{
    // Must come before the next line, which moves `host` away. Sharing one `LinkTaps` lets a
    // double tap be recognised even when the run gets a new handler between the two taps.
    auto taps = host.timers ? std::make_shared<LinkTaps>(*host.timers) : nullptr;
    auto shared = std::make_shared<const LinkDecorationHost>(std::move(host));
    return [shared, taps](const Node& node, int offset, const scrivlet::TextInsert& run,
                          const scrivlet::TextSpan&, const scrivlet::TextSpan& styled) {
        // The span with the block's own style: a link in a heading keeps the heading's size.
        const scrivlet::Json* hrefValue = run.attributes ? run.attributes->find("href") : nullptr;
        // Runs without a textual `href` pass through unchanged. So does everything when the host
        // lacks timers or a container, which is why the code below may dereference both, and
        // `taps`, without a test.
        if (!hrefValue || !hrefValue->is_string() || !shared->timers || !shared->container)
            return styled;
        const QString href = QString::fromStdString(hrefValue->get<std::string>());
        const LinkDecorationHost& h = *shared;
        const auto editable = [shared] {
            const EditorState* state = shared->editorState();
            return state && state->editable();
        };
        const scrivlet::Path path = node.path();
        const int length = int(run.length());
        // Identifies the run by block path, offset and address, joined with spaces: path 2, 0 and
        // offset 5 give "2 0 5" and then the address. A string survives the rebuilding of spans,
        // where a pointer to the node might not.
        QStringList runKey;
        for (const int index : path)
            runKey << QString::number(index);
        runKey << QString::number(offset) << href;
        const QString runName = runKey.join(QLatin1Char(' '));
        // The menu action: the whole run selected, its menu open at the tap after the frame.
        const auto menu = [shared, path, offset, length, href](QPointF windowPoint) {
            // The state is fetched from the host at each tap, since the editor's state may have
            // been replaced after the span was built.
            EditorState* state = shared->editorState();
            QWidget* context = shared->context;
            if (!state || !context)
                return;
            const Selection selection = Selection::single(path, offset, offset + length);
            state->updateSelectionWithReason(selection, scrivlet::SelectionUpdateReason::uiEvent);
            const QPointF global = context->window()->mapToGlobal(windowPoint);
            // By the next frame the host may have moved on to another state. The captured pointer
            // is therefore compared with the current one before it is used, and the menu is
            // dropped if they differ.
            state->scheduleAfterNextFrame([shared, state, selection, href, global] {
                if (shared->context && shared->editorState() == state)
                    runDetached(showCustomLinkMenu(shared->context, *shared->container, *state,
                                                   selection, href, global),
                                QStringLiteral("Link menu"));
            });
        };
        scrivlet::TextSpan span = styled;
        // A note link gets a painter as well as a handler, with its title read from the cache now;
        // any other link keeps the styled text and gains only the handler.
        if (href.startsWith(kNoteLinkPrefix)) {
            const QString noteId = href.mid(kNoteLinkPrefix.size());
            span.inlinePainter = std::make_shared<LinkWidget>(
                h.accent, h.muted, noteId, h.container->read(noteTitleCacheProvider));
            span.pointerHandler = std::make_shared<LinkTapHandler>(
                taps, runName, editable,
                [shared, noteId] {
                    if (shared->context)
                        runDetached(
                            _openNote(shared->context, *shared->container, noteId, *shared->timers),
                            QStringLiteral("Open note"));
                },
                menu);
        } else {
            span.pointerHandler = std::make_shared<LinkTapHandler>(
                taps, runName, editable,
                [href] { runDetached(_openUrl(href), QStringLiteral("Open link")); }, menu);
        }
        return span;
    };
}

// Asks for the target of a new link, a cached note or a typed address, and inserts it at the place
// described by `request`. A note comes back as the menu's result and is inserted after the menu
// has closed; an address is inserted from the field's submit handler while the menu is still open.
QCoro::Task<void> showNewLinkMenu(NewLinkMenuRequest request, ProviderContainer& container)
{
    QPointer<QWidget> view(request.context);
    if (!view || !request.editorState)
        co_return;
    // Shared by the coroutine and the menu's handlers, which may outlive it. `done` allows one
    // insertion at most and is set only on success, so a failed attempt can be repeated; `open`
    // turns away a submit that arrives after the menu has ended.
    struct Pending {
        std::optional<QString> address;
        bool done = false;
        bool open = true;
    };
    auto pending = std::make_shared<Pending>();
    // As for an existing link's menu: the menu closes with the state it inserts into.
    const QPointer<EditorState> state(request.editorState);
    NewLinkPlace place{.node = request.node,
                       .offset = request.offset,
                       .deleteLength = request.deleteLength,
                       .isNoteLink = request.isNoteLink,
                       .replaceSelection = request.replaceSelection};
    // An empty text is left out, so that `insertNewLink` falls back to showing the address instead
    // of inserting a link with no characters.
    if (request.initialDisplayText && !request.initialDisplayText->isEmpty())
        place.displayText = request.initialDisplayText;
    const auto insert = [view, state, place, pending] {
        if (pending->done || !pending->open || !view || !state || state->isDisposed() ||
            !pending->address)
            return;
        if (insertNewLink(*state, place, *pending->address))
            pending->done = true;
    };
    ContextMenuOptions<QString> options;
    options.owner = state;
    if (request.isNoteLink) {
        options.searchable = true;
        options.maxHeight = 248;
        options.maxWidth = 500;
        options.entries.push_back(MenuHeader{QStringLiteral("Select Note...")});
        for (const auto& [id, name] : cachedTitles(container))
            options.entries.push_back(
                MenuAction<QString>{.value = id, .icon = AppIcons::description, .label = name});
    } else {
        options.searchable = false;
        options.entries = {MenuTextField{.hint = QStringLiteral("Enter URL..."),
                                         .icon = AppIcons::link,
                                         .onSubmit =
                                             [pending, insert](const QString& text) {
                                                 pending->address =
                                                     text.trimmed().isEmpty()
                                                         ? std::nullopt
                                                         : std::optional(text.trimmed());
                                                 insert();
                                             },
                                         .onChanged =
                                             [pending](const QString& text) {
                                                 pending->address =
                                                     text.trimmed().isEmpty()
                                                         ? std::nullopt
                                                         : std::optional(text.trimmed());
                                             }},
                           MenuDivider{}};
    }
    std::optional<QString> chosen;
    {
        // The inner block ends the scope as soon as the menu is closed, so the focus counter is
        // already lowered when the chosen note is inserted.
        KeepEditorFocusScope keepFocus;
        chosen = co_await showContextMenu<QString>(view, linkMenuAnchor(view, request.anchor),
                                                   std::move(options));
    }
    if (chosen) {
        pending->address = kNoteLinkPrefix + *chosen;
        // Must run before `open` is cleared below, as `insert` refuses to act once it is false.
        insert();
    }
    // A field left without submitting inserts nothing, even when the menu hands its text on.
    pending->open = false;
}

} // namespace varnel
