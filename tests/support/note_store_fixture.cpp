/*
 * Builds a note store in a temporary directory and takes it down again: the databases open first,
 * then the image store and the repository receive them with a getter for the master key.
 */
#include "note_store_fixture.h"

#include "core/utils/async.h"

#include <QDir>

namespace varnel::test {

NoteStoreFixture::NoteStoreFixture()
{
    crypto = std::make_shared<CryptoService>(initSodium());
    m_options.dataRoot = QDir(m_dir.path()).filePath(QStringLiteral("varnel"));
    m_masterKey = crypto->generateRandomKey();
    db = blockingWait(AppDatabase::initialize(m_masterKey.read(), m_options));
    search = blockingWait(SearchCacheDatabase::initialize(m_masterKey.read(), m_options));
    images = std::make_shared<ImageRepository>(crypto, db, keyGetter(), m_options.dataRoot);
    repo = makeRepository();
}

NoteStoreFixture::~NoteStoreFixture()
{
    // Both were given the databases, so they are released before the connections close.
    repo.reset();
    images.reset();
    blockingWait(AppDatabase::closeConnection(m_options));
    blockingWait(SearchCacheDatabase::closeConnection(m_options));
}

MasterKeyGetter NoteStoreFixture::keyGetter()
{
    // The flag is read at each call, so lock() also reaches getters handed out earlier. They point
    // into the fixture and must not outlive it.
    return [this]() -> const SecureKey& {
        if (m_locked) {
            throwMasterKeyUnavailable();
        }
        return m_masterKey;
    };
}

std::shared_ptr<NoteRepository> NoteStoreFixture::makeRepository(NoteRepository::UuidGenerator uuid)
{
    return std::make_shared<NoteRepository>(db, search, crypto, images, keyGetter(),
                                            std::move(uuid));
}

} // namespace varnel::test
