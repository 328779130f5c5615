/*
 * Opens a popup with a colour picker and returns the overlay entry that manages it. The entry's
 * builder creates the picker and wraps it in a panel; choosing a colour reports it and then
 * removes that panel from its overlay host.
 */
#include "editor/block_component/table/table_color_menu.h"

#include "l10n/scrivlet_editor_localizations.h"
#include "list_and_overlay/color_picker.h"
#include "list_and_overlay/overlay_host.h"

#include <QPointer>

namespace scrivlet {

FullScreenOverlayEntry showTableColorMenu(QWidget* anchor, EditorState& editorState,
                                          const OverlayPosition& position,
                                          const std::optional<QString>& current,
                                          std::function<void(const QString&)> onSubmit)
{
    // The picker's callback is created before the panel exists, so both lambdas share this holder,
    // which is filled in once the panel is made.
    auto panelRef = std::make_shared<QPointer<QWidget>>();
    QPointer<QWidget> context(anchor->window());
    FullScreenOverlayEntry entry(position, [=]() -> QWidget* {
        auto* picker =
            new ColorPicker(ScrivletEditorL10n::current().highlightColor(), current,
                            generateHighlightColorOptions(), [=](const QString& color, bool) {
                                // The callback may change the document and the widgets with it, so
                                // the panel is looked up only afterwards and may be gone.
                                onSubmit(color);
                                if (QWidget* panel = panelRef->data()) {
                                    if (OverlayHost* host = OverlayHost::find(panel))
                                        host->remove(panel);
                                }
                            });
        // Twelve more than the picker wants, kept within 200 to 420: a hint of 300 gives 312, 150
        // gives 200 and 500 gives 420.
        const int height = qBound(200, picker->sizeHint().height() + 12, 420);
        QWidget* panel = basicOverlay(context, {picker}, height, 240);
        *panelRef = panel;
        return panel;
    });
    entry.belongTo(editorState, false);
    entry.build(anchor);
    return entry;
}

} // namespace scrivlet
