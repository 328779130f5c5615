/*
 * Checks the crypto service from outside, by round trips, by the errors it raises and by comparing
 * its bytes with direct libsodium calls or fixed answers. The fixture gives each test a service
 * and a random key; asynchronous calls are waited for with test::await. The comparisons fix
 * formats as well as behaviour: a blob is a nonce, the ciphertext and a tag, and derived keys and
 * salts must come out the same each time. A change that breaks one of them would also affect data
 * written earlier.
 */
#include "core/crypto/crypto_service.h"
#include "core/crypto/sealed_stream.h"

#include "core/utils/exceptions.h"
#include "test_app.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sodium.h>
#include <vector>

namespace varnel {
namespace {

class CryptoServiceTest : public ::testing::Test
{
protected:
    CryptoService crypto{initSodium()};
    // Drawn from crypto, so it has to be declared after it: members are initialised in the order
    // of their declaration. GoogleTest builds a new fixture for each test, so no key is shared
    // between tests.
    SecureKey key = crypto.generateRandomKey();
    const QByteArray aad = QByteArrayLiteral("3f0c0b4e-1d6a-4d5e-9b6e-2c1a5b0e7f11");
};

// The 40 bytes are the 24-byte nonce in front and the 16-byte tag at the end. An empty plaintext
// therefore still gives a blob of 40 bytes.
TEST_F(CryptoServiceTest, BlobsAreFortyBytesLongerAndRoundTrip)
{
    const QByteArray cases[] = {QByteArray(), QByteArray("x"), QByteArray(1000, 'a'),
                                QByteArray(70000, '\0')};
    for (const auto& plain : cases) {
        SCOPED_TRACE(plain.size());
        const auto blob = test::await(crypto.encryptWithAad(plain, key, aad));
        EXPECT_EQ(blob.size(), plain.size() + 40);
        EXPECT_EQ(test::await(crypto.decryptWithAad(blob, key, aad)), plain);
        const auto plainBlob = test::await(crypto.encrypt(plain, key));
        EXPECT_EQ(test::await(crypto.decrypt(plainBlob, key)), plain);
    }
}

TEST_F(CryptoServiceTest, EveryEncryptionDrawsAFreshNonce)
{
    const QByteArray plain("same text");
    const auto a = test::await(crypto.encryptWithAad(plain, key, aad));
    const auto b = test::await(crypto.encryptWithAad(plain, key, aad));
    EXPECT_NE(a, b);
    // The nonce is the first 24 bytes of the blob. Comparing it directly shows that the nonce
    // itself changed and not just something after it.
    EXPECT_NE(a.left(24), b.left(24));
    EXPECT_EQ(test::await(crypto.decryptWithAad(b, key, aad)), plain);
}

TEST_F(CryptoServiceTest, DecryptionRefusesWhatDoesNotMatch)
{
    const auto blob = test::await(crypto.encryptWithAad(QByteArray("secret"), key, aad));
    auto otherKey = crypto.generateRandomKey();
    QByteArray tampered = blob;
    // "secret" has 6 bytes, so the blob is 24 + 6 + 16 = 46 bytes long and index 30 is the first
    // byte of the tag. Flipping a single bit there must be enough for a refusal.
    tampered[30] = char(tampered[30] ^ 0x01);

    struct Case {
        const char* name;
        QByteArray blob;
        const SecureKey* key;
        QByteArray aad;
    };
    // Each row changes one thing and leaves the rest valid. The 25-byte row is one byte longer
    // than a nonce: long enough to be tried, so it fails as a decryption, while 24 bytes or fewer
    // raise an ArgumentError.
    const Case cases[] = {
        {"other associated data", blob, &key, QByteArrayLiteral("another-id")},
        {"no associated data", blob, &key, QByteArray()},
        {"other key", blob, &otherKey, aad},
        {"altered byte", tampered, &key, aad},
        {"25 bytes", blob.left(25), &key, aad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(test::await(crypto.decryptWithAad(c.blob, *c.key, c.aad)),
                     DecryptionException);
    }
    // An AAD blob opened without AAD fails; with empty AAD both forms are the same.
    EXPECT_THROW(test::await(crypto.decrypt(blob, key)), DecryptionException);
    const auto emptyAad = test::await(crypto.encryptWithAad(QByteArray("t"), key, QByteArray()));
    EXPECT_EQ(test::await(crypto.decrypt(emptyAad, key)), QByteArray("t"));
}

// A message sealed piece by piece gives exactly the bytes of the one-shot cipher over it, however
// it is cut: across the 64-byte cipher blocks and the 16-byte MAC blocks, empty pieces included,
// also empty pieces without any data, given while part of a block is held.
TEST_F(CryptoServiceTest, ASealedStreamIsTheOneShotCipherOfItsWholeMessage)
{
    constexpr int noData = -1; // an empty view without a data pointer
    struct Case {
        const char* name;
        int length;
        std::vector<int> pieces; // lengths given to update, the rest with the last
    };
    // In "odd cuts", 7 + 57 fill the first block exactly, 64 is a whole block, and 1 + 128 leave
    // one byte held when the 300 arrive. These pieces add up to 557, and the remaining 443 bytes
    // go in with the last update.
    const Case cases[] = {
        {"empty", 0, {}},
        {"one byte", 1, {}},
        {"a block less one", 63, {}},
        {"one block", 64, {64}},
        {"a block and one", 65, {1, 0, 63}},
        {"no data inside a block", 70, {5, noData, 64, noData}},
        {"no data on a block's edge", 128, {noData, 64, noData}},
        {"odd cuts", 1000, {7, 57, 64, 1, 128, 300}},
        {"large", 300000, {100000, 3, 65536}},
    };
    const WipedBytes keyBytes = key.read();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray plain(c.length, Qt::Uninitialized);
        randombytes_buf(plain.data(), std::size_t(plain.size()));
        const QByteArray nonce = crypto.generateNonce();

        SealedStream stream(keyBytes, nonce);
        QByteArray sealed;
        qsizetype at = 0;
        for (int piece : c.pieces) {
            if (piece == noData) {
                // A default view has a null data pointer, unlike the zero-length slices below, so
                // this reaches the stream's handling of a null pointer.
                sealed += stream.update(QByteArrayView());
                continue;
            }
            sealed += stream.update(QByteArrayView(plain).sliced(at, piece));
            at += piece;
        }
        // Runs for every row, even when the pieces have used up the message: the slice at the very
        // end is valid and empty.
        sealed += stream.update(QByteArrayView(plain).sliced(at));
        sealed += stream.finish();

        // Laid out as nonce, ciphertext, tag. The stream's output has to begin with the nonce too,
        // since the whole of it is compared.
        QByteArray expected(nonce.size() + plain.size() + SealedStream::tagBytes,
                            Qt::Uninitialized);
        std::memcpy(expected.data(), nonce.constData(), std::size_t(nonce.size()));
        unsigned long long length = 0;
        // No associated data is given here, which is why decrypt without AAD can open the sealed
        // message below.
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            reinterpret_cast<unsigned char*>(expected.data()) + nonce.size(), &length,
            reinterpret_cast<const unsigned char*>(plain.constData()), std::size_t(plain.size()),
            nullptr, 0, nullptr, reinterpret_cast<const unsigned char*>(nonce.constData()),
            keyBytes.data());
        EXPECT_EQ(sealed, expected);
        EXPECT_EQ(test::await(crypto.decrypt(sealed, key)), plain);
        // finish ends the stream: more data after the tag could not be covered by it, so a further
        // update must throw.
        EXPECT_THROW((void)stream.update("more"), StateError);
    }
    // One byte short of the 24-byte nonce, refused already by the constructor.
    EXPECT_THROW(SealedStream(keyBytes, QByteArray(23, 'n')), ArgumentError);
}

TEST_F(CryptoServiceTest, ShortCiphertextIsAnArgumentError)
{
    // 24 is the upper edge: a complete nonce with nothing behind it still counts as too short.
    for (int size : {0, 1, 23, 24}) {
        SCOPED_TRACE(size);
        try {
            (void)test::await(crypto.decryptWithAad(QByteArray(size, 'x'), key, aad));
            // FAIL records the failure and returns from the test; it does not throw, so the
            // handler below cannot swallow it.
            FAIL() << "no error";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.toString(), QStringLiteral("Invalid argument(s): Ciphertext too short"));
        }
        EXPECT_THROW(test::await(crypto.decrypt(QByteArray(size, 'x'), key)), ArgumentError);
    }
}

