#pragma once

#include "core/storage/sql/wait_source.h"
#include "features/sync/data/challenge_response.h"
#include "features/sync/data/device_info.h"
#include "features/sync/data/pull_answer_reader.h"
#include "features/sync/data/shared_note_info.h"
#include "features/sync/data/sync_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringDecoder>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace varnel {

class JsonShape;
class ReplyWatch;

/// What a request's wait resumes on: an object of the waiting frame, so that the wake-up is
/// never lost with a reply that is deleted or aborted before the queued resume arrives.
class ReplyWaitRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void woke();
};

/// The answer to a pull, read as it arrives: its entries come in groups, so that an answer of
/// any size is held a group at a time, and the connection waits while a group is dealt with.
/// Dropping the stream before its end aborts the request.
class PullAnswerStream
{
public:
    ~PullAnswerStream();
    PullAnswerStream(const PullAnswerStream&) = delete;
    PullAnswerStream& operator=(const PullAnswerStream&) = delete;

    /// A group ends after the entry that brings it to this many entries or bytes of blobs;
    /// without limits the whole answer is one group.
    void setGroupLimits(std::size_t entries, qsizetype blobBytes);
    /// The next group, every list in the server's order; none after the last. Raises as the
    /// client's operations do: SyncNetworkException for a connection that broke or a deadline
    /// that passed, SyncApiException for an answer too large, FormatException for a fault of
    /// the text, raised when its bytes arrive. A stream that raised is done with.
    [[nodiscard]] QCoro::Task<std::optional<PullResult>> next();

private:
    friend class SyncApiClient;
    PullAnswerStream(std::unique_ptr<ReplyWatch> watch, const QByteArray& contentType);
    /// Takes the next piece the reply holds, as UTF-8 text.
    void readPiece(QNetworkReply& reply);

    std::unique_ptr<ReplyWatch> m_watch;
    std::optional<QStringDecoder> m_decoder;
    PullAnswerReader m_reader;
    QByteArray m_text;
    qsizetype m_read = 0;
    bool m_ended = false;
};

/// What a device registration sends beyond its identity. A first device sends `authPubKey` and
/// `seedWrappedMasterKey`; a device joining an existing account sends `signature` and
/// `timestamp` (whole Unix seconds). Each field given is sent; the others are left out.
struct DeviceRegistrationExtras {
    std::optional<QString> authPubKey;
    std::optional<QString> seedWrappedMasterKey;
    std::optional<QString> signature;
    std::optional<qint64> timestamp;
};

/// The optional parts of a share upload; none is sent as null.
struct ShareUploadOptions {
    /// The share password encrypted with the vault's master key.
    std::optional<QString> encryptedPassword;
    std::optional<QDateTime> expiresAt;
    std::optional<qint64> maxViewCount;
};

/// The one client of the account server: JSON over HTTPS (plain http only to a loopback
/// address), holding the base address and the bearer token in memory. It never retries,
/// follows no redirect, keeps no cookies and caches nothing. Runs on the interface thread.
///
/// Failures: an HTTP answer outside success, a redirect included, raises SyncApiException
/// ("<operation> failed: <status> <body>"); a request that got no HTTP answer raises
/// SyncNetworkException (see its isConnectionLevel()); a response of the wrong shape raises
/// FormatException; a bearer operation without a token raises StateError before anything is
/// sent. A list entry whose id is not of its form is skipped (and logged); the rest is kept.
/// Ids go into paths percent-encoded; an empty id, "." or ".." raises ArgumentError.
class SyncApiClient
{
public:
    SyncApiClient();
    ~SyncApiClient();
    SyncApiClient(const SyncApiClient&) = delete;
    SyncApiClient& operator=(const SyncApiClient&) = delete;

