/*
 * Maps each editor state's address to a services pointer it does not own, so logic holding only
 * the state can reach its view.
 */
#include "extensions/services/editor_services.h"

#include "editor_state/editor_state.h"

#include <QHash>
#include <QObject>

namespace scrivlet {

namespace {
QHash<const EditorState*, EditorServices*>& registry()
{
    static QHash<const EditorState*, EditorServices*> map;
    return map;
}
} // namespace

void installEditorServices(EditorState& editorState, EditorServices* services)
{
    auto& map = registry();
    const bool known = map.contains(&editorState);
    if (!services) {
        map.remove(&editorState);
        return;
    }
    map.insert(&editorState, services);
    // A replaced pointer keeps its earlier connection. By destroyed the EditorState part is gone,
    // so the lambda uses the address only as a key.
    if (!known) {
        const EditorState* key = &editorState;
        QObject::connect(&editorState, &QObject::destroyed, [key] { registry().remove(key); });
    }
}

EditorServices* editorServicesOf(const EditorState& editorState)
{
    return registry().value(&editorState, nullptr);
}

} // namespace scrivlet
