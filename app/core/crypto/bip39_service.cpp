/*
 * Turns 16 bytes of entropy into twelve list words and back, as BIP39 lays down: 128 entropy bits
 * and 4 checksum bits make 132 bits, read as twelve 11-bit indexes. Both directions use the same
 * 17-byte buffer layout and the same hash. The word list is loaded from a Qt resource on first
 * use, and the reverse index is built from it, so the two cannot disagree.
 */
#include "core/crypto/bip39_service.h"

#include "core/constants/crypto_constants.h"
#include "core/utils/exceptions.h"

#include <QFile>

#include <sodium.h>

namespace varnel {

namespace {

QStringList loadWordList()
{
    QFile file(QStringLiteral(":/varnel/bip39/english.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw StateError(QStringLiteral("BIP39 word list resource missing"));
    }
    QStringList words;
    for (const auto& line : file.readAll().split('\n')) {
        // Trimming drops the carriage return of a CRLF file, and the empty piece after the last
        // newline is skipped.
        const auto word = QString::fromLatin1(line).trimmed();
        if (!word.isEmpty()) {
            words.append(word);
        }
    }
    // An 11-bit index reaches 2047, so exactly 2048 words keep each lookup in range.
    if (words.size() != 2048) {
        throw StateError(QStringLiteral("BIP39 word list must hold 2048 words"));
    }
    return words;
}

} // namespace

const QStringList& Bip39Service::wordList()
{
    // Loaded once, also with several threads; if loading throws, the next call tries again.
    static const QStringList words = loadWordList();
    return words;
}

const QHash<QString, int>& Bip39Service::wordIndex()
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> map;
        const auto& words = wordList();
        for (int i = 0; i < words.size(); ++i) {
            map.insert(words[i], i);
        }
        return map;
    }();
    return index;
}

WipedBytes sha256(const WipedBytes& input)
{
    // Native copies of input and output, freed (and wiped) on every path.
    WipedBytes in(input);
    WipedBytes out(crypto_hash_sha256_BYTES);
    if (crypto_hash_sha256(out.data(), in.data(), in.size()) != 0) {
        throw StateError(QStringLiteral("crypto_hash_sha256 failed"));
    }
    return out;
}

QStringList Bip39Service::entropyToMnemonic(const WipedBytes& entropy) const
{
    if (entropy.size() != crypto_constants::entropyBytes) {
        throw ArgumentError(QStringLiteral("Entropy must be 16 bytes"));
    }
    const auto hash = sha256(entropy);
    WipedBytes buffer(17);
    std::copy(entropy.data(), entropy.data() + 16, buffer.data());
    // Only the upper 4 bits of this byte reach the phrase, as the checksum.
    buffer[16] = hash[0];

    const auto& words = wordList();
    QStringList phrase;
    for (int i = 0; i < 12; ++i) {
        const int offset = 11 * i;
        // Gathers 24 bits from this byte on and shifts the wanted 11 down. For i = 1 the offset is
        // 11: byte 1, shift 13 - 3 = 10. For i = 11 it is 121: byte 15, shift 12; there is no byte
        // 17, and its bits stay zero.
        const std::size_t byte = std::size_t(offset / 8);
        std::uint32_t value = std::uint32_t(buffer[byte]) << 16;
        if (byte + 1 < buffer.size()) {
            value |= std::uint32_t(buffer[byte + 1]) << 8;
        }
        if (byte + 2 < buffer.size()) {
            value |= std::uint32_t(buffer[byte + 2]);
        }
        const int index = int((value >> (13 - offset % 8)) & 0x7FF);
        phrase.append(words[index]);
    }
    return phrase;
}

WipedBytes Bip39Service::mnemonicToEntropy(const QStringList& words) const
{
    if (words.size() != 12) {
        throw ArgumentError(QStringLiteral("Mnemonic must be 12 words"));
    }
    const auto& index = wordIndex();
    WipedBytes buffer(17);
    for (int i = 0; i < 12; ++i) {
        const auto it = index.constFind(words[i].toLower().trimmed());
        if (it == index.constEnd()) {
            throw ArgumentError(QStringLiteral("Invalid BIP39 word: ") + words[i]);
        }
        const int value = it.value();
        // Writes the index back, highest bit first. Bit 0 of the second word goes to position 11:
        // byte 1, mask 0x80 >> 3 = 0x10.
        for (int bit = 0; bit < 11; ++bit) {
            if (value & (1 << (10 - bit))) {
                const int pos = 11 * i + bit;
                buffer[std::size_t(pos / 8)] |= std::uint8_t(0x80 >> (pos % 8));
            }
        }
    }
    WipedBytes entropy(buffer.data(), 16);
    const auto hash = sha256(entropy);
    // The lower 4 bits of buffer[16] hold no phrase data, so comparing whole bytes would reject
    // valid phrases.
    if ((buffer[16] & 0xF0) != (hash[0] & 0xF0)) {
        throw ArgumentError(QStringLiteral("Invalid mnemonic checksum"));
    }
    return entropy;
}

bool Bip39Service::validateMnemonic(const QStringList& words) const
{
    try {
        const auto entropy = mnemonicToEntropy(words);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QStringList Bip39Service::suggestions(const QString& prefix, int limit) const
{
    QStringList result;
    const auto typed = prefix.toLower().trimmed();
    // Each word starts with the empty string, so an empty field would otherwise get the head of
    // the list.
    if (typed.isEmpty()) {
        return result;
    }
    for (const auto& word : wordList()) {
        if (word.startsWith(typed)) {
            result.append(word);
            if (result.size() == limit) {
                break;
            }
        }
    }
    return result;
}

const ProviderKey<std::shared_ptr<Bip39Service>> bip39ServiceProvider{
    QStringLiteral("bip39ServiceProvider"),
    [](ProviderRef&) { return std::make_shared<Bip39Service>(); }};

} // namespace varnel
