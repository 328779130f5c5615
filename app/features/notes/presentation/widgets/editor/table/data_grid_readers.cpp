#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"

#include "core/attribute_numbers.h"

#include <QStringList>
#include <limits>

namespace varnel {

using scrivlet::Json;

bool tableNodeIsDataGrid(const scrivlet::Node& table)
{
    const Json* value = table.attributesRef().find("isDataGrid");
    return value && value->is_boolean() && value->get<bool>();
}

QString dataGridColumnTypeAt(const scrivlet::Node& table, qint64 column)
{
    const Json* types = table.attributesRef().find("columnTypes");
    if (!types || !types->is_array() || column < 0 || quint64(column) >= types->size())
        return QStringLiteral("text");
    const Json& entry = (*types)[std::size_t(column)];
    if (entry.is_string())
        return QString::fromStdString(entry.get<std::string>());
    // A non-text entry still names a type "as text": its JSON form, which matches no known type.
    return QString::fromStdString(entry.dump());
}

std::optional<qint64> dataGridSortColumn(const scrivlet::Node& table)
{
    return scrivlet::wholeNumber(table.attributesRef().find("sortColumn"),
                                 std::numeric_limits<qint64>::min(),
                                 std::numeric_limits<qint64>::max());
}

bool dataGridSortAscending(const scrivlet::Node& table)
{
    const Json* value = table.attributesRef().find("sortAscending");
    return !(value && value->is_boolean() && !value->get<bool>());
}

QString cellPlainText(const scrivlet::Node& cell)
{
    QStringList texts;
    texts.reserve(qsizetype(cell.children().size()));
    for (const auto& child : cell.children()) {
        const auto delta = child->delta();
        texts.append(delta ? delta->toPlainText() : QString());
    }
    return texts.join(QChar(u'\n'));
}

bool isCheckedCellText(const QString& text)
{
    const QString t = text.trimmed().toLower();
    return t == u"1" || t == u"true" || t == u"yes" || t == u"y";
}

} // namespace varnel
