#pragma once

#include "core/node.h"
#include "service/block_component_renderer.h"

#include <QWidget>
#include <memory>

namespace scrivlet {
class EditorState;
class ScrivletEditor;
} // namespace scrivlet

namespace varnel {

/// A note's editor with the application's own blocks registered as the note editor panel will
/// register them, over a sample document, for a person to look at (and for screenshots).
class NoteEditorPage : public QWidget
{
    Q_OBJECT
public:
    /// The standard builders with the application's blocks in place of the library's.
    static scrivlet::BlockComponentBuilderMap builders();
    /// Sample documents, one per block kind.
    static scrivlet::NodeList imageSamples();
    static scrivlet::NodeList codeSamples();

    NoteEditorPage(scrivlet::NodeList blocks, QWidget* parent = nullptr);
    ~NoteEditorPage() override;

    scrivlet::EditorState& editorState() const { return *m_state; }
    scrivlet::ScrivletEditor* editor() const { return m_editor; }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<scrivlet::EditorState> m_state;
    scrivlet::ScrivletEditor* m_editor = nullptr;
};

} // namespace varnel
