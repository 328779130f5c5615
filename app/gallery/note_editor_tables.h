#pragma once

#include <QWidget>

namespace scrivlet {
class EditorState;
}

namespace varnel {

/// "Convert to datagrid" and "Convert to plain table" for the table around the caret (else the
/// note's first table), as the note editor's block menu will offer them.
[[nodiscard]] QWidget* tableConversionButtons(scrivlet::EditorState& editorState, QWidget* parent);

} // namespace varnel
