#pragma once

namespace varnel {

class Database;

/// BEGIN on construction; rolled back on destruction unless committed.
class Transaction
{
public:
    explicit Transaction(Database& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

} // namespace varnel
