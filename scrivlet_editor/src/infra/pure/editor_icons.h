#pragma once

#include <QString>

namespace scrivlet {

// Where the editor's SVG icons live in its own resource bundle.
struct EditorIcons {
    // ":/scrivlet_editor/assets/images/" + name + ".svg"
    [[nodiscard]] static QString resourcePath(const QString& name)
    {
        return QStringLiteral(":/scrivlet_editor/assets/images/") + name + QStringLiteral(".svg");
    }
    static constexpr int defaultSize = 20;
};

} // namespace scrivlet