TEST_F(CryptoServiceTest, ArgonKeysAreDeterministicAndSensitive)
{
    const auto salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    auto otherSalt = salt;
    // Changes the last byte from 0f to 0e, a single bit, which must be enough to give another key.
    otherSalt[15] = 0x0e;
    const auto a = test::await(crypto.deriveKey(QStringLiteral("pässword"), salt)).read();
    const auto b = test::await(crypto.deriveKey(QStringLiteral("pässword"), salt)).read();
    const auto sync = crypto.deriveKeySync(QStringLiteral("pässword"), salt).read();
    const auto c = test::await(crypto.deriveKey(QStringLiteral("pässwore"), salt)).read();
    const auto d = test::await(crypto.deriveKey(QStringLiteral("pässword"), otherSalt)).read();
    const auto empty = test::await(crypto.deriveKey(QString(), salt)).read();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a, b);
    // The synchronous and the asynchronous form must agree, or a key derived through one could not
    // open what the other had sealed.
    EXPECT_EQ(a, sync);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    EXPECT_EQ(empty.size(), 32u);
    // No trimming: a trailing space is another password.
    EXPECT_NE(test::await(crypto.deriveKey(QStringLiteral("pässword "), salt)).read(), a);
}

// Pins the derivation itself (algorithm, version, passes, memory, output length, UTF-8 input),
// not only its determinism. The answers come from an independent implementation, Debian's
// argon2 command (the reference implementation), computed once with
//   printf '%s' '<password>' | argon2 'varnel-kat-salt!' -id -v 13 -t 3 -m 16 -p 1 -l 32 -r
// (-m 16 is 2^16 KiB = 64 MiB; -p 1 is libsodium's single lane).
TEST_F(CryptoServiceTest, ArgonKeyMatchesTheReferenceImplementation)
{
    struct Case {
        const char* name;
        QString password;
        QByteArray expectedHex;
    };
    const Case cases[] = {
        {"ASCII", QStringLiteral("correct horse battery staple"),
         "3cc6265e835d4eef5b94eed0f4beb667463e8bbf0d833acf933bf14ddb3e9744"},
        {"non-ASCII, as UTF-8", QString::fromUtf8("p\u00e4ssw\u00f6rd"),
         "3d61761a5a58e585ed93fa9e6a7f3d292e401041f1abbe98dd5614d2be9f1069"},
    };
    // Exactly 16 bytes, the salt length of libsodium's password hash. The expected values belong
    // to this salt, so changing it means computing them again.
    const QByteArray salt = QByteArrayLiteral("varnel-kat-salt!");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::await(crypto.deriveKey(c.password, salt)).read().toByteArray().toHex(),
                  c.expectedHex);
    }
}

