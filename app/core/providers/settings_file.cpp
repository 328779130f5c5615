/*
 * Keeps the settings in one JSON file under the data root, with a top-level member for each
 * section. Writing a section parses the file again, replaces that one member and writes the whole
 * root back, which carries the other parsed sections over. The asynchronous calls go through one
 * shared queue and leave the file work to their `Now` counterparts.
 */
#include "core/providers/settings_file.h"

#include "core/providers/settings_text.h"
#include "core/storage/private_files.h"
#include "core/utils/exceptions.h"
#include "core/vault_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnel {

namespace {

// The root is an empty object both for a missing file and for one that cannot be read or parsed;
// the flags let a writer tell these cases apart.
struct Parsed {
    bool exists = false;
    bool readable = false;
    /// A member was left out for nesting too deep.
    bool refused = false;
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
    auto root = parseSettingsText(file.readAll(), &parsed.refused);
    if (!root) {
        return parsed;
    }
    parsed.readable = true;
    parsed.root = std::move(*root);
    return parsed;
}

} // namespace

const QString SettingsFile::fileName = QStringLiteral("varnel_settings.json");

SettingsFile::SettingsFile(QString dataRoot) : m_dataRoot(std::move(dataRoot)) {}

QString SettingsFile::_getFile()
{
    if (m_file.has_value()) {
        return *m_file;
    }
    if (m_dataRoot.isEmpty()) {
        throw FileSystemException(QStringLiteral("Documents folder not found"), QString());
    }
    // The path is remembered only after this call returns, so if it throws, the next call tries
    // again.
    ensurePrivateFolder(m_dataRoot);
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
    if (parsed.exists && (!parsed.readable || parsed.refused)) {
        // The write replaces every setting, or drops a member that was refused: keep what was
        // there for the user to recover.
        const QString backup = path + QStringLiteral(".bak");
        // QFile::copy does not overwrite an existing file, so an earlier backup has to go first.
        QFile::remove(backup);
        if (QFile::copy(path, backup)) {
            ensurePrivateFile(backup);
        }
    }
    parsed.root[name.toStdString()] = section;
    // With the replace handler, invalid UTF-8 in a string is written as the replacement character;
    // the default handler would throw and the write below would not happen.
    const std::string text =
        parsed.root.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    writePrivateFile(path, QByteArrayView(text.data(), qsizetype(text.size())));
}

QCoro::Task<nlohmann::ordered_json> SettingsFile::read()
{
    return m_queue.run<nlohmann::ordered_json>(
        [this]() -> QCoro::Task<nlohmann::ordered_json> { co_return readNow(); });
}

QCoro::Task<void> SettingsFile::writeSection(QString name, nlohmann::ordered_json section)
{
    // The name and section are captured by value, so the job does not depend on this call's
    // parameters still existing when it runs.
    return m_queue.run<void>([this, name, section]() -> QCoro::Task<void> {
        writeSectionNow(name, section);
        co_return;
    });
}

const ProviderKey<std::shared_ptr<SettingsFile>> settingsFileProvider{
    QStringLiteral("settingsFileProvider"), [](ProviderRef& ref) {
        // The environment is watched, not just read: when it changes, this object is dropped and
        // the next read makes one for the new data root.
        return std::make_shared<SettingsFile>(
            ref.watch(vaultEnvironmentProvider).storage.dataRootIfAvailable());
    }};

} // namespace varnel
