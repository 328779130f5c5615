/*
 * Runs the Qt event loop until a test's condition holds or the limit passes, and builds provider
 * containers with libsodium started beforehand.
 */
#include "test_app.h"

#include <QTest>

namespace varnel::test {

bool waitUntil(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, int(eventWaitLimit.count()));
}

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
