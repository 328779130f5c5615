/*
 * Pins the conversion between 16-byte entropy and 12-word phrases, and the derivation of keys and
 * a user id from that entropy. The phrase tests compare against fixed vectors, random round trips
 * and exact error texts. The key tests recompute each expected value with direct libsodium calls,
 * so they hold the service to a particular hash, subkey numbering and context strings, not merely
 * to being self-consistent. In them, entropy first becomes a root key, and the user id, wrapping
 * key and signing pair are then derived from that root.
 */
#include "core/crypto/bip39_service.h"
#include "core/crypto/seed_key_service.h"

#include "core/utils/exceptions.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sodium.h>

namespace varnel {
namespace {

WipedBytes hexBytes(const char* hex) { return WipedBytes(QByteArray::fromHex(hex)); }

QStringList words(const char* phrase)
{
    // Splits at every single space, so a doubled space in a literal would add an empty word and
    // change the count.
    return QString::fromLatin1(phrase).split(QLatin1Char(' '));
}

TEST(Bip39WordList, IsTheStandardEnglishList)
{
    QFile file(QStringLiteral(":/varnel/bip39/english.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The digest covers the raw file, so even a changed line ending or a reordered word fails
    // here. Order matters because a word's position in the list is the value it encodes.
    EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex(),
              QByteArray("2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda"));
    // Fatal on mismatch, since front() and back() below need a non-empty list.
    ASSERT_EQ(Bip39Service::wordList().size(), 2048);
    EXPECT_EQ(Bip39Service::wordList().front(), QStringLiteral("abandon"));
    EXPECT_EQ(Bip39Service::wordList().back(), QStringLiteral("zoo"));
}

TEST(Bip39Service, StandardVectorsBothWays)
{
    struct Case {
        const char* entropy;
        const char* phrase;
    };
    // Twelve words of 11 bits hold 132 bits: 128 of entropy and a 4-bit checksum. For all-zero
    // entropy the first eleven words are index 0, "abandon", and the last is "about", index 3,
    // which is seven zero entropy bits followed by checksum 0011.
    const Case cases[] = {
        {"00000000000000000000000000000000",
         "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"},
        {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
         "legal winner thank year wave sausage worth useful legal winner thank yellow"},
        {"80808080808080808080808080808080",
         "letter advice cage absurd amount doctor acoustic avoid letter advice cage above"},
        {"ffffffffffffffffffffffffffffffff", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong"},
        {"9e885d952ad362caeb4efe34a8e91bd2",
         "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic"},
        {"c0ba5a8e914111210f2bd131f3d5e08d",
         "scheme spot photo card baby mountain device kick cradle pact join borrow"},
        {"f30f8c1da665478f49b001d94c5fc452",
         "vessel ladder alter error federal sibling chat ability sun glass valve picture"},
    };
    Bip39Service bip39;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entropy);
        EXPECT_EQ(bip39.entropyToMnemonic(hexBytes(c.entropy)), words(c.phrase));
        EXPECT_EQ(bip39.mnemonicToEntropy(words(c.phrase)), hexBytes(c.entropy));
        EXPECT_TRUE(bip39.validateMnemonic(words(c.phrase)));
    }
}

TEST(Bip39Service, RandomEntropyRoundTrips)
{
    Bip39Service bip39;
    for (int i = 0; i < 50; ++i) {
        WipedBytes entropy(16);
        randombytes_buf(entropy.data(), 16);
        EXPECT_EQ(bip39.mnemonicToEntropy(bip39.entropyToMnemonic(entropy)), entropy);
    }
}

TEST(Bip39Service, WordsAreMatchedCaseAndSpaceInsensitively)
{
    Bip39Service bip39;
    auto typed = words("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                       "abandon abandon about");
    typed[0] = QStringLiteral("  ABANDON\t");
    typed[11] = QStringLiteral("About ");
    // Relies on WipedBytes(16) being zero-filled, because this phrase encodes sixteen zero bytes.
    EXPECT_EQ(bip39.mnemonicToEntropy(typed), WipedBytes(16));
}

TEST(Bip39Service, ErrorMessages)
{
    Bip39Service bip39;
    const auto valid = words("legal winner thank year wave sausage worth useful legal winner "
                             "thank yellow");
    auto badWord = valid;
    badWord[3] = QStringLiteral(" Yeer ");
    auto badChecksum = valid;
    // "yellow" is index 2040 (1111111 1000) and "zoo" is 2047 (1111111 1111). The seven entropy
    // bits stay the same and only the checksum goes from 8 to 15, so nothing but the checksum test
    // can reject this phrase.
    badChecksum[11] = QStringLiteral("zoo");
    auto thirteen = valid;
    thirteen.append(QStringLiteral("notaword"));

    struct Case {
        const char* name;
        QStringList words;
        QString expected;
    };
    // The cases also fix the order of checks: thirteen words including an unknown one must report
    // the count, not the word. The unknown word is echoed untrimmed, hence two spaces after the
    // colon, one from the message and one from the input.
    const Case cases[] = {
        {"eleven words", valid.mid(0, 11), QStringLiteral("Mnemonic must be 12 words")},
        {"thirteen words (not looked up)", thirteen, QStringLiteral("Mnemonic must be 12 words")},
        {"unknown word shown as typed", badWord, QStringLiteral("Invalid BIP39 word:  Yeer ")},
        {"wrong last word", badChecksum, QStringLiteral("Invalid mnemonic checksum")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)bip39.mnemonicToEntropy(c.words);
            // Without this, a call that returned normally would skip the catch block and the case
            // would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), c.expected);
        }
        // The same bad input must yield false here, not an exception.
        EXPECT_FALSE(bip39.validateMnemonic(c.words));
    }
    // Empty input, plus the sizes just below and just above the only accepted length.
    for (std::size_t size : {0u, 15u, 17u}) {
        SCOPED_TRACE(size);
        try {
            (void)bip39.entropyToMnemonic(WipedBytes(size));
            ADD_FAILURE() << "no error";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Entropy must be 16 bytes"));
        }
    }
}

TEST(Bip39Service, SuggestionsAreTheFirstFiveMatches)
{
    Bip39Service bip39;
    // More than five words begin with "ab" ("absent" comes next), so this checks both the limit
    // and that results keep list order.
    EXPECT_EQ(bip39.suggestions(QStringLiteral("ab")),
              words("abandon ability able about above"));
    EXPECT_EQ(bip39.suggestions(QStringLiteral("zoo")), words("zoo"));
    EXPECT_TRUE(bip39.suggestions(QStringLiteral("qx")).isEmpty());
}

// GoogleTest builds a new fixture for each test, so disposing of a key in one cannot affect
// another. Passing initSodium() to the service's constructor means libsodium is initialised before
// any test body calls it directly.
class SeedKeyServiceTest : public ::testing::Test
{
protected:
    SeedKeyService seeds{initSodium()};
    WipedBytes entropy = hexBytes("9e885d952ad362caeb4efe34a8e91bd2");
};

TEST_F(SeedKeyServiceTest, HierarchyFollowsBlake2bAndKdfSubkeys)
{
    auto root = seeds.deriveRootKey(entropy);
    WipedBytes expectedRoot(32);
    // The root is an unkeyed 32-byte BLAKE2b hash of the raw entropy, not of the phrase text.
    crypto_generichash(expectedRoot.data(), 32, entropy.data(), 16, nullptr, 0);
    ASSERT_EQ(root.read(), expectedRoot);

    // Recomputes a subkey independently of the service. The context must be exactly 8 characters,
    // as libsodium reads that many bytes with no terminator. Id, context and length all influence
    // the output, so changing one in the service would give existing phrases different ids or
    // keys.
    auto subkey = [&](std::uint64_t id, const char* ctx, std::size_t len) {
        WipedBytes out(len);
        crypto_kdf_derive_from_key(out.data(), len, id, ctx, expectedRoot.data());
        return out;
    };
    EXPECT_EQ(seeds.deriveUserId(root), subkey(1, "qemlotID", 16));
    EXPECT_EQ(seeds.deriveSeedWrappingKey(root).read(), subkey(2, "qemlotWK", 32));

    auto pair = seeds.deriveAuthKeypair(root);
    const auto seed = subkey(3, "qemlotAK", 32);
    QByteArray pk(32, '\0');
    WipedBytes sk(64);
    // The signing pair is deterministic: the 32-byte subkey serves as the Ed25519 seed, so the
    // same root always gives the same pair. The 64-byte secret key is that seed followed by the
    // public key.
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pk.data()), sk.data(), seed.data());
    EXPECT_EQ(pair.publicKey, pk);
    EXPECT_EQ(pair.secretKey.read(), sk);

