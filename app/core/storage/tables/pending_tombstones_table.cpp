/*
 * Implements the row, partial row and table descriptor for pending deletions once, as templates
 * over a kind that supplies the id member and the names. `fieldsOf` turns a kind into the field
 * tuple that the row and companion functions pass to the `rowfields` helpers, while `info()` turns
 * it into the table description used by `verify`, `indexes` and `map`. The template bodies are
 * visible only here, so the instantiations at the end provide the code that other sources link to.
 */
#include "core/storage/tables/pending_tombstones_table.h"

#include "core/storage/sql/row_fields.h"

namespace varnel {

namespace {

// Each kind gets its own static tuple, built on first use. For `NoteTombstoneKind` the first entry
// is "noteId", "note_id", `&Id::noteId` and `&IdSlot::noteId`. Those pointers name members of the
// base structs, yet they apply to the row and the companion because these derive from `Id` and
// `IdSlot`.
template <typename Kind> const auto& fieldsOf()
{
    static const auto fields = std::make_tuple(
        rowfields::field(Kind::idName, Kind::idColumn, Kind::id, Kind::idSlot),
        rowfields::field("deletedAt", "deleted_at", &PendingTombstone<Kind>::deletedAt,
                         &PendingTombstonesCompanion<Kind>::deletedAt));
    return fields;
}

} // namespace

template <typename Kind>
bool PendingTombstone<Kind>::operator==(const PendingTombstone& other) const
{
    return rowfields::same(*this, other, fieldsOf<Kind>());
}

template <typename Kind> QString PendingTombstone<Kind>::toString() const
{
    return rowfields::rowText(Kind::rowName, *this, fieldsOf<Kind>());
}

template <typename Kind> nlohmann::ordered_json PendingTombstone<Kind>::toJson() const
{
    return rowfields::json(*this, fieldsOf<Kind>());
}

// Covers the inherited id as well as `deletedAt`, just as `operator==` does, so equal rows hash
// alike.
template <typename Kind> size_t qHash(const PendingTombstone<Kind>& row, size_t seed)
{
    return rowfields::hash(row, seed, fieldsOf<Kind>());
}

template <typename Kind> ColumnValues PendingTombstonesCompanion<Kind>::toColumns() const
{
    return rowfields::columns(*this, fieldsOf<Kind>());
}

template <typename Kind>
PendingTombstonesCompanion<Kind>
PendingTombstonesCompanion<Kind>::copyWith(const PendingTombstonesCompanion& changes) const
{
    return rowfields::copyWith(*this, changes, fieldsOf<Kind>());
}

template <typename Kind> QString PendingTombstonesCompanion<Kind>::toString() const
{
    return rowfields::companionText(Kind::companionName, *this, fieldsOf<Kind>());
}

template <typename Kind> const TableInfo& PendingTombstonesTable<Kind>::info()
{
    // One descriptor per kind. `QLatin1String` is used for the kind's names because they are
    // `const char*` constants, and `QStringLiteral` accepts only literals.
    static const TableInfo table{QLatin1String(Kind::table),
                                 {
                                     {QLatin1String(Kind::idColumn), QStringLiteral("TEXT"), false,
                                      QString(), QString(), false},
                                     {QStringLiteral("deleted_at"), QStringLiteral("INTEGER"),
                                      false, QString(), QString(), false},
                                 },
                                 QLatin1String(Kind::idColumn)};
    return table;
}

template <typename Kind>
void PendingTombstonesTable<Kind>::verify(const PendingTombstonesCompanion<Kind>& row,
                                          bool isInsert) const
{
    info().verify(row.toColumns(), isInsert);
}

template <typename Kind>
std::vector<int> PendingTombstonesTable<Kind>::indexes(const Statement& stmt, const QString& prefix)
{
    // This static is also separate for each kind, so the id column's name can't leak from one
    // table to another.
    static const QStringList names = info().columnNames();
    return stmt.indexesOf(names, prefix);
}

template <typename Kind>
PendingTombstone<Kind> PendingTombstonesTable<Kind>::map(const Statement& stmt,
                                                         const std::vector<int>& indexes)
{
    return rowfields::map<PendingTombstone<Kind>>(stmt, indexes, info(), fieldsOf<Kind>());
}

// `qHash` needs its own line since it is a free function template, which instantiating the classes
// doesn't cover. Each expansion ends with its own semicolon, so the uses below have none.
#define VARNEL_PENDING_TOMBSTONES(Kind)                                                            \
    template struct PendingTombstone<Kind>;                                                        \
    template struct PendingTombstonesCompanion<Kind>;                                              \
    template class PendingTombstonesTable<Kind>;                                                   \
    template size_t qHash(const PendingTombstone<Kind>&, size_t);
// These must come after the definitions above: an explicit instantiation emits only members
// already defined at that point. A new kind has to be added both here and to the `extern template`
// list in the header.
VARNEL_PENDING_TOMBSTONES(NoteTombstoneKind)
VARNEL_PENDING_TOMBSTONES(FolderTombstoneKind)
VARNEL_PENDING_TOMBSTONES(ImageTombstoneKind)
#undef VARNEL_PENDING_TOMBSTONES

} // namespace varnel
