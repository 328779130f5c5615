/*
 * Builds a page around one editor for trying the note's editing rules. A fixed JSON note is parsed
 * into an editor state, and the editor is made over that state with the note's block builders and
 * shortcut lists. A row of table conversion buttons and a toolbar sit above the editor and act on
 * the same state. The shortcut lists and the toolbar also take the page's hooks, so the state and
 * the hooks have to exist before the editor is made and must outlive it.
 */
#include "gallery/note_editor_page.h"

#include "gallery/note_block_builders.h"

#include "editor/block_component/standard_block_components.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_shortcut_lists.h"
#include "features/notes/presentation/widgets/editor/table/varnel_table_block_component.h"
#include "features/notes/presentation/widgets/editor/toolbar/editor_toolbar.h"
#include "gallery/note_editor_tables.h"
#include "scrivlet/core/document.h"

#include <QVBoxLayout>

namespace varnel {

namespace {

// The table's four cells match colsLen 2 times rowsLen 2, each with its own rowPosition and
// colPosition. A blank cell still holds a paragraph, with an empty delta. Adding or removing a row
// or column here means changing the counts and the cells together.
const char* const sampleNote = R"({"document":{"type":"page","children":[
{"type":"heading","data":{"level":1,"delta":[{"insert":"Note editor"}]}},
{"type":"paragraph","data":{"delta":[{"insert":"Enter, Shift+Enter, Ctrl+Enter, Backspace and Delete follow the note's rules; Ctrl+1 to Ctrl+6, Ctrl+Q, Ctrl+H, Ctrl+0, Ctrl+D, Ctrl+O and Ctrl+P change blocks and formats."}]}},
{"type":"paragraph","data":{"delta":[{"insert":"Type ``` or > or _ and a space at the start of a line, == and a space for a table, ~text~ to underline."}]}},
{"type":"bulleted_list","data":{"delta":[{"insert":"A bulleted item"}]},"children":[
{"type":"paragraph","data":{"delta":[{"insert":"with a nested paragraph"}]}}]},
{"type":"todo_list","data":{"checked":true,"delta":[{"insert":"A checked to-do item"}]}},
{"type":"quote","data":{"delta":[{"insert":"A quote"}]}},
{"type":"table","data":{"colsLen":2,"rowsLen":2,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0,"borderWidth":2.0},"children":[
{"type":"table/cell","data":{"rowPosition":0,"colPosition":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Cell"}]}}]},
{"type":"table/cell","data":{"rowPosition":0,"colPosition":1},"children":[{"type":"paragraph","data":{"delta":[]}}]},
{"type":"table/cell","data":{"rowPosition":1,"colPosition":0},"children":[{"type":"paragraph","data":{"delta":[]}}]},
{"type":"table/cell","data":{"rowPosition":1,"colPosition":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Last cell"}]}}]}]},
{"type":"paragraph","data":{"delta":[{"insert":"After the table"}]}}]}})";

// Starts from the library's standard map and lets the register calls change it in place, so a
// block kind they leave alone keeps its standard builder.
scrivlet::BlockComponentBuilderMap noteBlockBuilders()
{
    scrivlet::BlockComponentBuilderMap builders = scrivlet::standardBlockComponentBuilderMap();
    // The application's own blocks, one registration per line, take the library's places here.
    registerImageBlock(builders);
    registerCodeBlock(builders);
    registerVarnelTableBuilders(builders);
    return builders;
}

// Stands in for the note editor panel's toolbar slot until the panel shows the page's editor.
void addToolbarAbove(QVBoxLayout* layout, scrivlet::EditorState& state, NoteEditorPanelHooks& hooks,
                     QWidget* page)
{
    auto* toolbar = new EditorToolbar(
        state, [&hooks](QPointF at) { hooks._showEmojiPicker(at); }, nullptr, hooks, page);
    layout->addWidget(toolbar);
}

} // namespace

NoteEditorGalleryPage::NoteEditorGalleryPage(Brightness brightness, QWidget* parent)
    : QWidget(parent),
      m_state(std::make_unique<scrivlet::EditorState>(scrivlet::Document::fromJsonText(sampleNote)))
{
    scrivlet::ScrivletEditor::Options options;
    options.editorStyle = scrivlet::EditorStyle::desktop(brightness == Brightness::dark);
    options.blockComponentBuilders = noteBlockBuilders();
    // Both lists take m_hooks, which is constructed before this body runs although the initializer
    // list does not name it.
    options.commandShortcutEvents = noteEditorCommandShortcutEvents(m_hooks);
    options.characterShortcutEvents = _customCharacterShortcutEvents(m_hooks);
    // The options are moved from here and must not be read afterwards. The editor is made before
    // the layout but added to it last, which puts it below the buttons and the toolbar.
    m_editor = new scrivlet::ScrivletEditor(*m_state, std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(tableConversionButtons(*m_state, this));
    addToolbarAbove(layout, *m_state, m_hooks, this);
    layout->addWidget(m_editor);
}

// Members are destroyed after this body, and child widgets later still, in the QWidget base. Left
// to its parent, the editor would outlast m_hooks and m_state. Deleting a child also takes it off
// its parent's list, so it is not deleted twice.
NoteEditorGalleryPage::~NoteEditorGalleryPage()
{
    // The editor holds the state and the hooks' lists: it goes before them.
    delete m_editor;
}

} // namespace varnel
