/*
 * Turns a table's stored attributes into numbers and back, with each number read through a range
 * check that starts at 0. A value that fails the check leaves the default in place, so one bad key
 * does not affect the others.
 */
#include "extensions/table/table_config.h"

#include "extensions/table/table_keys.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "scrivlet/core/attribute_numbers.h"

namespace scrivlet {

std::optional<double> tableSizeNumber(const Json& value)
{
    return numberOrNumberText(&value, 0, maxTableCellSize);
}

std::optional<int> tableIndexNumber(const Json* value)
{
    const auto index = integralNumber(value, 0, maxTableSpan);
    return index ? std::optional<int>(int(*index)) : std::nullopt;
}

TableConfig TableConfig::fromJson(const Attributes& attributes)
{
    TableConfig config;
    // `field` still holds its default here, so leaving it alone is the fallback, and the debug
    // line prints the value really used. The border has its own lower limit: a stored 150 is
    // rejected as a border width but accepted as a column width.
    auto read = [&](const std::string& key, double& field, double max = maxTableCellSize) {
        const Json* value = attributes.find(key);
        if (!value)
            return;
        if (auto number = numberOrNumberText(value, 0, max)) {
            field = *number;
        } else {
            ScrivletEditorLog::editor().debug(
                QStringLiteral("TableConfig: %1 is not a number, using %2")
                    .arg(QString::fromStdString(key))
                    .arg(field));
        }
    };
    read(TableBlockKeys::colDefaultWidth, config.colDefaultWidth);
    read(TableBlockKeys::rowDefaultHeight, config.rowDefaultHeight);
    read(TableBlockKeys::colMinimumWidth, config.colMinimumWidth);
    read(TableBlockKeys::borderWidth, config.borderWidth, maxTableBorderWidth);
    return config;
}

Attributes TableConfig::toJson() const
{
    return Attributes{{TableBlockKeys::colDefaultWidth, colDefaultWidth},
                      {TableBlockKeys::rowDefaultHeight, rowDefaultHeight},
                      {TableBlockKeys::colMinimumWidth, colMinimumWidth}};
}

TableDefaults& tableDefaults()
{
    // Built on the first call and then shared by reference, so a write through it is seen by later
    // callers.
    static TableDefaults defaults;
    return defaults;
}

} // namespace scrivlet
