#pragma once

namespace varnel {

class Database;

/// BEGIN on construction; rolled back on destruction unless committed.
class SqlTransaction
{
public:
    explicit SqlTransaction(Database& db);
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    ~SqlTransaction();

    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

} // namespace varnel
