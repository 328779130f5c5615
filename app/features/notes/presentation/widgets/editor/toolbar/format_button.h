#pragma once

#include "features/notes/presentation/widgets/editor/toolbar/toolbar_icon_button.h"

#include "scrivlet/core/selection.h"

#include <QHash>

#include <optional>

namespace scrivlet {
class EditorState;
}

namespace varnel {

/// A text-format toggle of the toolbar ("bold", "italic", "underline", "strikethrough",
/// "code"). After a tap with a caret it shows the toggled state at once, before any text is
/// typed, until the next transaction or selection change.
class FormatButton : public ToolbarIconButton
{
    Q_OBJECT
public:
    FormatButton(AppIcon icon, QString tooltip, QString attributeKey,
                 scrivlet::EditorState& editorState, QWidget* parent = nullptr);

    [[nodiscard]] const QString& attributeKey() const { return m_attributeKey; }
    [[nodiscard]] bool _isActive() const;
    void refresh() override;

private:
    void onTap();

    QString m_attributeKey;
    scrivlet::EditorState& m_editorState;
    QHash<QString, bool> _pendingToggles;
    std::optional<scrivlet::Selection> _pendingSelection;
};

} // namespace varnel
