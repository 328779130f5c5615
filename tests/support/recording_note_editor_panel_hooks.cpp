/*
 * Stands in for the note editor panel: a hook appends an entry to `calls` and, where it returns
 * something, gives the answer a test has set, without opening a menu, dialog or picker. What does
 * not fit a short entry, such as pasted text or a link menu request, is kept in its own field. The
 * coroutine hooks do not suspend, and a QCoro task starts at once, so their entries are written by
 * the time the call returns.
 */
#include "recording_note_editor_panel_hooks.h"

namespace varnel::test {

QString RecordingNoteEditorPanelHooks::nameOf(NoteEditorPanelCommand command)
{
    // There is no default case, so a compiler that checks enum switches can point out a command
    // without a name; the return below catches values outside the list.
    switch (command) {
    case NoteEditorPanelCommand::find:
        return QStringLiteral("find");
    case NoteEditorPanelCommand::skipLinkRight:
        return QStringLiteral("skipLinkRight");
    case NoteEditorPanelCommand::skipLinkLeft:
        return QStringLiteral("skipLinkLeft");
    case NoteEditorPanelCommand::tableCellArrowDown:
        return QStringLiteral("tableCellArrowDown");
    case NoteEditorPanelCommand::tableCellArrowUp:
        return QStringLiteral("tableCellArrowUp");
    case NoteEditorPanelCommand::insertTable:
        return QStringLiteral("insertTable");
    case NoteEditorPanelCommand::insertNoteLink:
        return QStringLiteral("insertNoteLink");
    case NoteEditorPanelCommand::textColorPicker:
        return QStringLiteral("textColorPicker");
    case NoteEditorPanelCommand::highlightColorPicker:
        return QStringLiteral("highlightColorPicker");
    case NoteEditorPanelCommand::insertUrlLink:
        return QStringLiteral("insertUrlLink");
    }
    return QStringLiteral("unknown");
}

scrivlet::KeyEventResult
RecordingNoteEditorPanelHooks::runPanelCommand(NoteEditorPanelCommand command,
                                               scrivlet::EditorState&)
{
    // The editor state is left untouched; the find command is logged as command:find.
    calls << QStringLiteral("command:") + nameOf(command);
    return commandAnswer;
}

bool RecordingNoteEditorPanelHooks::handleSpaceTrigger(scrivlet::EditorState&)
{
    calls << QStringLiteral("spaceTrigger");
    return spaceTriggerAnswer;
}

QCoro::Task<void> RecordingNoteEditorPanelHooks::_handleNoteLinkPaste(QString noteId)
{
    calls << QStringLiteral("noteLinkPaste:") + noteId;
    co_return;
}

QCoro::Task<void> RecordingNoteEditorPanelHooks::_handleImagePaste(QByteArray imageBytes)
{
    // Only the size is logged: three bytes give imagePaste:3.
    calls << QStringLiteral("imagePaste:%1").arg(imageBytes.size());
    co_return;
}

void RecordingNoteEditorPanelHooks::_showPasteFormatChip(QString format,
                                                         std::optional<QString> html,
                                                         QString plainText)
{
    // A later report overwrites both fields, so they belong to the last pasteFormatChip entry.
    calls << QStringLiteral("pasteFormatChip:") + format;
    pastedHtml = std::move(html);
    pastedText = std::move(plainText);
}

void RecordingNoteEditorPanelHooks::_showSlashMenu()
{
    calls << QStringLiteral("slashMenu");
}

void RecordingNoteEditorPanelHooks::_showEmojiPicker(QPointF)
{
    calls << QStringLiteral("emojiPicker");
}

QCoro::Task<std::optional<QString>>
RecordingNoteEditorPanelHooks::pickAndStoreLocalImage(ImageRepository&)
{
    calls << QStringLiteral("pickAndStoreLocalImage");
    // The same field answers all three image hooks, and is nullopt until a test sets it.
    co_return pickedImage;
}

QCoro::Task<std::optional<QString>> RecordingNoteEditorPanelHooks::pickLocalImageFile()
{
    calls << QStringLiteral("pickLocalImageFile");
    co_return pickedImage;
}

QCoro::Task<std::optional<QString>>
RecordingNoteEditorPanelHooks::showOnlineImageDialog(QWidget*, ImageRepository*)
{
    calls << QStringLiteral("onlineImageDialog");
    co_return pickedImage;
}

QCoro::Task<void> RecordingNoteEditorPanelHooks::showNewLinkMenu(NewLinkMenuRequest request)
{
    calls << QStringLiteral("newLinkMenu");
    // Kept whole and in call order, so a test can look into the request after the call.
    linkMenuRequests.push_back(std::move(request));
    co_return;
}

} // namespace varnel::test
