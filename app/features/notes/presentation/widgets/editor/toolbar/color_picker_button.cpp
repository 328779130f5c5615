/*
 * Shows the selection's colour on a toolbar button and applies the colour picked from a grid menu.
 * Opening the menu saves the selection; from there either a pick uses it up in _applyColor or a
 * dismissal hands it back to the editor, and both clear it. The menu is a coroutine, so the button
 * may be destroyed while it waits.
 */
#include "features/notes/presentation/widgets/editor/toolbar/color_picker_button.h"

#include "core/utils/detached_task.h"
#include "core/widgets/context_menu/show_context_menu.h"
#include "editor_state/editor_state.h"
#include "extensions/command/text_transforms.h"
#include "features/notes/presentation/widgets/editor/kit/color_grid_menu_item.h"
#include "features/notes/presentation/widgets/editor/kit/editor_menu_support.h"
#include "features/notes/presentation/widgets/editor/kit/hex_color.h"
#include "infra/pure/color_extension.h"

namespace varnel {

ColorPickerButton::ColorPickerButton(AppIcon icon, QString tooltip, QString attributeKey,
                                     scrivlet::EditorState& editorState, QWidget* parent)
    : ToolbarIconButton(
          icon, [this] { runDetached(_showMenu(), QStringLiteral("colour menu")); },
          std::move(tooltip), editorState.timers(), parent),
      m_attributeKey(std::move(attributeKey)), m_editorState(editorState)
{
    refresh();
}

std::optional<QColor>
ColorPickerButton::_getSelectionColor(const std::optional<scrivlet::Selection>& selection) const
{
    if (!selection)
        return std::nullopt;
    const std::string key = m_attributeKey.toStdString();
    for (const auto& block : m_editorState.getNodesInSelection(*selection)) {
        const auto delta = block->delta();
        if (!delta)
            continue;
        for (const auto& op : *delta) {
            const auto attributes = scrivlet::textOperationAttributes(op);
            const scrivlet::Json* value = attributes ? attributes->find(key) : nullptr;
            if (!value || !value->is_string())
                continue;
            // Six digits read as opaque, eight as alpha first, "0x" as the library stores it.
            const auto color =
                scrivlet::tryToColor(QString::fromStdString(value->get<std::string>()));
            // An unreadable string ends the search instead of moving on to later text, while a
            // missing or non-string value above is just skipped.
            if (!color)
                return std::nullopt;
            return QColor(color->red, color->green, color->blue, color->alpha);
        }
    }
    return std::nullopt;
}

void ColorPickerButton::refresh()
{
    setColor(_getSelectionColor(m_editorState.selection()));
}

QCoro::Task<void> ColorPickerButton::_showMenu()
{
    QPointer<ColorPickerButton> self(this);
    // Saved before the menu opens, so that the pick formats what was selected at the tap even if
    // the editor's selection changes meanwhile.
    _savedSelection = m_editorState.selection();
    const auto anchor = menuAnchorBelow(this);
    const auto current = _getSelectionColor(_savedSelection);
    ContextMenuOptions<int> options;
    options.items = {[self, current](ContextMenuPanel* menu) -> QWidget* {
        QPointer<ContextMenuPanel> panel(menu);
        return ColorGridMenuItem::builder(
            [self, panel](const std::optional<QColor>& color) {
                // The colour is applied before the menu closes. By the time the wait below ends,
                // the saved selection has been used and cleared.
                if (self)
                    self->_applyColor(color);
                if (panel)
                    panel->closeMenu(std::any(0));
            },
            current, self && self->m_attributeKey == u"font_color")(menu);
    }};
    std::optional<int> result;
    {
        KeepEditorFocusScope keepFocus;
        result = co_await showContextMenu<int>(this, anchor, std::move(options));
    }
    // The 0 passed on closing means only that something was picked; an empty result means the menu
    // was dismissed. After the wait, members are reached through self, which is null once the
    // button is gone.
    if (!result && self && self->_savedSelection) {
        // Dismissed: the editor gets back the selection the grid was opened on.
        const auto saved = *self->_savedSelection;
        self->_savedSelection.reset();
        self->m_editorState.updateSelectionWithReason(saved,
                                                      scrivlet::SelectionUpdateReason::uiEvent);
    }
}

void ColorPickerButton::_applyColor(const std::optional<QColor>& color)
{
    // Without a saved selection, as when no menu was opened first, the current one is formatted.
    const auto selection = _savedSelection ? _savedSelection : m_editorState.selection();
    _savedSelection.reset();
    if (!selection)
        return;
    // No colour is passed on as a null value under the key rather than as a missing key, so the
    // formatting still names the attribute it has to change.
    scrivlet::Attributes formats;
    if (color)
        formats.set(m_attributeKey.toStdString(), HexColor::toAlphaHex(*color).toStdString());
    else
        formats.set(m_attributeKey.toStdString(), nullptr);
    scrivlet::formatDelta(m_editorState, *selection, formats);
    m_editorState.setSelection(selection);
}

} // namespace varnel