    // The pair signs and verifies.
    const QByteArray message("challenge");
    unsigned char sig[crypto_sign_BYTES];
    const auto secret = pair.secretKey.read();
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret.data());
    EXPECT_EQ(crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(message.data()),
                                          message.size(),
                                          reinterpret_cast<const unsigned char*>(pk.data())),
              0);
}

TEST_F(SeedKeyServiceTest, SamePhraseSameAccountOtherPhraseOtherAccount)
{
    auto rootA = seeds.deriveRootKey(entropy);
    auto rootB = seeds.deriveRootKey(entropy);
    // Differs from the fixture's entropy only in the lowest bit of the last byte, d3 instead of
    // d2.
    auto rootC = seeds.deriveRootKey(hexBytes("9e885d952ad362caeb4efe34a8e91bd3"));
    EXPECT_EQ(seeds.deriveUserId(rootA), seeds.deriveUserId(rootB));
    EXPECT_NE(seeds.deriveUserId(rootA), seeds.deriveUserId(rootC));
    EXPECT_EQ(seeds.deriveAuthKeypair(rootA).publicKey, seeds.deriveAuthKeypair(rootB).publicKey);
    EXPECT_NE(seeds.deriveAuthKeypair(rootA).publicKey, seeds.deriveAuthKeypair(rootC).publicKey);
}

TEST_F(SeedKeyServiceTest, UserIdTextIs32LowerHexDigits)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    auto root = seeds.deriveRootKey(entropy);
    EXPECT_TRUE(hex.match(SeedKeyService::userIdText(seeds.deriveUserId(root))).hasMatch());
    // Leading zeros must survive: bytes 00 01 become "0001", so 16 bytes always give 32 digits.
    EXPECT_EQ(SeedKeyService::userIdText(hexBytes("000102030405060708090a0b0c0d0eff")),
              QStringLiteral("000102030405060708090a0b0c0d0eff"));
}

TEST_F(SeedKeyServiceTest, DisposedRootKeyIsRefused)
{
    auto root = seeds.deriveRootKey(entropy);
    root.dispose();
    // A disposed root must throw rather than derive from wiped memory, which would yield a
    // plausible-looking but wrong id.
    EXPECT_THROW((void)seeds.deriveUserId(root), StateError);
    EXPECT_THROW((void)seeds.deriveAuthKeypair(root), StateError);
}

} // namespace
} // namespace varnel