    /// The server's base address; request paths are appended to it. Trailing slashes are
    /// dropped. Empty until a user of the client sets it.
    const QString& baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& baseUrl);

    /// A copy taken of it shares its text, and is zero-filled with it.
    const std::optional<QString>& jwt() const { return m_jwt; }
    /// The client keeps a copy of its own, and zero-fills the token it held when it is replaced,
    /// forgotten or the client goes; the caller wipes what it passed.
    void setJwt(const std::optional<QString>& jwt);

    /// Aborts a request that transfers nothing for this long (a connection-level failure).
    /// Zero, the default, sets no limit.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }
    /// Fails a request that has not ended this long after it was sent, however its answer
    /// trickles in (a connection-level failure), measured by `timers`. Zero, the default, sets
    /// no deadline.
    void setDeadline(std::chrono::milliseconds deadline, std::shared_ptr<WaitSource> timers)
    {
        m_deadline = deadline;
        m_timers = std::move(timers);
    }
    /// Refuses an answer read whole (every answer but a pull's) larger than this many bytes (a
    /// SyncApiException without status); zero sets no limit.
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }
    qint64 maxAnswerBytes() const { return m_maxAnswerBytes; }
    /// The same for a pull's answer, which is read as it arrives; zero sets no limit.
    void setMaxPullAnswerBytes(qint64 bytes) { m_maxPullAnswerBytes = bytes; }
    qint64 maxPullAnswerBytes() const { return m_maxPullAnswerBytes; }

    /// POST "/devices/register"; succeeds on 200 or 201 only, and its failure carries no
    /// status code (a 409 is recognised by its text).
    [[nodiscard]] QCoro::Task<void> registerDevice(QString userId, QString deviceId,
                                                   QString devicePubKey, QString deviceName,
                                                   DeviceRegistrationExtras extras = {});
    /// POST "/auth/challenge".
    [[nodiscard]] QCoro::Task<ChallengeResponse> getChallenge(QString userId);
    /// POST "/auth/login"; gives the token, which the caller stores with setJwt.
    [[nodiscard]] QCoro::Task<QString> login(QString userId, QString deviceId, qint64 timestamp,
                                             QString challengeId, QString challenge,
                                             QString signature);
    /// GET "/account/key" (bearer); the seed-wrapped master key as Base64 text.
    [[nodiscard]] QCoro::Task<QString> fetchSeedWrappedMasterKey();
    /// PATCH "/devices/<deviceId>/name" (bearer).
    [[nodiscard]] QCoro::Task<void> updateDeviceName(QString deviceId, QString deviceName);
    /// GET "/devices" (bearer), revoked devices included.
    [[nodiscard]] QCoro::Task<std::vector<DeviceInfo>> listDevices();
    /// POST "/devices/<deviceId>/revoke" (bearer), without a body.
    [[nodiscard]] QCoro::Task<void> revokeDevice(QString deviceId);

    /// POST "/sync/push" (bearer): every list is sent, empty ones too.
    [[nodiscard]] QCoro::Task<PushResult>
    push(std::vector<PushNote> notes, std::vector<PushTombstone> tombstones,
         std::vector<PushFolder> folders = {},
         std::vector<PushFolderTombstone> folderTombstones = {},
         std::vector<PushImageTombstone> imageTombstones = {});
    /// GET "/sync/pull?since=<since>" (bearer): what the server stamped after `since`.
    [[nodiscard]] QCoro::Task<PullResult> pull(qint64 since);
    /// The same request, its answer read as it arrives; gives the stream once the server has
    /// answered with success, and raises its refusal, read whole, as every operation does.
    [[nodiscard]] QCoro::Task<std::unique_ptr<PullAnswerStream>> openPull(qint64 since);
    /// GET "/sync/notes/<noteId>" (bearer).
    [[nodiscard]] QCoro::Task<ServerNote> fetchNote(QString noteId);
    /// GET "/sync/folders/<folderId>" (bearer).
    [[nodiscard]] QCoro::Task<ServerFolder> fetchFolder(QString folderId);
    /// PUT "/sync/images/<imageId>" (bearer), the encrypted file as it is stored; gives the
    /// server's stamp.
    [[nodiscard]] QCoro::Task<qint64> uploadImage(QString imageId, QByteArray bytes);
    /// GET "/sync/images/<imageId>" (bearer); the stored image file, bytes unchanged.
    [[nodiscard]] QCoro::Task<QByteArray> downloadImage(QString imageId);

    /// POST "/shares" (bearer): creates the share or replaces the one with this id. The answer's
    /// share id is the one to use from then on; it may differ from the one sent.
    [[nodiscard]] QCoro::Task<SharedNoteInfo>
    createOrUpdateShare(QString shareId, QString sourceNoteId, QString publicTitle,
                        QString updateMode, QByteArray blob, ShareUploadOptions options = {});
    /// GET "/shares" (bearer); revoked shares are included.
    [[nodiscard]] QCoro::Task<std::vector<SharedNoteInfo>> listShares();
    /// DELETE "/shares/<shareId>" (bearer).
    [[nodiscard]] QCoro::Task<void> revokeShare(QString shareId);

private:
    struct Request {
        QByteArray verb;
        /// Appended to the base address; ids in it are already percent-encoded.
        QString path;
        /// None: no body and no content type.
        std::optional<QByteArray> body;
        QByteArray contentType = QByteArrayLiteral("application/json");
        bool authenticated = true;
    };
    struct Response {
        int status = 0;
        QByteArray body;
        QByteArray contentType;

        /// The body as text, in the character set its content type gives.
        QString text() const;
        /// The body parsed as one JSON object.
        JsonShape json(const QString& operation) const;
        /// "<operation> failed: <status> <text>".
        QString failure(const QString& operation) const;
    };

    /// The one place requests leave the client; raises on no token. The watch of the reply
    /// refuses answers above `maxAnswerBytes` and wakes its waits on every piece when
    /// `streamed`.
    std::unique_ptr<ReplyWatch> start(Request request, const QString& operation,
                                      qint64 maxAnswerBytes, bool streamed);
    /// start, then the whole answer; raises on no HTTP answer.
    QCoro::Task<Response> send(Request request, QString operation);
    /// send, then the status check of every operation but registerDevice.
    QCoro::Task<Response> call(Request request, QString operation);

    std::unique_ptr<QNetworkAccessManager> m_network;
    QString m_baseUrl;
    std::optional<QString> m_jwt;
    std::chrono::milliseconds m_transferTimeout{0};
    std::chrono::milliseconds m_deadline{0};
    std::shared_ptr<WaitSource> m_timers;
    qint64 m_maxAnswerBytes = 0;
    qint64 m_maxPullAnswerBytes = 0;
};

} // namespace varnel
