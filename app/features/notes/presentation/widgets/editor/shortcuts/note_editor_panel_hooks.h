#pragma once

#include "core/node.h"
#include "core/selection.h"
#include "extensions/keyboard/key_event.h"

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace scrivlet {
class EditorState;
}

namespace varnel {

class ImageRepository;

// The key commands of the note's command list that the note editor panel answers itself.
enum class NoteEditorPanelCommand {
    find,
    skipLinkRight,
    skipLinkLeft,
    tableCellArrowDown,
    tableCellArrowUp,
    insertTable,
    insertNoteLink,
    textColorPicker,
    highlightColorPicker,
    insertUrlLink,
};

// What the link menu is asked to insert, and where.
struct NewLinkMenuRequest {
    // The view the menu opens over.
    QWidget* context = nullptr;
    scrivlet::EditorState* editorState = nullptr;
    scrivlet::NodePtr node;
    int offset = 0;
    bool isNoteLink = false;
    // Global position of the menu's anchor.
    QPointF anchor;
    // Characters before `offset` that the link replaces.
    int deleteLength = 0;
    std::optional<QString> initialDisplayText;
    // Replaced by the link, across top-level blocks, instead of the characters before `offset`.
    std::optional<scrivlet::Selection> replaceSelection;
};

// Everything the editing rules, the toolbar and the paste ask of the note editor panel that
// hosts the editor. The panel implements it; tests use a recording fake.
class NoteEditorPanelHooks
{
public:
    virtual ~NoteEditorPanelHooks() = default;

    // Command and character handlers of the shortcut lists.
    virtual scrivlet::KeyEventResult runPanelCommand(NoteEditorPanelCommand command,
                                                     scrivlet::EditorState& editorState) = 0;
    // The space typed after "@", "<" or "::" (link pickers, emoji); true when it took the space.
    virtual bool handleSpaceTrigger(scrivlet::EditorState& editorState) = 0;

    // Paste: a note link given its 36-character id, an image given its file bytes, and the
    // format a paste was read as ("HTML" with the cleaned HTML, or "Markdown").
    virtual QCoro::Task<void> _handleNoteLinkPaste(QString noteId) = 0;
    virtual QCoro::Task<void> _handleImagePaste(QByteArray imageBytes) = 0;
    virtual void _showPasteFormatChip(QString format, std::optional<QString> html,
                                      QString plainText) = 0;
    // Opens the note's slash menu under the caret.
    virtual void _showSlashMenu() = 0;
    // Opens the emoji popup below `globalPosition`.
    virtual void _showEmojiPicker(QPointF globalPosition) = 0;

    // Image and link pickers. An address, "varnel://image/" and an id, or a path; none when
    // cancelled. A failing picker, read or store throws.
    virtual QCoro::Task<std::optional<QString>>
    pickAndStoreLocalImage(ImageRepository& imageRepository) = 0;
    virtual QCoro::Task<std::optional<QString>> pickLocalImageFile() = 0;
    virtual QCoro::Task<std::optional<QString>>
    showOnlineImageDialog(QWidget* context, ImageRepository* imageRepository) = 0;
    // Completes when the menu has closed.
    virtual QCoro::Task<void> showNewLinkMenu(NewLinkMenuRequest request) = 0;
};

// The hooks of an editor shown outside a note panel (the gallery, benchmarks): every panel
// command declines, the space trigger takes nothing and the pickers give nothing.
class DetachedNoteEditorPanelHooks : public NoteEditorPanelHooks
{
public:
    scrivlet::KeyEventResult runPanelCommand(NoteEditorPanelCommand command,
                                             scrivlet::EditorState& editorState) override;
    bool handleSpaceTrigger(scrivlet::EditorState& editorState) override;
    QCoro::Task<void> _handleNoteLinkPaste(QString noteId) override;
    QCoro::Task<void> _handleImagePaste(QByteArray imageBytes) override;
    void _showPasteFormatChip(QString format, std::optional<QString> html,
                              QString plainText) override;
    void _showSlashMenu() override;
    void _showEmojiPicker(QPointF globalPosition) override;
    QCoro::Task<std::optional<QString>>
    pickAndStoreLocalImage(ImageRepository& imageRepository) override;
    QCoro::Task<std::optional<QString>> pickLocalImageFile() override;
    QCoro::Task<std::optional<QString>>
    showOnlineImageDialog(QWidget* context, ImageRepository* imageRepository) override;
    QCoro::Task<void> showNewLinkMenu(NewLinkMenuRequest request) override;
};

} // namespace varnel
