/*
 * Builds the one locked-vault error and the default getter that raises it.
 */
#include "core/storage/master_key_getter.h"

#include "core/utils/exceptions.h"

namespace varnel {

QString masterKeyUnavailableMessage()
{
    return QStringLiteral("Master key not available. User must be authenticated.");
}

void throwMasterKeyUnavailable()
{
    throw StateError(masterKeyUnavailableMessage());
}

MasterKeyGetter lockedMasterKeyGetter()
{
    // The call never returns, so the lambda needs no key to refer to.
    return []() -> const SecureKey& { throwMasterKeyUnavailable(); };
}

// Creating the getter throws nothing; only calling it does.
const ProviderKey<MasterKeyGetter> masterKeyGetterProvider{
    QStringLiteral("masterKeyGetterProvider"),
    [](ProviderRef&) { return lockedMasterKeyGetter(); }};

} // namespace varnel
