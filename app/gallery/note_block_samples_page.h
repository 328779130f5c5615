#pragma once

#include "scrivlet/core/node.h"

#include <QWidget>
#include <memory>

namespace scrivlet {
class EditorState;
class ScrivletEditor;
} // namespace scrivlet

namespace varnel {

/// An editor over samples of the application's own blocks (pictures, code), with the blocks
/// registered as the note editor panel will register them: for a person to look at, and for
/// screenshots.
class NoteBlockSamplesPage : public QWidget
{
    Q_OBJECT
public:
    /// Sample documents, one per block kind.
    static scrivlet::NodeList imageSamples();
    /// The index of the image sample shown selected.
    static constexpr int selectedImageSample = 7;
    static scrivlet::NodeList codeSamples();

    NoteBlockSamplesPage(scrivlet::NodeList blocks, QWidget* parent = nullptr);
    ~NoteBlockSamplesPage() override;

    scrivlet::EditorState& editorState() const { return *m_state; }
    scrivlet::ScrivletEditor* editor() const { return m_editor; }
    /// Selects the top-level block at `index` whole.
    void selectBlock(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<scrivlet::EditorState> m_state;
    scrivlet::ScrivletEditor* m_editor = nullptr;
};

} // namespace varnel