TEST(WipeOnExitTest, ZeroFillsTheBufferAlsoWhenTheScopeEndsInAFailure)
{
    QByteArray secret("device secret bytes");
    // The guard lives inside the lambda and the buffer outside it. Unwinding destroys the guard
    // before the exception reaches the macro, and the buffer is still there to be looked at.
    EXPECT_THROW(
        [&secret] {
            // Needs a name: an unnamed guard would be destroyed at the end of this statement,
            // before the failure.
            const auto wipe = wipeOnExit(secret);
            throw StateError(QStringLiteral("the store refused the write"));
        }(),
        StateError);
    // The text has 19 bytes, and the wipe keeps that length: the buffer is filled with zeros, not
    // emptied.
    EXPECT_EQ(secret, QByteArray(19, '\0'));
}

TEST_F(CryptoServiceTest, DeviceBoundKeyIsKeyedBlake2bOfThePinKey)
{
    const auto pinKey = crypto.generateRandomKey();
    const auto secretA = crypto.generateRandomSecret(32);
    const auto secretB = crypto.generateRandomSecret(32);
    const auto a1 = crypto.deriveDeviceBoundKey(pinKey, secretA).read();
    const auto a2 = crypto.deriveDeviceBoundKey(pinKey, secretA).read();
    const auto b = crypto.deriveDeviceBoundKey(pinKey, secretB).read();
    EXPECT_EQ(a1.size(), 32u);
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b);

    const auto pin = pinKey.read();
    WipedBytes expected(32);
    // The PIN key is the message and the device secret is the hash key. Swapping the two would
    // still give 32 stable bytes, but different ones, and only this comparison would notice.
    crypto_generichash(expected.data(), 32, pin.data(), pin.size(), secretA.data(), 32);
    EXPECT_EQ(a1, expected);
}

