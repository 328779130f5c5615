/*
 * Writes ZIP archives by hand over zlib and reads them through libzip. ZipStreamWriter::add
 * compresses an entry, passes its header and data to a write callback and remembers its sizes,
 * checksum and offset; finish turns those records into the central directory, so it comes after
 * the last add and runs once. ZipWriter gathers the same output in a byte array. ZipReader lists
 * the names and declared sizes when constructed, then inflates an entry whole with read or in
 * pieces with Stream; both throw FormatException when the real size differs from the declared one.
 */
#include "features/archive/data/zip_archive.h"

#include "core/utils/exceptions.h"

#include <zip.h>
#include <zlib.h>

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

// Reports the archive's most recent libzip error, so it must be called before another libzip call
// on that archive can replace it.
[[noreturn]] void failZip(const QString& what, zip_t* archive)
{
    throw FormatException(what + QStringLiteral(": ") + libzipMessage(zip_get_error(archive)));
}

} // namespace

namespace {

// Signatures and fixed values of the ZIP format (APPNOTE 6.3).
constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t zip64EndSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint16_t zip64ExtraId = 0x0001;
constexpr std::uint16_t utf8NameFlag = 0x0800;
constexpr std::uint16_t deflated = 8;
constexpr std::uint16_t versionDeflate = 20;
constexpr std::uint16_t versionZip64 = 45;
/// Made on Unix (3) by a writer of version 4.5: the external attributes hold the file mode.
constexpr std::uint16_t madeBy = (3 << 8) | versionZip64;
/// Every entry is its owner's alone as an unzip writes it: a regular file rw-------, a folder
/// rwx------ (with the DOS folder bit).
constexpr std::uint32_t fileMode = 0100600u << 16;
constexpr std::uint32_t folderMode = (040700u << 16) | 0x10;
// In a 32-bit field this value means that the real one is in the ZIP64 data. A real value equal to
// it therefore counts as too large, hence the >= in the comparisons with it.
constexpr std::uint32_t max32 = 0xFFFFFFFFu;
constexpr std::uint16_t max16 = 0xFFFFu;

// Appends integers low byte first, as ZIP wants them, whatever the machine's own byte order:
// u32(0x04034b50) gives 50 4b 03 04. It holds a reference, so the target array must outlive it and
// may be cleared between writes.
class Bytes
{
public:
    explicit Bytes(QByteArray& out) : m_out(out) {}
    Bytes& u16(std::uint16_t v)
    {
        m_out.append(char(v & 0xFF)).append(char(v >> 8));
        return *this;
    }
    Bytes& u32(std::uint32_t v)
    {
        return u16(std::uint16_t(v & 0xFFFF)).u16(std::uint16_t(v >> 16));
    }
    Bytes& u64(std::uint64_t v)
    {
        return u32(std::uint32_t(v & max32)).u32(std::uint32_t(v >> 32));
    }
    Bytes& raw(QByteArrayView bytes)
    {
        m_out.append(bytes);
        return *this;
    }

private:
    QByteArray& m_out;
};

std::uint32_t clamp32(std::uint64_t v)
{
    return v >= max32 ? max32 : std::uint32_t(v);
}

} // namespace

