#pragma once

#include "scrivlet/core/node.h"
#include "scrivlet/core/selection.h"

#include <optional>

namespace scrivlet {

class EditorState;

// Whether `node` hangs in the state's document (not in a removed subtree or a copy).
[[nodiscard]] bool isInDocument(const Node& node, const EditorState& state);

// Keeps the selection on the same content across an edit applied without updating it: positions
// are paths, so a caret after inserted or removed blocks would otherwise land elsewhere. Made
// before the edit, restored after it.
class SelectionKeeper
{
public:
    explicit SelectionKeeper(EditorState& state);

    // Back on the remembered blocks at their new paths; when one of them went away, to the
    // start (end) of `target`'s first text block, or none without a target. Nothing when there
    // was no selection or someone else moved it meanwhile.
    void restore(const NodePtr& target = nullptr, bool targetAtEnd = false);
    // The same, but a selection whose blocks went away moves to the nearest existing position.
    void restoreOrKeepInDocument();

private:
    [[nodiscard]] bool followsContent();

    EditorState& m_state;
    std::optional<Selection> m_selection;
    NodePtr m_start;
    NodePtr m_end;
};

} // namespace scrivlet
