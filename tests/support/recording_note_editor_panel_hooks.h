#pragma once

#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"

#include <QStringList>

#include <vector>

namespace varnel::test {

/// The note editor panel's side of the editor as a recorder: every call is written to `calls`
/// ("command:find", "spaceTrigger", "slashMenu", "noteLinkPaste:<id>", ...) and answers what the
/// test set.
class RecordingNoteEditorPanelHooks : public NoteEditorPanelHooks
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

    [[nodiscard]] static QString nameOf(NoteEditorPanelCommand command);

    QStringList calls;
    std::vector<NewLinkMenuRequest> linkMenuRequests;
    scrivlet::KeyEventResult commandAnswer = scrivlet::KeyEventResult::handled;
    bool spaceTriggerAnswer = false;
    /// What the last paste-format report carried.
    std::optional<QString> pastedHtml;
    QString pastedText;
    /// What the image pickers and the online image dialog give.
    std::optional<QString> pickedImage;
};

} // namespace varnel::test
