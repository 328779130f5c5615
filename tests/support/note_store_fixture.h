#pragma once

#include "core/crypto/crypto_service.h"
#include "core/crypto/secure_key.h"
#include "core/storage/app_database.h"
#include "core/storage/database_options.h"
#include "core/storage/image_repository.h"
#include "core/storage/search_cache_database.h"
#include "features/notes/data/note_repository.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace varnel::test {

/// A whole note store on real temporary databases: both databases opened with a random master
/// key, an image store and a repository whose key getter can be locked.
class NoteStoreFixture
{
public:
    NoteStoreFixture();
    NoteStoreFixture(const NoteStoreFixture&) = delete;
    NoteStoreFixture& operator=(const NoteStoreFixture&) = delete;
    ~NoteStoreFixture();

    /// From now on the key getter reports a locked vault.
    void lock() { m_locked = true; }
    void unlock() { m_locked = false; }
    MasterKeyGetter keyGetter();
    const SecureKey& masterKey() const { return m_masterKey; }
    QString dataRoot() const { return m_options.dataRoot; }
    const DatabaseOptions& options() const { return m_options; }
    /// A fresh repository over the same store, e.g. with its own id generator.
    std::shared_ptr<NoteRepository> makeRepository(NoteRepository::UuidGenerator uuid = {});

    std::shared_ptr<CryptoService> crypto;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SearchCacheDatabase> search;
    std::shared_ptr<ImageRepository> images;
    std::shared_ptr<NoteRepository> repo;

private:
    QTemporaryDir m_dir;
    DatabaseOptions m_options;
    SecureKey m_masterKey;
    bool m_locked = false;
};

} // namespace varnel::test
