#pragma once

#include "core/providers/provider_container.h"
#include "core/theme/app_icon.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"
#include "infra/pure/timer_source.h"
#include "render/editor_style.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/selection.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace scrivlet {
class EditorState;
}

namespace varnel {

// Links of a note: a note link is one U+FFFC whose "href" is "varnel://note/" and a note id, a
// web link any other run with an "href" (its address kept as typed). These are the edits and
// menus behind them.

inline const QString kNoteLinkPrefix = QStringLiteral("varnel://note/");

/// The selection's range in its start block gets `href`; the selection stays.
void _formatLink(scrivlet::EditorState& editorState, const scrivlet::Selection& selection,
                 const QString& href);
/// The link's text becomes `address`, linked to it, with the caret after it.
void _updateUrlLink(scrivlet::EditorState& editorState, const scrivlet::Selection& selection,
                    const QString& address);
/// The run that starts at the selection's start becomes plain `replacement` (dropped when
/// empty), with the caret after it; nothing when no run starts there.
void _removeLink(scrivlet::EditorState& editorState, const scrivlet::Selection& selection,
                 const QString& replacement);

/// Where a new link goes and what it replaces.
struct NewLinkPlace {
    scrivlet::NodePtr node;
    int offset = 0;
    int deleteLength = 0;
    bool isNoteLink = false;
    std::optional<QString> displayText;
    std::optional<scrivlet::Selection> replaceSelection;
};
/// Inserts the link to `address` (blank: nothing) at `place`; true when it did.
bool insertNewLink(scrivlet::EditorState& editorState, const NewLinkPlace& place,
                   const QString& address);

/// The address a web link opens: "http://" in front of one without a scheme, trimmed.
[[nodiscard]] QString addressToOpen(const QString& href);
/// Opens a web link's address through the editor's one launch function (http, https and
/// mailto only; "varnel://" to the application's router; every other scheme refused).
QCoro::Task<void> _openUrl(QString href);
/// Opens the note in the workspace, or tells that it has been deleted (for 2 s on `timers`).
QCoro::Task<void> _openNote(QWidget* context, ProviderContainer& container, QString noteId,
                            scrivlet::TimerSource& timers = scrivlet::TimerSource::system());

/// The menu of an existing link at `globalPosition`: the note chooser or the address field,
/// copy and remove. Completes when it has closed.
QCoro::Task<void> showCustomLinkMenu(QWidget* context, ProviderContainer& container,
                                     scrivlet::EditorState& editorState,
                                     scrivlet::Selection selection, QString href,
                                     QPointF globalPosition);
/// The note-link chip, drawn in the room its run takes in the text: the linked note's title in a
/// rounded box, "Select Note..." without an id, "Missing Note" (struck through) for a note the
/// title cache does not know. Made afresh on every rebuild of the text, and so whenever the
/// title cache changes.
class LinkWidget : public scrivlet::InlineSpanPainter
{
public:
    enum class Kind { unset, missing, linked };

    LinkWidget(QColor accent, QColor muted, QString noteId, const NoteTitleMap& titles);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const QString& noteId() const { return m_noteId; }
    [[nodiscard]] QColor chipColor() const;
    [[nodiscard]] AppIcon icon() const;

    [[nodiscard]] QSizeF size(const QFont& font, qreal maxWidth) const override;
    void paint(QPainter& painter, const QRectF& rect, const QFont& font,
               bool hovered) const override;

private:
    [[nodiscard]] QFont titleFont(const QFont& base) const;

    QColor m_accent;
    QColor m_muted;
    QString m_noteId;
    Kind m_kind = Kind::linked;
    QString m_title;
};

/// The taps on a pane's link runs. The runs' handlers are made again whenever a block's text
/// is rebuilt (a tap moves the caret, which rebuilds it), so the pending menu and the count of
/// taps on one run live here, once per decorator: a single tap in an editable note runs `menu`
/// 200 ms later; a second tap on the same run within that time, a tap with Ctrl or Meta held,
/// or any tap in a read-only note runs `open` at once.
class LinkTaps
{
public:
    explicit LinkTaps(scrivlet::TimerSource& timers) : m_timers(timers) {}
    ~LinkTaps();
    LinkTaps(const LinkTaps&) = delete;
    LinkTaps& operator=(const LinkTaps&) = delete;

    /// `run` names the tapped run (its block, offset and address).
    void tap(const QString& run, const scrivlet::SpanTap& tap, bool editable,
             const std::function<void()>& open, std::function<void(QPointF)> menu);

private:
    scrivlet::TimerSource& m_timers;
    scrivlet::TimerSource::TimerId m_pending = 0;
    QString m_run;
};

/// One link run's answer to taps, through its pane's `LinkTaps`.
class LinkTapHandler : public scrivlet::SpanPointerHandler
{
public:
    LinkTapHandler(std::shared_ptr<LinkTaps> taps, QString run, std::function<bool()> editable,
                   std::function<void()> open, std::function<void(QPointF)> menu);

    void onTapUp(const scrivlet::SpanTap& tap) override;

private:
    std::shared_ptr<LinkTaps> m_taps;
    QString m_run;
    std::function<bool()> m_editable;
    std::function<void()> m_open;
    std::function<void(QPointF)> m_menu;
};

/// What the decoration needs of the pane that shows the links.
struct LinkDecorationHost {
    /// The pane: menus open over it, messages show in its window.
    QPointer<QWidget> context;
    ProviderContainer* container = nullptr;
    scrivlet::TimerSource* timers = nullptr;
    /// The editor state the links live in now (null while none is loaded).
    std::function<scrivlet::EditorState*()> editorState;
    /// The chip colour of a linked note, and of a missing or unset one.
    QColor accent;
    QColor muted;
};

/// The editor style's text-span decorator: note links become chips, web links keep the
/// renderer's link look; both answer taps as `LinkTapHandler` says.
[[nodiscard]] scrivlet::TextSpanDecoratorForAttribute
linkDecoratorForAttribute(LinkDecorationHost host);

/// The menu that creates a link: a searchable note list or an address field. Inserts at most
/// once; closing it without a choice changes nothing. Completes when it has closed.
QCoro::Task<void> showNewLinkMenu(NewLinkMenuRequest request, ProviderContainer& container);

} // namespace varnel
