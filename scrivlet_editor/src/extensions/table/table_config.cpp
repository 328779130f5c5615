#include "extensions/table/table_config.h"

#include "extensions/table/table_keys.h"
#include "infra/pure/scrivlet_editor_log.h"

#include <cmath>

namespace scrivlet {

std::optional<double> tableSizeNumber(const Json& value)
{
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        number = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

TableConfig TableConfig::fromJson(const Attributes& attributes)
{
    TableConfig config;
    auto read = [&](const std::string& key, double& field) {
        const Json* value = attributes.find(key);
        if (!value)
            return;
        if (auto number = tableSizeNumber(*value)) {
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
    read(TableBlockKeys::borderWidth, config.borderWidth);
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
    static TableDefaults defaults;
    return defaults;
}

} // namespace scrivlet
