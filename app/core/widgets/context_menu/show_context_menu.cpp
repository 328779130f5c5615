#include "core/widgets/context_menu/show_context_menu.h"

#include "core/widgets/modal_dialog.h"

namespace varnel {

QCoro::Task<std::optional<std::any>> showContextMenuErased(QWidget* context,
                                                           scrivlet::RelativeRect position,
                                                           ContextMenuSettings settings)
{
    QPointer<ContextMenuPanel> panel =
        ContextMenuPanel::open(context, position, std::move(settings));
    const auto result = panel->result();
    if (!result->done) {
        // Not a plain signal wait: when the menu is deleted with its window or editor, the
        // wake-up that would resume this frame dies with it, and the caller (holding the
        // editor's focus, say) would wait for ever.
        co_await untilDialogFinished(panel.data());
    }
    co_return result->value;
}

} // namespace varnel
