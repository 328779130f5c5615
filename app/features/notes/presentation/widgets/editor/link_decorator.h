#pragma once

#include "core/node.h"
#include "core/providers/provider_container.h"
#include "core/selection.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"

#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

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
/// Opens the note in the workspace, or tells that it has been deleted.
QCoro::Task<void> _openNote(QWidget* context, ProviderContainer& container, QString noteId);

/// The menu of an existing link at `globalPosition`: the note chooser or the address field,
/// copy and remove. Completes when it has closed.
QCoro::Task<void> showCustomLinkMenu(QWidget* context, ProviderContainer& container,
                                     scrivlet::EditorState& editorState,
                                     scrivlet::Selection selection, QString href,
                                     QPointF globalPosition);
/// The menu that creates a link: a searchable note list or an address field. Inserts at most
/// once; closing it without a choice changes nothing. Completes when it has closed.
QCoro::Task<void> showNewLinkMenu(NewLinkMenuRequest request, ProviderContainer& container);

} // namespace varnel
