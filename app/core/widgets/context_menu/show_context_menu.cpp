#include "core/widgets/context_menu/show_context_menu.h"

namespace varnel {

QCoro::Task<std::optional<std::any>> showContextMenuErased(QWidget* context,
                                                           scrivlet::RelativeRect position,
                                                           ContextMenuSettings settings)
{
    QPointer<ContextMenuPanel> panel =
        ContextMenuPanel::open(context, position, std::move(settings));
    const auto result = panel->result();
    if (!result->done) {
        co_await qCoro(panel.data(), &ContextMenuPanel::finished);
    }
    co_return result->value;
}

} // namespace varnel
