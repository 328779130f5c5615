#pragma once

#include "features/notes/presentation/widgets/editor/toolbar/toolbar_icon_button.h"

namespace scrivlet {
class EditorState;
}

namespace varnel {

/// Switches the block where the selection starts to `blockType` and back to a paragraph,
/// keeping its text, children and every attribute; the other selected blocks stay as they are.
class BlockToggleButton : public ToolbarIconButton
{
    Q_OBJECT
public:
    BlockToggleButton(AppIcon icon, QString tooltip, QString blockType,
                      scrivlet::EditorState& editorState, int iconSize = 20,
                      QWidget* parent = nullptr);

    [[nodiscard]] const QString& blockType() const { return m_blockType; }
    [[nodiscard]] bool _isActive() const;
    void refresh() override { setActive(_isActive()); }

private:
    void onTap();

    QString m_blockType;
    scrivlet::EditorState& m_editorState;
};

} // namespace varnel