/// One raw Deflate stream, reset for each entry instead of made anew (its window and tables
/// weigh some hundred kilobytes).
struct ZipStreamWriter::Deflater {
    z_stream stream{};
    Deflater()
    {
        // Negative window bits select raw Deflate without zlib's header and trailer, which is the
        // form ZIP entries hold.
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw StateError(QStringLiteral("Cannot start the ZIP compression"));
        }
    }
    ~Deflater() { deflateEnd(&stream); }
    // zlib's internal state points back to its z_stream and is freed by the destructor, so a
    // copied struct would neither work nor be released properly.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// The deflated bytes of `in`, into `out` (resized to fit them).
    void deflateAll(QByteArrayView in, QByteArray& out)
    {
        deflateReset(&stream);
        const std::size_t total = std::size_t(in.size());
        // This bound covers a stream compressed in one call. Sliced input may need more, and the
        // loop then adds room.
        out.resize(qsizetype(deflateBound(&stream, uLong(total))));
        // zlib counts in 32 bits: an entry past that goes through in slices.
        constexpr std::size_t slice = std::size_t(1) << 30;
        std::size_t inDone = 0;
        std::size_t outDone = 0;
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            // Without free output space deflate could make no progress and the loop would not end.
            if (outDone == std::size_t(out.size())) {
                out.resize(out.size() + qsizetype(slice));
            }
            const std::size_t giveIn = std::min(total - inDone, slice);
            const std::size_t giveOut = std::min(std::size_t(out.size()) - outDone, slice);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data())) + inDone;
            stream.avail_in = uInt(giveIn);
            stream.next_out = reinterpret_cast<Bytef*>(out.data()) + outDone;
            stream.avail_out = uInt(giveOut);
            // Z_FINISH is given once the rest of the input fits in this slice, and stays in force
            // on later rounds, as zlib requires, since what remains still fits. With 2.5 GiB, two
            // full slices go in with Z_NO_FLUSH and the last 0.5 GiB with Z_FINISH. Empty input
            // finishes at once and still yields a valid stream.
            status = deflate(&stream, inDone + giveIn == total ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR means that nothing could be done with the space offered; it is not
            // fatal, and the next round continues.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                throw StateError(QStringLiteral("Cannot compress a ZIP entry"));
            }
            // Counts what zlib really consumed and produced, not what was offered, so input left
            // over is offered again.
            inDone += giveIn - stream.avail_in;
            outDone += giveOut - stream.avail_out;
        }
        out.resize(qsizetype(outDone));
    }
};

