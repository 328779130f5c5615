#include "features/archive/data/zip_archive.h"

#include "core/utils/exceptions.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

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

/// The archive's own storage: a byte buffer libzip writes into (with the seeks back it makes
/// to complete local headers) and can read back. Unlike libzip's buffer source, which keeps
/// its output in fragments, the written bytes end up in one QByteArray that `finish` hands out
/// without another copy of the whole archive.
struct ZipWriter::Sink {
    QByteArray committed;
    QByteArray written;
    zip_uint64_t writeOffset = 0;
    zip_uint64_t readOffset = 0;
    /// What the added entries weigh: deflate seldom gives more, so one reservation usually holds
    /// the whole archive.
    zip_uint64_t expectedSize = 0;
    zip_error_t error{};

    Sink() { zip_error_init(&error); }
    ~Sink() { zip_error_fini(&error); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    zip_int64_t fail(int code)
    {
        zip_error_set(&error, code, 0);
        return -1;
    }

    zip_int64_t write(const void* data, zip_uint64_t length)
    {
        const zip_uint64_t end = writeOffset + length;
        if (end > zip_uint64_t(std::numeric_limits<qsizetype>::max())) {
            return fail(ZIP_ER_MEMORY);
        }
        if (end > zip_uint64_t(written.size())) {
            written.resize(qsizetype(end));
        }
        std::memcpy(written.data() + writeOffset, data, length);
        writeOffset = end;
        return zip_int64_t(length);
    }

    zip_int64_t read(void* data, zip_uint64_t length)
    {
        const zip_uint64_t size = zip_uint64_t(committed.size());
        const zip_uint64_t count = readOffset >= size ? 0 : std::min(length, size - readOffset);
        std::memcpy(data, committed.constData() + readOffset, count);
        readOffset += count;
        return zip_int64_t(count);
    }

    static zip_int64_t seek(zip_uint64_t& offset, zip_uint64_t size, void* data,
                            zip_uint64_t length, zip_error_t* error)
    {
        const zip_int64_t to = zip_source_seek_compute_offset(offset, size, data, length, error);
        if (to < 0) {
            return -1;
        }
        offset = zip_uint64_t(to);
        return 0;
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd)
    {
        auto& sink = *static_cast<Sink*>(self);
        switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &sink.error);
            if (stat == nullptr) {
                return -1;
            }
            zip_stat_init(stat);
            stat->size = zip_uint64_t(sink.committed.size());
            stat->comp_size = stat->size;
            stat->comp_method = ZIP_CM_STORE;
            stat->encryption_method = ZIP_EM_NONE;
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                          ZIP_STAT_ENCRYPTION_METHOD;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            sink.readOffset = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return sink.read(data, length);
        case ZIP_SOURCE_SEEK:
            return seek(sink.readOffset, zip_uint64_t(sink.committed.size()), data, length,
                        &sink.error);
        case ZIP_SOURCE_TELL:
            return zip_int64_t(sink.readOffset);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            sink.written = QByteArray();
            if (sink.expectedSize < zip_uint64_t(std::numeric_limits<qsizetype>::max())) {
                sink.written.reserve(qsizetype(sink.expectedSize));
            }
            sink.writeOffset = 0;
            return 0;
        case ZIP_SOURCE_WRITE:
            return sink.write(data, length);
        case ZIP_SOURCE_SEEK_WRITE:
            return seek(sink.writeOffset, zip_uint64_t(sink.written.size()), data, length,
                        &sink.error);
        case ZIP_SOURCE_TELL_WRITE:
            return zip_int64_t(sink.writeOffset);
        case ZIP_SOURCE_COMMIT_WRITE:
            sink.committed = std::move(sink.written);
            sink.written = QByteArray();
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            sink.written = QByteArray();
            return 0;
        case ZIP_SOURCE_REMOVE:
            sink.committed = QByteArray();
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&sink.error, data, length);
        case ZIP_SOURCE_FREE:
            // The writer owns the sink and frees it after the source.
            return 0;
        default:
            return sink.fail(ZIP_ER_OPNOTSUPP);
        }
    }
};

ZipWriter::ZipWriter() : m_sink(std::make_unique<Sink>())
{
    zip_error_t error;
    zip_error_init(&error);
    m_source = zip_source_function_create(&Sink::callback, m_sink.get(), &error);
    if (m_source == nullptr) {
        const QString message = libzipMessage(&error);
        zip_error_fini(&error);
        throw StateError(QStringLiteral("Cannot start a ZIP archive: ") + message);
    }
    // The source outlives the archive: zip_close would free it otherwise.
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
    // A regular file for its owner alone (rw-------): what an unzip writes of the notes is
    // then no one else's to read.
    constexpr zip_uint32_t ownerOnlyFile = 0100600;
    if (zip_file_set_external_attributes(m_archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         ownerOnlyFile << 16) != 0) {
        failZip(QStringLiteral("Cannot set the attributes of ") + name, m_archive);
    }
    // The entry's bytes, its local header and central directory record (fixed parts and name),
    // and room for what Deflate adds to bytes that do not compress.
    constexpr zip_uint64_t headers = 30 + 46 + 64;
    m_sink->expectedSize += zip_uint64_t(data.size()) + 2 * zip_uint64_t(utf8Name.size()) + headers;
}

QByteArray ZipWriter::finish()
{
    if (zip_close(m_archive) != 0) {
        failZip(QStringLiteral("Cannot write the ZIP archive"), m_archive);
    }
    m_archive = nullptr;
    m_buffers.clear();
    QByteArray out = std::exchange(m_sink->committed, QByteArray());
    // Well-compressed entries leave much of the reservation unused: give it back.
    if (out.capacity() - out.size() > out.size() / 4) {
        out.squeeze();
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

ZipReader::Stream::Stream(const ZipReader& zip, std::size_t index)
    : m_entry(zip.m_entries.at(index))
{
    m_file = zip_fopen_index(zip.m_archive, zip_uint64_t(index), 0);
    if (m_file == nullptr) {
        failZip(QStringLiteral("Cannot open ") + m_entry.name, zip.m_archive);
    }
}

ZipReader::Stream::~Stream()
{
    zip_fclose(m_file);
}

std::size_t ZipReader::Stream::read(char* into, std::size_t capacity)
{
    // One byte beyond the declared size is asked for at the end, to see an entry that
    // inflates to more than it says.
    const std::uint64_t declaredLeft =
        m_position <= m_entry.size ? m_entry.size - m_position + 1 : 1;
    const auto wanted = zip_uint64_t(std::min<std::uint64_t>(capacity, declaredLeft));
    const zip_int64_t got = zip_fread(m_file, into, wanted);
    if (got < 0) {
        throw FormatException(QStringLiteral("Cannot inflate ") + m_entry.name +
                              QStringLiteral(": ") + libzipMessage(zip_file_get_error(m_file)));
    }
    m_position += std::uint64_t(got);
    if (m_position > m_entry.size || (got == 0 && m_position != m_entry.size)) {
        throw FormatException(QStringLiteral("Entry size does not match its header: ") +
                              m_entry.name);
    }
    return std::size_t(got);
}

} // namespace varnel
