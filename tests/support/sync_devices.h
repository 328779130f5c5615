#pragma once

#include "core/storage/secure_storage_service.h"
#include "features/notes/domain/note_entity.h"
#include "manual_timer_source.h"
#include "test_account_server.h"
#include "vault_fixture.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {
class AppDatabase;
class ImageRepository;
class NoteRepository;
class SearchCacheDatabase;
class SyncNotifier;
class SyncService;
struct Note;
} // namespace varnel

namespace varnel::test {

/// Lets detached work and the databases' threads run until `done` holds (a bounded number of
/// event-loop turns, no fixed wait).
bool spinUntil(const std::function<bool()>& done);

/// One device of an account: its own vault, repositories, secure store, engine, timers and a
/// clock that runs `clockOffsetMs` off the world's.
class SyncDevice
{
public:
    SyncDevice(const QString& serverUrl, const qint64& worldMs);
    ~SyncDevice();
    SyncDevice(const SyncDevice&) = delete;
    SyncDevice& operator=(const SyncDevice&) = delete;

    /// Takes this vault's open databases out of the process-wide slot, so that the next vault
    /// opens its own beside them.
    void keepDatabases();

    qint64 now() const { return m_worldMs + clockOffsetMs; }
    std::shared_ptr<SyncService> engine();
    std::shared_ptr<SyncNotifier> state();
    std::shared_ptr<NoteRepository> notes();
    std::shared_ptr<ImageRepository> images();
    SecureStorageService& store();

    void pull();
    void push();

    NoteEntity note(const QString& id);
    std::optional<Note> row(const QString& id);
    bool isPending(const QString& id);

    VaultFixture vault;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    qint64 clockOffsetMs = 0;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SearchCacheDatabase> search;

private:
    const qint64& m_worldMs;
};

/// One account on two devices against one loopback server whose clock is the world's: A set up
/// through the wizard, B restored with A's phrase, both with sync switched on through "Enable
/// sync". Made once per suite: the set-up and restore flows pay for key derivations.
class SyncDevicePair
{
public:
    SyncDevicePair();
    ~SyncDevicePair();

    /// Both devices in step (each pushed and pulled) and the world a minute later.
    void bringInStep();

    qint64 worldMs;
    std::unique_ptr<TestAccountServer> server;
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;
};

} // namespace varnel::test
