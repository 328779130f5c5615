/*
 * Answers each panel request with its neutral result, so an editor without a panel can use the
 * same shortcut lists: commands are ignored, the space is not taken, popups do nothing and pickers
 * return none, as if cancelled. No state is kept and the arguments go unused.
 */
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"

namespace varnel {

scrivlet::KeyEventResult DetachedNoteEditorPanelHooks::runPanelCommand(NoteEditorPanelCommand,
                                                                       scrivlet::EditorState&)
{
    return scrivlet::KeyEventResult::ignored;
}

bool DetachedNoteEditorPanelHooks::handleSpaceTrigger(scrivlet::EditorState&)
{
    return false;
}

// The co_return is what makes the body a coroutine; without it the function would end without
// returning a task to await.
QCoro::Task<void> DetachedNoteEditorPanelHooks::_handleNoteLinkPaste(QString)
{
    co_return;
}

QCoro::Task<void> DetachedNoteEditorPanelHooks::_handleImagePaste(QByteArray)
{
    co_return;
}

void DetachedNoteEditorPanelHooks::_showPasteFormatChip(QString, std::optional<QString>, QString) {}

void DetachedNoteEditorPanelHooks::_showSlashMenu() {}

void DetachedNoteEditorPanelHooks::_showEmojiPicker(QPointF) {}

QCoro::Task<std::optional<QString>>
DetachedNoteEditorPanelHooks::pickAndStoreLocalImage(ImageRepository&)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DetachedNoteEditorPanelHooks::pickLocalImageFile()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
DetachedNoteEditorPanelHooks::showOnlineImageDialog(QWidget*, ImageRepository*)
{
    co_return std::nullopt;
}

QCoro::Task<void> DetachedNoteEditorPanelHooks::showNewLinkMenu(NewLinkMenuRequest)
{
    co_return;
}

} // namespace varnel
