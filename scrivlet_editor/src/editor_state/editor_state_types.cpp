/*
 * Gives a transaction-stream time its readable name, for instance "TransactionTime.before" for a
 * record preceding the change.
 */
#include "editor_state/editor_state_types.h"

namespace scrivlet {

QString toString(TransactionTime time)
{
    return time == TransactionTime::before ? QStringLiteral("TransactionTime.before")
                                           : QStringLiteral("TransactionTime.after");
}

} // namespace scrivlet
