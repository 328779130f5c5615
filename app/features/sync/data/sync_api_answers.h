#pragma once

#include "features/sync/data/challenge_response.h"
#include "features/sync/data/device_info.h"
#include "features/sync/data/json_shape.h"
#include "features/sync/data/shared_note_info.h"
#include "features/sync/data/sync_records.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <optional>
#include <vector>

namespace varnel {

// The readers of the account server's answers, apart from the requests so that every answer
// shape can be exercised without a server. Each raises FormatException for a body of the wrong
// shape (naming the operation and the key, never the body); a list entry whose id is not of its
// form is skipped and logged, the rest is kept.

/// The body as text, in the character set its content type names (UTF-8 for JSON without one,
/// Latin-1 otherwise or for a character set the platform does not know).
[[nodiscard]] QString answerText(const QByteArray& body, const QByteArray& contentType);
/// The body parsed as one JSON object.
[[nodiscard]] JsonShape answerJson(const QByteArray& body, const QByteArray& contentType,
                                   const QString& operation);

/// What turns a body read in pieces into UTF-8 JSON text, in the character set `answerText`
/// reads it in; none for a UTF-8 body, which is read as it comes.
[[nodiscard]] std::optional<QStringDecoder> answerJsonDecoder(const QByteArray& contentType);

[[nodiscard]] ChallengeResponse readChallengeAnswer(const JsonShape& json);
/// The token of a login.
[[nodiscard]] QString readLoginAnswer(const JsonShape& json);
/// The seed-wrapped master key as Base64 text.
[[nodiscard]] QString readAccountKeyAnswer(const JsonShape& json);
[[nodiscard]] std::vector<DeviceInfo> readDeviceListAnswer(const JsonShape& json);
[[nodiscard]] PushResult readPushAnswer(const JsonShape& json);
/// A fetched item: an invalid id fails the fetch, there is nothing to skip.
[[nodiscard]] ServerNote readFetchedNoteAnswer(const JsonShape& json);
[[nodiscard]] ServerFolder readFetchedFolderAnswer(const JsonShape& json);
/// The server's stamp of an uploaded image.
[[nodiscard]] qint64 readImageUploadAnswer(const JsonShape& json);
/// The share a create or update answers; an invalid id fails it.
[[nodiscard]] SharedNoteInfo readShareAnswer(const JsonShape& json, const QString& operation);
[[nodiscard]] std::vector<SharedNoteInfo> readShareListAnswer(const JsonShape& json);

} // namespace varnel
