#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct zip;
struct zip_file;

namespace varnel {

/// Writes a ZIP archive as a stream: each entry is deflated and handed to `write` when it is
/// added, so that only the central directory (a few dozen bytes per entry) waits for `finish`.
/// Entries in the order added, UTF-8 names, Deflate, each its owner's alone (mode 0600, a folder
/// 0700); ZIP64 records where sizes, offsets or the number of entries need them. A name ending
/// in "/" is a folder. Used on one thread at a time.
class ZipStreamWriter
{
public:
    /// Takes the archive's bytes in order; what it throws ends the archive.
    using Write = std::function<void(QByteArrayView)>;

    /// `modified` stamps every entry (local time, in whole seconds of two).
    explicit ZipStreamWriter(Write write, const QDateTime& modified = QDateTime::currentDateTime());
    ~ZipStreamWriter();
    ZipStreamWriter(const ZipStreamWriter&) = delete;
    ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

    void add(const QString& name, QByteArrayView bytes);
    /// Writes the central directory; the writer is spent afterwards.
    void finish();
    /// The bytes handed to `write` so far.
    std::uint64_t written() const { return m_offset; }

private:
    struct Entry {
        QByteArray name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
    };
    void emit(QByteArrayView bytes);

    Write m_write;
    std::uint16_t m_dosTime = 0;
    std::uint16_t m_dosDate = 0;
    std::vector<Entry> m_entries;
    std::uint64_t m_offset = 0;
    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
    QByteArray m_buffer;
    bool m_finished = false;
};

/// Builds a ZIP in memory, as `ZipStreamWriter` writes it.
class ZipWriter
{
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// Deflates the bytes into the archive at once.
    void add(const QString& name, QByteArray bytes);
    /// The archive; the writer is spent afterwards.
    QByteArray finish();

private:
    QByteArray m_out;
    ZipStreamWriter m_stream;
};

/// Reads a ZIP held in memory. Every entry is read into a buffer of the size its header
/// declares; one that inflates to more (or less) is refused.
class ZipReader
{
public:
    struct Entry {
        QString name;
        /// The inflated size the archive declares.
        std::uint64_t size = 0;
        bool isDirectory = false;
    };

    /// Throws FormatException when the bytes are not a ZIP archive. The bytes must outlive
    /// the reader.
    explicit ZipReader(QByteArrayView bytes);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<Entry>& entries() const { return m_entries; }
    /// The sum of the declared sizes of all entries.
    std::uint64_t totalSize() const;
    /// Throws FormatException when the entry cannot be inflated or its size is not the one
    /// declared.
    [[nodiscard]] QByteArray read(std::size_t index) const;

    /// One entry inflated piece by piece, so that what is kept of it, not the entry, bounds the
    /// memory it takes. Not to be used on two threads at once, nor beside other reads of the
    /// same reader.
    class Stream
    {
    public:
        Stream(const ZipReader& zip, std::size_t index);
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        /// Up to `capacity` more bytes, 0 at the end. Throws FormatException when the entry
        /// cannot be inflated or inflates to another size than the one declared.
        [[nodiscard]] std::size_t read(char* into, std::size_t capacity);
        /// The bytes inflated so far.
        std::uint64_t position() const { return m_position; }

    private:
        const Entry& m_entry;
        zip_file* m_file = nullptr;
        std::uint64_t m_position = 0;
    };

private:
    zip* m_archive = nullptr;
    std::vector<Entry> m_entries;
};

} // namespace varnel
