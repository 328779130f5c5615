#include "features/share/data/note_share_updater.h"

namespace varnel {

const ProviderKey<std::shared_ptr<NoteShareUpdater>> noteShareUpdaterProvider{
    QStringLiteral("noteShareUpdaterProvider"), [](ProviderRef&) {
        return std::shared_ptr<NoteShareUpdater>(std::make_shared<NoShareUpdater>());
    }};

} // namespace varnel
