#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct zip;
struct zip_file;
struct zip_source;

namespace varnel {

/// Builds a ZIP in memory with libzip: entries in the order added, UTF-8 names, Deflate, each a
/// Unix file of mode 0600.
/// libzip writes the archive straight into the buffer `finish` returns.
class ZipWriter
{
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// The bytes are kept until `finish`.
    void add(const QString& name, QByteArray bytes);
    /// Encodes the archive; the writer is spent afterwards.
    QByteArray finish();

private:
    struct Sink;
    std::unique_ptr<Sink> m_sink;
    zip_source* m_source = nullptr;
    zip* m_archive = nullptr;
    std::vector<QByteArray> m_buffers;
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
