/*
 * Ties the notes feature to the vault's life cycle: unlock, lock and reset drop cached provider
 * values so that the next read builds them anew, and stopping clears the title cache.
 */
#include "features/notes/presentation/providers/notes_vault_steps.h"

#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/save_status_provider.h"

namespace varnel {

void addNotesVaultSteps(VaultFeatureSteps& steps, ProviderContainer& container)
{
    // The steps run after this call has returned, so they copy a pointer; the container has to
    // outlive them.
    ProviderContainer* c = &container;
    steps.unlocked.push_back(
        [c](const std::shared_ptr<Ed25519KeyPair>&) { c->invalidate(noteRepositoryProvider); });
    steps.stopping.push_back([c] { NoteTitleCache(*c).clear(); });
    steps.locked.push_back([c] {
        c->invalidate(noteRepositoryProvider);
        c->invalidate(saveStatusProvider);
    });
    steps.reset.push_back([c] { c->invalidate(noteRepositoryProvider); });
}

} // namespace varnel