TEST_F(CryptoServiceTest, ShareSaltIsStableBlake2bOfPrefixAndId)
{
    const auto salt = crypto.deriveShareKdfSalt(QStringLiteral("abc123"));
    EXPECT_EQ(salt.size(), 16);
    EXPECT_EQ(salt, crypto.deriveShareKdfSalt(QStringLiteral("abc123")));
    EXPECT_NE(salt, crypto.deriveShareKdfSalt(QStringLiteral("abc124")));
    // The salt is an unkeyed 16-byte hash of a fixed prefix and the id, so anyone who knows the id
    // gets the same salt. Changing the prefix changes the salt of every id.
    const QByteArray input("varnel-share-kdf-salt-v1:abc123");
    QByteArray expected(16, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(expected.data()), 16,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size(), nullptr,
                       0);
    EXPECT_EQ(salt, expected);
}

TEST_F(CryptoServiceTest, SharePasswordsUseUnpaddedUrlSafeBase64)
{
    // Lengths chosen so the blob's Base64 length hits every remainder modulo 4.
    for (const QString& password : {QStringLiteral(""), QStringLiteral("a"), QStringLiteral("ab"),
                                    QStringLiteral("abc"), QStringLiteral("pässwörd ✓")}) {
        SCOPED_TRACE(password.toStdString());
        // The blob is 40 bytes longer than the password's UTF-8. An empty password gives 40 bytes
        // or 54 characters, "a" gives 41 or 55, and "ab" gives 42 or 56, which needs no padding at
        // all.
        const auto text = test::await(crypto.encryptSharePassword(key, password));
        EXPECT_FALSE(text.contains(QLatin1Char('=')));
        EXPECT_FALSE(text.contains(QLatin1Char('+')));
        EXPECT_FALSE(text.contains(QLatin1Char('/')));
        EXPECT_EQ(test::await(crypto.decryptSharePassword(key, text)), password);
        // The padded form is accepted as well.
        QString padded = text;
        // Restores the padding: 54 characters get two equals signs and 55 get one.
        while (padded.size() % 4 != 0) {
            padded.append(QLatin1Char('='));
        }
        EXPECT_EQ(test::await(crypto.decryptSharePassword(key, padded)), password);
    }
}

TEST_F(CryptoServiceTest, SharePasswordFormatErrors)
{
    EXPECT_THROW(test::await(crypto.decryptSharePassword(key, QStringLiteral("not*base64!"))),
                 FormatException);
    // A valid blob whose plaintext is not UTF-8.
    const auto blob = crypto.encryptWithAadSync(QByteArray("\xff\xfe", 2), key, {});
    // Uses the same URL-safe, unpadded form as a real share password, so the Base64 step and the
    // decryption succeed and only the UTF-8 check is left to fail. The byte ff never occurs in
    // UTF-8.
    const auto text = QString::fromLatin1(
        blob.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_THROW(test::await(crypto.decryptSharePassword(key, text)), FormatException);
}

TEST(SecureKeyTest, ReadGivesCopiesAndDisposeEndsTheKey)
{
    const QByteArray bytes = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // A key of 16 bytes is accepted, so the class itself does not insist on the 32 bytes the
    // derivations give.
    SecureKey key(bytes);
    EXPECT_EQ(key.read().toByteArray(), bytes);
    SecureKey moved = std::move(key);
    // Moving hands the bytes over and leaves the source disposed, so only one of the two objects
    // can still be read.
    EXPECT_TRUE(key.isDisposed());
    EXPECT_EQ(moved.read().toByteArray(), bytes);
    moved.dispose();
    EXPECT_TRUE(moved.isDisposed());
    EXPECT_THROW((void)moved.read(), StateError);
    moved.dispose(); // a second dispose is harmless
}

TEST(SodiumProviderTest, FailsWithoutTheStartUpOverride)
{
    // A container without overrides: reading the provider must fail loudly, with a message that
    // tells what start-up has to supply.
    ProviderContainer container;
    try {
        (void)container.read(sodiumProvider);
        FAIL() << "no error";
    } catch (const UnimplementedError& e) {
        EXPECT_EQ(
            e.toString(),
            QStringLiteral("UnimplementedError: sodiumProvider must be overridden at startup"));
    }
    // The test container supplies what the bare one lacks, so the service can be read from it.
    auto overridden = test::makeTestContainer();
    EXPECT_NE(overridden->read(cryptoServiceProvider), nullptr);
}

} // namespace
} // namespace varnel
