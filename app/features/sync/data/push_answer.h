#pragma once

#include "features/sync/data/sync_records.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace varnel {

/// What of a push answer applies to one kind of item.
struct PushAnswer {
    /// Id and server time, in the answer's order.
    std::vector<std::pair<QString, qint64>> accepted;
    QStringList conflicts;
    /// Ids the answer named that the request did not carry: never applied.
    int ignored = 0;
};

/// Reads the accepted and conflicted items of a push answer against what the request carried
/// (`sent`: id to blob). A conflict whose server copy is the very blob sent, or one of `own`
/// (ids whose server copy opens to the very item sent), counts as accepted at its stamp: the
/// server took it from an earlier send whose answer was lost.
template <typename Accepted, typename Conflict>
PushAnswer readPushAnswer(const QHash<QString, QByteArray>& sent,
                          const std::vector<Accepted>& accepted,
                          const std::vector<Conflict>& conflicts, QString Accepted::*acceptedId,
                          QString Conflict::*conflictId, const QSet<QString>& own = {})
{
    PushAnswer answer;
    for (const Accepted& item : accepted) {
        if (sent.contains(item.*acceptedId)) {
            answer.accepted.emplace_back(item.*acceptedId, item.serverUpdatedAt);
        } else {
            ++answer.ignored;
        }
    }
    for (const Conflict& item : conflicts) {
        const auto it = sent.constFind(item.*conflictId);
        if (it == sent.constEnd()) {
            ++answer.ignored;
        } else if (*it == item.blob || own.contains(item.*conflictId)) {
            answer.accepted.emplace_back(item.*conflictId, item.serverUpdatedAt);
        } else {
            answer.conflicts << item.*conflictId;
        }
    }
    return answer;
}

} // namespace varnel
