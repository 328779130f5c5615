/*
 * Opens exported files for tests using libsodium and libzip alone, so that a result does not lean
 * on the application's own code. A password container is decrypted to the ZIP bytes inside it, and
 * those bytes can then be read into a list of entries. A wrong password or a damaged container
 * gives no value, while a failing library call or a broken ZIP throws. The functions share no
 * state.
 */
#include "vx_archive_reader.h"

#include <sodium.h>
#include <zip.h>

#include <memory>
#include <stdexcept>

namespace varnel::test {

namespace {

const unsigned char* archiveBytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

} // namespace

bool isVxContainer(QByteArrayView file)
{
    return file.size() >= 5 && file.first(4) == "VXEX";
}

std::optional<QByteArray> openVxContainer(QByteArrayView file, const QString& password)
{
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot start");
    }
    constexpr qsizetype headerBytes = 4 + 1 + 16;
    constexpr qsizetype nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr qsizetype tagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // The smallest file let through has 21 + 24 + 16 = 61 bytes and holds 0 bytes of plaintext.
    // Below that the slices would leave the view and the plaintext size would be negative.
    if (!isVxContainer(file) || file.size() < headerBytes + nonceBytes + tagBytes) {
        return std::nullopt;
    }
    const QByteArrayView salt = file.sliced(5, 16);
    const QByteArray secret = password.toUtf8();
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    // The passes and memory must equal those used in writing, because other figures derive another
    // key. Failure here says nothing about the password, so it throws instead of returning none.
    if (crypto_pwhash(key, sizeof key, secret.constData(), std::size_t(secret.size()),
                      archiveBytes(salt), 3, 67108864, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("Argon2id ran out of memory");
    }
    const QByteArrayView nonce = file.sliced(headerBytes, nonceBytes);
    const QByteArrayView cipher = file.sliced(headerBytes + nonceBytes);
    QByteArray plain(cipher.size() - tagBytes, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    const int result = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, archiveBytes(cipher),
        std::size_t(cipher.size()), nullptr, 0, archiveBytes(nonce), key);
    // Wiped before the result is looked at, so that neither way out leaves the key on the stack.
    sodium_memzero(key, sizeof key);
    if (result != 0) {
        return std::nullopt;
    }
    plain.resize(qsizetype(plainLength));
    return plain;
}

std::vector<VxEntry> readZipEntries(QByteArrayView zip)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes with the caller: libzip reads them in place, so the view must outlive
    // the archive.
    zip_source_t* source =
        zip_source_buffer_create(zip.data(), zip_uint64_t(zip.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw std::runtime_error("cannot read the bytes");
    }
    zip_t* raw = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!raw) {
        const std::string message = zip_error_strerror(&error);
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it. The message is copied first, as its text belongs to the error.
        zip_source_free(source);
        zip_error_fini(&error);
        throw std::runtime_error("not a ZIP archive: " + message);
    }
    zip_error_fini(&error);
    // Closes without writing on every way out, the throws in the loop included.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> archive(raw, &zip_discard);
    std::vector<VxEntry> entries;
    const zip_int64_t count = zip_get_num_entries(raw, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(raw, zip_uint64_t(i), 0, &stat) != 0) {
            throw std::runtime_error("cannot read an entry");
        }
        VxEntry entry{.name = stat.name, .bytes = {}, .method = stat.comp_method};
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(raw, zip_uint64_t(i), 0, &opsys, &attributes) != 0) {
            throw std::runtime_error("cannot read the attributes of " + entry.name);
        }
        entry.system = opsys;
        entry.externalAttributes = attributes;
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(raw, zip_uint64_t(i), 0), &zip_fclose);
        if (!file) {
            throw std::runtime_error("cannot open entry " + entry.name);
        }
        entry.bytes.resize(qsizetype(stat.size));
        // A short read counts as a failure too, so an entry is kept only at its full unpacked
        // size.
        if (zip_fread(file.get(), entry.bytes.data(), stat.size) != zip_int64_t(stat.size)) {
            throw std::runtime_error("cannot inflate entry " + entry.name);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace varnel::test
