#pragma once

#include "features/notes/presentation/widgets/editor/toolbar/toolbar_icon_button.h"

#include "scrivlet/core/selection.h"

#include <QColor>

#include <qcoro/qcorotask.h>

#include <optional>

namespace scrivlet {
class EditorState;
}

namespace varnel {

/// The text- or highlight-colour button ("font_color" or "bg_color"): its icon takes the colour
/// found in the selected blocks, and a tap opens the colour grid below it.
class ColorPickerButton : public ToolbarIconButton
{
    Q_OBJECT
public:
    ColorPickerButton(AppIcon icon, QString tooltip, QString attributeKey,
                      scrivlet::EditorState& editorState, QWidget* parent = nullptr);

    [[nodiscard]] const QString& attributeKey() const { return m_attributeKey; }
    /// The first colour stored under the key in the selected blocks' whole text; none when
    /// there is none or the first one found cannot be read.
    [[nodiscard]] std::optional<QColor>
    _getSelectionColor(const std::optional<scrivlet::Selection>& selection) const;
    void refresh() override;

    QCoro::Task<void> _showMenu();
    void _applyColor(const std::optional<QColor>& color);

private:
    QString m_attributeKey;
    scrivlet::EditorState& m_editorState;
    std::optional<scrivlet::Selection> _savedSelection;
};

} // namespace varnel
