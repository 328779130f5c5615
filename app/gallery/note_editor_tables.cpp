/*
 * Makes a row of two buttons that convert a table of the note in one direction or the other. Each
 * click looks the table up afresh, so the row holds no table between clicks and a click does
 * nothing when none is found.
 */
#include "gallery/note_editor_tables.h"

#include "features/notes/presentation/widgets/editor/table/data_grid_operations.h"

#include "core/widgets/app_button.h"
#include "editor_state/editor_state.h"

#include <QHBoxLayout>
#include <QPointer>

namespace varnel {

namespace {

using scrivlet::NodePtr;

// The table around the selection, else the document's first table.
NodePtr targetTable(scrivlet::EditorState& state)
{
    if (const auto& selection = state.selection()) {
        // Climbs from the block at the selection's start, so a caret in a cell's paragraph passes
        // the cell and reaches the table. A null node skips the loop and leaves the search below
        // to decide.
        for (scrivlet::Node* n = state.getNodeAtPath(selection->start.path).get(); n;
             n = n->parent()) {
            if (n->type() == u"table")
                return n->shared_from_this();
        }
    }
    // Only the root's direct children are looked at, so a table nested in another block is found
    // through the selection alone.
    for (const auto& block : state.document().root()->children()) {
        if (block->type() == u"table")
            return block;
    }
    return nullptr;
}

} // namespace

QWidget* tableConversionButtons(scrivlet::EditorState& editorState, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 8);
    // Becomes null when the state is destroyed, which the click handler checks before it converts.
    QPointer<scrivlet::EditorState> state(&editorState);
    const auto add = [&](const QString& label,
                         void (*convert)(scrivlet::EditorState&, const NodePtr&)) {
        auto* button = new AppButton(AppButton::Variant::outlined, label, row);
        QObject::connect(button, &QPushButton::clicked, row, [state, convert] {
            if (!state)
                return;
            if (const NodePtr table = targetTable(*state))
                convert(*state, table);
        });
        layout->addWidget(button);
    };
    add(QStringLiteral("Convert to datagrid"), convertTableToDataGrid);
    add(QStringLiteral("Convert to plain table"), convertDataGridToTable);
    layout->addStretch(1);
    return row;
}

} // namespace varnel
