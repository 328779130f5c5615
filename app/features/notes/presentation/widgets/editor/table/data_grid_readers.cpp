/*
 * Reads a stored table's grid settings and the text of its cells, falling back to a default where
 * an attribute is absent or holds another kind of JSON value. The attribute readers look their
 * value up afresh on each call and keep no state. The text readers build on one another: a cell's
 * blocks become one string, trimming narrows it to a view, and the checked test compares the
 * lower-cased rest. The label and icon functions treat an unknown type name as text.
 */
#include "features/notes/presentation/widgets/editor/table/data_grid_readers.h"

#include "scrivlet/core/attribute_numbers.h"

#include <QStringList>
#include <algorithm>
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
    // The list may be shorter than the table is wide: with two stored types, column 2 reads as
    // "text". The negative test comes before the cast to unsigned.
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
    // Only a stored boolean false means descending; the string "false" still reads as ascending.
    return !(value && value->is_boolean() && !value->get<bool>());
}

QString cellPlainText(const scrivlet::Node& cell)
{
    QString joined;
    return cellPlainTextRef(cell, joined);
}

const QString& cellPlainTextRef(const scrivlet::Node& cell, QString& joined)
{
    const auto& children = cell.children();
    // Most cells hold one block: its text is read where it is.
    if (children.size() == 1) {
        const auto& delta = children.front()->deltaRef();
        if (delta)
            return delta->toPlainText();
        // A lone block without a delta reads as empty. The buffer is cleared because the caller
        // may reuse it from an earlier cell.
        joined.clear();
        return joined;
    }
    QStringList texts;
    texts.reserve(qsizetype(children.size()));
    for (const auto& child : children) {
        const auto& delta = child->deltaRef();
        // A block without a delta still adds an empty line, so the line count matches the block
        // count.
        texts.append(delta ? delta->toPlainText() : QString());
    }
    joined = texts.join(QChar(u'\n'));
    return joined;
}

bool isCheckedCellText(const QString& text)
{
    const QString t = trimmedCellText(text).toLower();
    return t == u"1" || t == u"true" || t == u"yes" || t == u"y";
}

QString trimmedCellText(const QString& text)
{
    const QStringView trimmed = trimmedCellView(text);
    // Equal sizes mean nothing was trimmed, so the string is returned as it is instead of being
    // built anew.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

QStringView trimmedCellView(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isCellWhiteSpace(text[start]))
        ++start;
    while (end > start && isCellWhiteSpace(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

bool isBlankCellText(const QString& text)
{
    // An empty text is blank too, since the test holds when there are no characters.
    return std::all_of(text.begin(), text.end(), isCellWhiteSpace);
}

QString dataGridColumnTypeLabel(const QString& type)
{
    if (type == u"number")
        return QStringLiteral("Number");
    if (type == u"bool")
        return QStringLiteral("Checkbox");
    if (type == u"date")
        return QStringLiteral("Date");
    return QStringLiteral("Text");
}

AppIcon dataGridColumnTypeIcon(const QString& type)
{
    if (type == u"number")
        return AppIcons::numerals;
    if (type == u"bool")
        return AppIcons::checkBox;
    if (type == u"date")
        return AppIcons::calendarToday;
    return AppIcons::textFields;
}

} // namespace varnel
