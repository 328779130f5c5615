#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace scrivlet {

class TimerSource;

// Why a picture could not be had. Every one of them shows the image block's failure box.
enum class ImageSourceFailure {
    // A device, pipe, folder or network-share path, or a web address of another scheme than
    // http and https (nothing is opened or requested).
    refused,
    // More bytes than the limit, announced or received.
    tooLarge,
    timedOut,
    // A missing or unreadable file.
    unreadable,
    // The fetch failed, or a redirect went somewhere it may not.
    network,
    // The bytes are not a picture, or it would decode to more memory than allowed.
    notAPicture,
};

[[nodiscard]] QString toString(ImageSourceFailure failure);

struct ImageSourceCallbacks {
    // Web pictures only: the bytes received so far and the announced total, when known.
    std::function<void(qint64 received, std::optional<qint64> total)> progress;
    std::function<void(const QImage& image)> loaded;
    std::function<void(ImageSourceFailure failure)> failed;
};

// Where the image blocks get pictures that are not already in memory: a local file or a web
// address. Notes come from paste, sync and import, so a source is outside input: whatever it
// names must not hang the interface thread or exhaust memory. Exactly one callback of a read
// runs, on the interface thread, and none once `context` is gone.
class ImageSourceReader
{
public:
    struct Limits {
        qint64 maxBytes = 20 * 1024 * 1024;
        // Memory a decoded picture may take (4 bytes a pixel).
        qint64 maxDecodedBytes = 256 * 1024 * 1024;
        int fileTimeoutMs = 10'000;
        // From the request to the last byte, redirects included.
        int webTimeoutMs = 30'000;
        int maxRedirects = 5;
        // The system timers when null.
        TimerSource* timers = nullptr;
    };

    virtual ~ImageSourceReader() = default;
    // Reads a regular file (links followed), off the interface thread.
    virtual void readFile(const QString& path, QObject* context,
                          ImageSourceCallbacks callbacks) = 0;
    // Fetches an http or https address; other schemes fail as refused without a request.
    virtual void fetch(const QUrl& url, QObject* context, ImageSourceCallbacks callbacks) = 0;
    // Decodes bytes already in memory (a vault picture), off the interface thread.
    virtual void decode(QByteArray bytes, QObject* context, ImageSourceCallbacks callbacks) = 0;

    // Never null: the bounded reader with the default limits unless one was installed.
    static ImageSourceReader& current();
    // Null restores the default; the caller keeps ownership.
    static void setCurrent(ImageSourceReader* reader);
};

// The reader with bounds: files must be regular and at most `maxBytes`, read within
// `fileTimeoutMs`; web pictures at most `maxBytes` within `webTimeoutMs`, following at most
// `maxRedirects` redirects, each to http or https (never from https down to http).
class BoundedImageSourceReader : public ImageSourceReader
{
public:
    explicit BoundedImageSourceReader(Limits limits = {});
    ~BoundedImageSourceReader() override;

    void readFile(const QString& path, QObject* context, ImageSourceCallbacks callbacks) override;
    void fetch(const QUrl& url, QObject* context, ImageSourceCallbacks callbacks) override;
    void decode(QByteArray bytes, QObject* context, ImageSourceCallbacks callbacks) override;

    [[nodiscard]] const Limits& limits() const { return m_limits; }

private:
    [[nodiscard]] TimerSource& timers() const;

    Limits m_limits;
    QPointer<QNetworkAccessManager> m_manager;
};

// Decodes a picture with QImageReader, refusing one whose declared size would take more than
// `maxDecodedBytes`; null when the bytes are no picture. Safe on any thread.
[[nodiscard]] QImage
decodeImageBytes(const QByteArray& bytes,
                 qint64 maxDecodedBytes = ImageSourceReader::Limits{}.maxDecodedBytes);

// Whether a local path names a network share or a device namespace ("//server/share",
// "\\server\share", "\\?\..."): those are refused without touching the file system.
[[nodiscard]] bool isSharePath(const QString& path);

} // namespace scrivlet
