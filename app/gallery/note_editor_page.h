#pragma once

#include "core/node.h"
#include "service/block_component_renderer.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace scrivlet {
class EditorState;
class ScrivletEditor;
} // namespace scrivlet

namespace varnel {

/// What each family of the application's blocks adds to the gallery's note editor: sample
/// blocks, its builders over the library's, and actions that act on the editor from outside
/// the document (as the note editor's menus will).
struct NoteEditorPageParts {
    scrivlet::NodeList blocks;
    scrivlet::BlockComponentBuilderMap builders;
    std::vector<std::pair<QString, std::function<void(scrivlet::EditorState&)>>> actions;
};

/// The note editor as the application will assemble it, over a sample document, until the note
/// editor panel exists: a row of action buttons above a mounted editor.
class NoteEditorPage : public QWidget
{
    Q_OBJECT
public:
    explicit NoteEditorPage(QWidget* parent = nullptr);
    ~NoteEditorPage() override;

    [[nodiscard]] scrivlet::EditorState& editorState() const { return *m_state; }
    [[nodiscard]] scrivlet::ScrivletEditor* editor() const { return m_editor; }

private:
    std::unique_ptr<scrivlet::EditorState> m_state;
    scrivlet::ScrivletEditor* m_editor = nullptr;
};

// The contributions, one function per block family.
void addTableParts(NoteEditorPageParts& parts);

} // namespace varnel
