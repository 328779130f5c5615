#include "features/archive/data/zip_archive.h"

#include "core/utils/exceptions.h"

#include <zip.h>

#include <limits>

namespace varnel {

namespace {

QString libzipMessage(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

[[noreturn]] void failZip(const QString& what, zip_t* archive)
{
    throw FormatException(what + QStringLiteral(": ") + libzipMessage(zip_get_error(archive)));
}

} // namespace

ZipWriter::ZipWriter()
{
    zip_error_t error;
    zip_error_init(&error);
    m_source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (m_source == nullptr) {
        const QString message = libzipMessage(&error);
        zip_error_fini(&error);
        throw StateError(QStringLiteral("Cannot start a ZIP archive: ") + message);
    }
    // The source outlives the archive: it holds the encoded bytes after zip_close.
    zip_source_keep(m_source);
    m_archive = zip_open_from_source(m_source, ZIP_TRUNCATE, &error);
    if (m_archive == nullptr) {
        const QString message = libzipMessage(&error);
        zip_error_fini(&error);
        zip_source_free(m_source);
        throw StateError(QStringLiteral("Cannot start a ZIP archive: ") + message);
    }
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter()
{
    if (m_archive != nullptr) {
        zip_discard(m_archive);
    }
    if (m_source != nullptr) {
        zip_source_free(m_source);
    }
}

void ZipWriter::add(const QString& name, QByteArray bytes)
{
    m_buffers.push_back(std::move(bytes));
    const QByteArray& data = m_buffers.back();
    zip_source_t* source =
        zip_source_buffer(m_archive, data.constData(), zip_uint64_t(data.size()), 0);
    if (source == nullptr) {
        failZip(QStringLiteral("Cannot add ") + name, m_archive);
    }
    const QByteArray utf8Name = name.toUtf8();
    const zip_int64_t index =
        zip_file_add(m_archive, utf8Name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        failZip(QStringLiteral("Cannot add ") + name, m_archive);
    }
    if (zip_set_file_compression(m_archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0) {
        failZip(QStringLiteral("Cannot compress ") + name, m_archive);
    }
}

QByteArray ZipWriter::finish()
{
    if (zip_close(m_archive) != 0) {
        failZip(QStringLiteral("Cannot write the ZIP archive"), m_archive);
    }
    m_archive = nullptr;
    m_buffers.clear();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(m_source, &stat) != 0 || zip_source_open(m_source) != 0) {
        throw StateError(QStringLiteral("Cannot read the ZIP archive back"));
    }
    QByteArray out(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(m_source, out.data(), stat.size);
    zip_source_close(m_source);
    if (read != zip_int64_t(stat.size)) {
        throw StateError(QStringLiteral("Cannot read the ZIP archive back"));
    }
    return out;
}

ZipReader::ZipReader(QByteArrayView bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes.data(), zip_uint64_t(bytes.size()), 0, &error);
    if (source != nullptr) {
        m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (m_archive == nullptr) {
            zip_source_free(source);
        }
    }
    if (m_archive == nullptr) {
        const QString message = libzipMessage(&error);
        zip_error_fini(&error);
        throw FormatException(QStringLiteral("Not a ZIP archive: ") + message);
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    m_entries.reserve(std::size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive, zip_uint64_t(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
            zip_discard(m_archive);
            throw FormatException(QStringLiteral("Not a ZIP archive: an unreadable entry"));
        }
        const QString name = QString::fromUtf8(stat.name);
        m_entries.push_back(
            Entry{.name = name, .size = stat.size, .isDirectory = name.endsWith(QLatin1Char('/'))});
    }
}

ZipReader::~ZipReader()
{
    zip_discard(m_archive);
}

std::uint64_t ZipReader::totalSize() const
{
    std::uint64_t total = 0;
    for (const Entry& entry : m_entries) {
        // Saturates: a sum that wraps would let a huge archive pass as small.
        total = entry.size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + entry.size;
    }
    return total;
}

QByteArray ZipReader::read(std::size_t index) const
{
    const Entry& entry = m_entries.at(index);
    if (entry.size > std::uint64_t(std::numeric_limits<qsizetype>::max() - 1)) {
        throw FormatException(QStringLiteral("Entry too large: ") + entry.name);
    }
    zip_file_t* file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (file == nullptr) {
        failZip(QStringLiteral("Cannot open ") + entry.name, m_archive);
    }
    // One byte more than declared shows an entry that inflates beyond its size.
    QByteArray bytes(qsizetype(entry.size) + 1, Qt::Uninitialized);
    zip_int64_t total = 0;
    while (total < zip_int64_t(bytes.size())) {
        const zip_int64_t got =
            zip_fread(file, bytes.data() + total, zip_uint64_t(bytes.size() - total));
        if (got < 0) {
            const QString message = libzipMessage(zip_file_get_error(file));
            zip_fclose(file);
            throw FormatException(QStringLiteral("Cannot inflate ") + entry.name +
                                  QStringLiteral(": ") + message);
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    zip_fclose(file);
    if (total != zip_int64_t(entry.size)) {
        throw FormatException(QStringLiteral("Entry size does not match its header: ") +
                              entry.name);
    }
    bytes.truncate(qsizetype(total));
    return bytes;
}

} // namespace varnel
