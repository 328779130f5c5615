#include "core/storage/sql/sql_transaction.h"

#include "core/storage/sql/database.h"
#include <QLoggingCategory>

namespace varnel {

namespace {
Q_LOGGING_CATEGORY(lcTransaction, "varnel.database")
} // namespace

SqlTransaction::SqlTransaction(Database& db) : m_db(db)
{
    m_db.execute(QStringLiteral("BEGIN"));
}

SqlTransaction::~SqlTransaction()
{
    if (!m_done && m_db.isOpen()) {
        try {
            m_db.execute(QStringLiteral("ROLLBACK"));
        } catch (const std::exception& e) {
            // The engine may already have rolled back on its own (e.g. after SQLITE_FULL).
            qCDebug(lcTransaction) << "rollback after a failure:" << e.what();
        }
    }
}

void SqlTransaction::commit()
{
    m_db.execute(QStringLiteral("COMMIT"));
    m_done = true;
}

} // namespace varnel
