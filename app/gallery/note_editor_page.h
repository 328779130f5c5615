#pragma once

#include "core/theme/app_theme.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"

#include <QWidget>

#include <memory>

namespace scrivlet {
class EditorState;
class ScrivletEditor;
} // namespace scrivlet

namespace varnel {

/// A sample note in an editor with the note's block builders and shortcut lists ahead of the
/// standard ones, as the note editor panel will assemble it: for trying the editing rules by hand.
class NoteEditorGalleryPage : public QWidget
{
    Q_OBJECT
public:
    explicit NoteEditorGalleryPage(Brightness brightness, QWidget* parent = nullptr);
    ~NoteEditorGalleryPage() override;

    [[nodiscard]] scrivlet::ScrivletEditor* editor() const { return m_editor; }
    [[nodiscard]] scrivlet::EditorState& editorState() const { return *m_state; }

private:
    std::unique_ptr<scrivlet::EditorState> m_state;
    DetachedNoteEditorPanelHooks m_hooks;
    scrivlet::ScrivletEditor* m_editor = nullptr;
};

} // namespace varnel
