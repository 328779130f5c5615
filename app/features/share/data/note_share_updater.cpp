#include "features/share/data/note_share_updater.h"

#include "features/share/data/share_controller.h"

namespace varnel {

const ProviderKey<std::shared_ptr<NoteShareUpdater>> noteShareUpdaterProvider{
    QStringLiteral("noteShareUpdaterProvider"), [](ProviderRef& ref) {
        // Rebuilt with the controller, which follows the unlocked vault's repositories.
        return std::shared_ptr<NoteShareUpdater>(ref.watch(shareControllerProvider));
    }};

} // namespace varnel
