#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace varnel {

// What the "url" of an image node names, tested in this order: a vault picture
// ("varnel://image/" and the id), Base64 data (a "data:" address or bare Base64 text), a web
// address, and anything else as a local file path.
struct ImageSourceText {
    enum class Kind { vault, base64, web, file };

    static inline const QString vaultPrefix = QStringLiteral("varnel://image/");

    Kind kind = Kind::file;
    // vault: the id (possibly empty).
    QString imageId;
    // base64: the decoded bytes; empty when the payload is not valid Base64.
    QByteArray bytes;
    // web: the address, https when it names no protocol.
    QUrl url;
    // file: the path.
    QString path;

    [[nodiscard]] static ImageSourceText of(const QString& url);
};

} // namespace varnel
