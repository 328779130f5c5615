#include "core/providers/settings_file.h"

#include "core/utils/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace varnel {

namespace {

struct Parsed {
    bool exists = false;
    bool readable = false;
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
};

Parsed parseFile(const QString& path)
{
    Parsed parsed;
    QFile file(path);
    if (!file.exists()) {
        return parsed;
    }
    parsed.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        return parsed;
    }
    const QByteArray bytes = file.readAll();
    auto root = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return parsed;
    }
    parsed.readable = true;
    parsed.root = std::move(root);
    return parsed;
}

} // namespace

const QString SettingsFile::fileName = QStringLiteral("varnel_settings.json");

SettingsFile::SettingsFile(QString dataRoot) : m_dataRoot(std::move(dataRoot)) {}

QString SettingsFile::defaultDataRoot()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        return {};
    }
    return QDir(documents).filePath(QStringLiteral("varnel"));
}

QString SettingsFile::_getFile()
{
    if (m_file.has_value()) {
        return *m_file;
    }
    if (m_dataRoot.isEmpty()) {
        throw FileSystemException(QStringLiteral("Documents folder not found"), QString());
    }
    if (!QDir().mkpath(m_dataRoot)) {
        throw FileSystemException(QStringLiteral("Creation failed"), m_dataRoot);
    }
    m_file = QDir(m_dataRoot).filePath(fileName);
    return *m_file;
}

nlohmann::ordered_json SettingsFile::readNow()
{
    return parseFile(_getFile()).root;
}

void SettingsFile::writeSectionNow(const QString& name, const nlohmann::ordered_json& section)
{
    const QString path = _getFile();
    Parsed parsed = parseFile(path);
    if (parsed.exists && !parsed.readable) {
        // The write replaces every setting: keep what was there for the user to recover.
        const QString backup = path + QStringLiteral(".bak");
        QFile::remove(backup);
        QFile::copy(path, backup);
    }
    parsed.root[name.toStdString()] = section;
    const std::string text =
        parsed.root.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileSystemException(QStringLiteral("Cannot open file"), path);
    }
    file.write(text.data(), qint64(text.size()));
    if (!file.commit()) {
        throw FileSystemException(QStringLiteral("Cannot write file"), path);
    }
}

QCoro::Task<nlohmann::ordered_json> SettingsFile::read()
{
    return m_queue.run<nlohmann::ordered_json>(
        [this]() -> QCoro::Task<nlohmann::ordered_json> { co_return readNow(); });
}

QCoro::Task<void> SettingsFile::writeSection(QString name, nlohmann::ordered_json section)
{
    return m_queue.run<void>([this, name, section]() -> QCoro::Task<void> {
        writeSectionNow(name, section);
        co_return;
    });
}

const ProviderKey<std::shared_ptr<SettingsFile>> settingsFileProvider{
    QStringLiteral("settingsFileProvider"),
    [](ProviderRef&) { return std::make_shared<SettingsFile>(SettingsFile::defaultDataRoot()); }};

} // namespace varnel
