#pragma once

#include "features/sync/data/sync_records.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <memory>

namespace varnel {

/// Reads the answer to a pull as its bytes arrive, in pieces split anywhere, holding only the
/// entries read and not yet taken and the one being read: a blob's Base64 is decoded as it
/// comes, and what the answer has beyond the six lists is checked and dropped. A fault raises a
/// FormatException as soon as its bytes arrive, in the words of the readers of whole answers
/// (naming the operation and the key, never the body); an entry whose id is not of its form is
/// skipped and logged, the rest is kept.
class PullAnswerReader
{
public:
    /// `operation` names the answer in the messages of its faults.
    explicit PullAnswerReader(QString operation = QStringLiteral("pull"));
    ~PullAnswerReader();
    PullAnswerReader(const PullAnswerReader&) = delete;
    PullAnswerReader& operator=(const PullAnswerReader&) = delete;

    /// Once this many entries, or entries with this many bytes of blobs, are held, the reader
    /// stops after the entry that reached it, until they are taken.
    void setGroupLimits(std::size_t entries, qsizetype blobBytes);
    /// Reads UTF-8 JSON text; gives how much of it was read, less than all once the held entries
    /// reached a limit.
    [[nodiscard]] qsizetype feed(QByteArrayView text);
    /// The answer has ended: raises unless what was read is one whole pull answer.
    void finish();
    /// Whether the held entries reached a limit.
    [[nodiscard]] bool isFull() const;
    /// The entries held, each list in the server's order; the reader holds none after it.
    [[nodiscard]] PullResult take();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace varnel
