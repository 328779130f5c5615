#include "test_app.h"

namespace varnel::test {

std::unique_ptr<ProviderContainer> makeTestContainer()
{
    auto container = std::make_unique<ProviderContainer>();
    container->overrideWithValue(sodiumProvider, initSodium());
    return container;
}

TempVaultDir::TempVaultDir()
{
    m_dir.setAutoRemove(true);
}

} // namespace varnel::test