ZipStreamWriter::ZipStreamWriter(Write write, const QDateTime& modified)
    : m_write(std::move(write)), m_deflater(std::make_unique<Deflater>())
{
    // DOS times count from 1980 in steps of two seconds.
    const QDateTime local = modified.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (date.year() >= 1980 && date.year() <= 2107) {
        // Seven bits of year, four of month, five of day, which is why the years end at 2107 (1980
        // + 127). 2024-03-15 gives (44 << 9) | (3 << 5) | 15 = 22639.
        m_dosDate = std::uint16_t(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
        m_dosTime = std::uint16_t((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    } else {
        // 1 January 1980, the earliest date the format can hold; month and day count from 1, so
        // zero would not be a date. An invalid QDateTime ends here too.
        m_dosDate = (1 << 5) | 1;
    }
}

// Defined here because unique_ptr needs the complete Deflater type to delete it.
ZipStreamWriter::~ZipStreamWriter() = default;

// The one way out for archive bytes. Entry offsets and the directory's position come from
// m_offset, so bytes sent past this method would make them wrong.
void ZipStreamWriter::emit(QByteArrayView bytes)
{
    m_write(bytes);
    m_offset += std::uint64_t(bytes.size());
}

// Compresses the whole entry before writing anything, because the local header precedes the data
// and already holds the checksum and compressed size. The callback then receives the header and
// the data in that order.
void ZipStreamWriter::add(const QString& name, QByteArrayView bytes)
{
    if (m_finished) {
        throw StateError(QStringLiteral("The ZIP archive is already finished"));
    }
    Entry entry;
    entry.name = name.toUtf8();
    // The header stores the name's length in 16 bits, counted in UTF-8 bytes and not in
    // characters.
    if (entry.name.size() > max16) {
        throw ArgumentError(QStringLiteral("A ZIP entry name is too long"));
    }
    entry.size = std::uint64_t(bytes.size());
    entry.crc = std::uint32_t(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), std::size_t(bytes.size())));
    m_deflater->deflateAll(bytes, m_buffer);
    entry.compressed = std::uint64_t(m_buffer.size());
    entry.offset = m_offset;

    // A local header with ZIP64 data must give both sizes there, even if one would fit. An entry
    // of 5 GiB that deflates to 1 GiB gets 0xFFFFFFFF in both 32-bit fields and a 20-byte extra
    // field: 4 bytes of id and length, then two 64-bit sizes.
    const bool zip64 = entry.size >= max32 || entry.compressed >= max32;
    QByteArray header;
    Bytes out(header);
    out.u32(localHeaderSignature)
        .u16(zip64 ? versionZip64 : versionDeflate)
        .u16(utf8NameFlag)
        .u16(deflated)
        .u16(m_dosTime)
        .u16(m_dosDate)
        .u32(entry.crc)
        .u32(zip64 ? max32 : std::uint32_t(entry.compressed))
        .u32(zip64 ? max32 : std::uint32_t(entry.size))
        .u16(std::uint16_t(entry.name.size()))
        .u16(zip64 ? 20 : 0)
        .raw(entry.name);
    if (zip64) {
        out.u16(zip64ExtraId).u16(16).u64(entry.size).u64(entry.compressed);
    }
    emit(header);
    emit(m_buffer);
    // A big entry's buffer is not kept for the small ones after it.
    if (m_buffer.capacity() > (qsizetype(1) << 20)) {
        m_buffer = QByteArray();
    }
    // Recorded after both writes, so an entry whose write threw is not listed in the directory.
    m_entries.push_back(std::move(entry));
}

// Writes the central directory, the ZIP64 records when needed, and the end record. An archive
// without entries is just the 22-byte end record.
void ZipStreamWriter::finish()
{
    if (m_finished) {
        throw StateError(QStringLiteral("The ZIP archive is already finished"));
    }
    // Set before any output: if the callback throws part-way, a second finish or a further add is
    // refused instead of writing after a partial directory.
    m_finished = true;
    const std::uint64_t directoryStart = m_offset;
    QByteArray directory;
    Bytes out(directory);
    for (const Entry& e : m_entries) {
        // Unlike the local header, the directory's extra field holds just the values that do not
        // fit, in this fixed order; a reader tells which by the 0xFFFFFFFF fields. A small entry
        // at offset 5 GiB has the offset alone: 8 bytes of data, 12 with id and length.
        QByteArray extra;
        Bytes extraOut(extra);
        if (e.size >= max32) {
            extraOut.u64(e.size);
        }
        if (e.compressed >= max32) {
            extraOut.u64(e.compressed);
        }
        if (e.offset >= max32) {
            extraOut.u64(e.offset);
        }
        const bool zip64 = !extra.isEmpty();
        const bool folder = e.name.endsWith('/');
        out.u32(centralHeaderSignature)
            .u16(madeBy)
            .u16(zip64 ? versionZip64 : versionDeflate)
            .u16(utf8NameFlag)
            .u16(deflated)
            .u16(m_dosTime)
            .u16(m_dosDate)
            .u32(e.crc)
            .u32(clamp32(e.compressed))
            .u32(clamp32(e.size))
            .u16(std::uint16_t(e.name.size()))
            .u16(zip64 ? std::uint16_t(4 + extra.size()) : 0)
            .u16(0) // comment
            .u16(0) // disk
            .u16(0) // internal attributes
            .u32(folder ? folderMode : fileMode)
            .u32(clamp32(e.offset))
            .raw(e.name);
        if (zip64) {
            out.u16(zip64ExtraId).u16(std::uint16_t(extra.size())).raw(extra);
        }
        // Handed on in pieces: the directory of a large vault is not held twice.
        if (directory.size() >= (qsizetype(1) << 20)) {
            emit(directory);
            directory.clear();
        }
    }
    const std::uint64_t count = m_entries.size();
    // The pieces already emitted plus the part still held. With 1,048,600 bytes emitted since
    // directoryStart and 300 in the buffer it is 1,048,900. It must be computed before the end
    // records join the same buffer.
    const std::uint64_t directorySize = m_offset + std::uint64_t(directory.size()) - directoryStart;
    // As with the 32-bit fields, a count of exactly 65,535 already needs the ZIP64 records,
    // because that value is the marker.
    const bool zip64 = count >= max16 || directorySize >= max32 || directoryStart >= max32;
    if (zip64) {
        // The ZIP64 end record follows the directory directly; the locator after it stores this
        // position so that a reader coming from the end of the archive can find it.
        const std::uint64_t recordAt = directoryStart + directorySize;
        // The record's size field leaves out the signature and itself: two versions (4), two disk
        // numbers (8) and four 64-bit values (32) make 44.
        out.u32(zip64EndSignature)
            .u64(44)
            .u16(madeBy)
            .u16(versionZip64)
            .u32(0)
            .u32(0)
            .u64(count)
            .u64(count)
            .u64(directorySize)
            .u64(directoryStart);
        out.u32(zip64LocatorSignature).u32(0).u64(recordAt).u32(1);
    }
    out.u32(endSignature)
        .u16(0)
        .u16(0)
        .u16(count >= max16 ? max16 : std::uint16_t(count))
        .u16(count >= max16 ? max16 : std::uint16_t(count))
        .u32(clamp32(directorySize))
        .u32(clamp32(directoryStart))
        .u16(0);
    emit(directory);
    m_entries.clear();
    m_entries.shrink_to_fit();
}

// The callback keeps `this`, so a ZipWriter has to stay at one address for as long as its stream
// may write.
ZipWriter::ZipWriter() : m_stream([this](QByteArrayView bytes) { m_out.append(bytes); }) {}

ZipWriter::~ZipWriter() = default;

void ZipWriter::add(const QString& name, QByteArray bytes)
{
    m_stream.add(name, bytes);
}

// Gives the archive away and leaves m_out empty. A second call throws StateError from the stream.
QByteArray ZipWriter::finish()
{
    m_stream.finish();
    return std::exchange(m_out, QByteArray());
}

// libzip reads from the caller's bytes without copying or freeing them (the 0 argument), so they
// must stay alive and unchanged as long as the reader.
ZipReader::ZipReader(QByteArrayView bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes.data(), zip_uint64_t(bytes.size()), 0, &error);
    if (source != nullptr) {
        m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (m_archive == nullptr) {
            // A successful open takes over the source; after a failed one it still belongs to this
            // constructor.
            zip_source_free(source);
        }
    }
    if (m_archive == nullptr) {
        // Copied before zip_error_fini, which may free the text.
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
        // libzip marks which stat fields it could fill in. The later size checks rest on the
        // declared size, so an entry without one fails the whole archive.
        if (zip_stat_index(m_archive, zip_uint64_t(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
            // The destructor does not run when a constructor throws, so the archive is released
            // here.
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

// Adds up declared sizes without inflating anything, so it can be asked before any entry is read.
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
    // Leaves room for the extra byte, so that size + 1 still fits in qsizetype.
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
    // zip_fread may return less than asked, so it is repeated until the buffer is full or the
    // entry ends.
    while (total < zip_int64_t(bytes.size())) {
        const zip_int64_t got =
            zip_fread(file, bytes.data() + total, zip_uint64_t(bytes.size() - total));
        if (got < 0) {
            // Taken before zip_fclose, which frees the file handle together with its error.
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
    // For a declared size of 100 the buffer holds 101 bytes: a total of 101 shows an entry that is
    // too long, and 90 one that is too short.
    if (total != zip_int64_t(entry.size)) {
        throw FormatException(QStringLiteral("Entry size does not match its header: ") +
                              entry.name);
    }
    bytes.truncate(qsizetype(total));
    return bytes;
}

// The file handle belongs to the reader's archive, so the ZipReader must outlive the stream.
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

// Returns the next bytes, perhaps fewer than `capacity`, and 0 at the end. `capacity` must be
// above zero: a read that yields nothing before the declared end is taken for a short entry and
// throws.
std::size_t ZipReader::Stream::read(char* into, std::size_t capacity)
{
    // One byte beyond the declared size is asked for at the end, to see an entry that
    // inflates to more than it says.
    const std::uint64_t declaredLeft =
        m_position <= m_entry.size ? m_entry.size - m_position + 1 : 1;
    // With 64 KiB pieces, an entry of 100,000 bytes is asked for 65,536, then for 34,465 (one more
    // than the 34,464 left), then for 1, which returns 0 and ends it.
    const auto wanted = zip_uint64_t(std::min<std::uint64_t>(capacity, declaredLeft));
    const zip_int64_t got = zip_fread(m_file, into, wanted);
    if (got < 0) {
        throw FormatException(QStringLiteral("Cannot inflate ") + m_entry.name +
                              QStringLiteral(": ") + libzipMessage(zip_file_get_error(m_file)));
    }
    m_position += std::uint64_t(got);
    // Checked on each call, so excess bytes are never reported to the caller as read, and an entry
    // that stops early does not look like a normal end.
    if (m_position > m_entry.size || (got == 0 && m_position != m_entry.size)) {
        throw FormatException(QStringLiteral("Entry size does not match its header: ") +
                              m_entry.name);
    }
    return std::size_t(got);
}

} // namespace varnel
