/*
 * Checks how the image repository keeps encrypted images as files together with their status rows
 * and deletion tombstones. The tests act through the repository and then look at the results
 * directly, in the image files and in the status table. Sealed data that should come from a server
 * is made with rawSeal and handed in through a fetcher, so no network is needed. Tests that depend
 * on time move a ScopedNowMsClock instead of waiting.
 */
#include "core/storage/image_repository.h"
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "core/utils/uuid.h"

#include "note_store_fixture.h"
#include "note_store_test_util.h"
#include "test_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// says something only against content that is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes missing parent folders first. A failed ASSERT leaves only this helper, not the test that
// called it. The file is closed on return, so the bytes can be read back at once.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets its own object of this class, and with it its own store.
class ImageRepositoryTest : public ::testing::Test
{
protected:
    NoteStoreFixture store;
    ImageRepository& images() { return *store.images; }
    QString path(const QString& id) { return images().imagePath(id); }
    // Reads the table itself and not the repository's answers, so a row the repository does not
    // report would still show. The query sets no order, so tests look at the count or at a single
    // row.
    std::vector<ImageSyncStatuse> statuses()
    {
        return await(store.db->connection()->run([](Database& db) {
            std::vector<ImageSyncStatuse> rows;
            db.forEachRow(QStringLiteral("SELECT image_id, sync_status FROM image_sync_statuses"),
                          {}, [&](Statement& s) {
                              rows.push_back({s.text(0), s.text(1), {}});
                          });
            return rows;
        }));
    }
    /// A fetcher that records its calls and gives `bytes`.
    ImageRepository::ServerFetcher fetcherGiving(QByteArray bytes, int* calls)
    {
        // The bytes are copied into the fetcher, but the counter is only pointed to and has to
        // live until the last call.
        return [bytes, calls](QString) -> QCoro::Task<QByteArray> {
            ++*calls;
            co_return bytes;
        };
    }
};

TEST_F(ImageRepositoryTest, StoreAndLoadRoundTripBoundToTheId)
{
    const QByteArray png("\x89PNG\r\n\x1a\n-bytes", 14);
    const QString id = await(images().storeImage(png));
    EXPECT_EQ(id.size(), 36);
    EXPECT_TRUE(ImageRepository::isValidImageId(id));
    EXPECT_EQ(await(images().loadImageBytes(id)), png);
    // Sealing adds a fixed 40 bytes, so these 14 bytes become a file of 54.
    EXPECT_EQ(QFileInfo(path(id)).size(), png.size() + 40);
    EXPECT_EQ(await(images().getEncryptedBytes(id)), readFile(path(id)));
    const auto pending = await(images().getPendingImages());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].imageId, id);
    EXPECT_EQ(pending[0].syncStatus, QStringLiteral("pending"));

    // The file copied under another id does not open.
    const QString other = newUuidV4();
    // Same key and same bytes, only the name differs. The id is part of what is authenticated, so
    // the swap is noticed on opening.
    writeFile(path(other), readFile(path(id)));
    EXPECT_THROW(await(images().loadImageBytes(other)), DecryptionException);
}

TEST_F(ImageRepositoryTest, AssociatedDataIsTheLowByteOfEachUtf16Unit)
{
    const QString id = QStringLiteral("imag\u00e9-\u0141"); // é → 0xE9, Ł (U+0141) → 0x41
    await(images().storeImageWithId(id, "bytes"));
    const QByteArray blob = readFile(path(id));
    EXPECT_EQ(rawOpen(blob, store.masterKey(), QByteArray("imag\xe9-\x41")), "bytes");
    // In UTF-8 the two letters would be the bytes C3 A9 and C5 81, which is different associated
    // data, so the blob must not open with it.
    EXPECT_FALSE(rawOpen(blob, store.masterKey(), id.toUtf8()));
    EXPECT_EQ(ImageRepository::imageAad(QStringLiteral("abc-123")), "abc-123");
}

TEST_F(ImageRepositoryTest, StoreWithIdLeavesAnExistingFileAlone)
{
    const QString id = newUuidV4();
    // Plain text that was not sealed, so a rewrite by the repository could not go unnoticed.
    writeFile(path(id), "existing");
    const QDateTime modified = QFileInfo(path(id)).lastModified();
    await(images().storeImageWithId(id, "new bytes"));
    EXPECT_EQ(readFile(path(id)), "existing");
    EXPECT_EQ(QFileInfo(path(id)).lastModified(), modified);
    // The call did nothing, so it must not mark the image as pending either.
    EXPECT_TRUE(statuses().empty());

    const QString fresh = newUuidV4();
    await(images().storeImageWithId(fresh, "new bytes"));
    EXPECT_EQ(await(images().loadImageBytes(fresh)), "new bytes");
    ASSERT_EQ(statuses().size(), 1u);
    EXPECT_EQ(statuses()[0].syncStatus, QStringLiteral("pending"));
}

TEST_F(ImageRepositoryTest, IdsThatAreNotPlainFileNamesTouchNothing)
{
    // The id with a null character is built with an explicit length, since the text would
    // otherwise end after "a".
    const QString bad[] = {QString(),
                           QStringLiteral("."),
                           QStringLiteral(".."),
                           QStringLiteral("a/b"),
                           QStringLiteral("../x"),
                           QStringLiteral("a\\b"),
                           QString::fromUtf16(u"a\0b", 3),
                           QStringLiteral("a\nb"),
                           QStringLiteral("tab\there"),
                           QStringLiteral("del\u007f"),
                           QStringLiteral("c1\u0085")};
    // The listing is taken before the loop, so that a file written or removed one level up through
    // ".." or "../x" shows as a difference.
    const QStringList rootBefore = QDir(store.dataRoot()).entryList(QDir::AllEntries);
    for (const QString& id : bad) {
        SCOPED_TRACE(id.toUtf8().toHex().toStdString());
        EXPECT_FALSE(ImageRepository::isValidImageId(id));
        EXPECT_THROW(await(images().storeImageWithId(id, "x")), ArgumentError);
        EXPECT_THROW(await(images().loadImageBytes(id)), ArgumentError);
        EXPECT_THROW(await(images().getEncryptedBytes(id)), ArgumentError);
        // Deletions ignore such an id instead of throwing, and they leave no tombstone for it, as
        // the check after the loop shows.
        await(images().deleteImage(id));
        await(images().deleteImageFromServer(id));
    }
    EXPECT_TRUE(statuses().empty());
    EXPECT_TRUE(await(images().getPendingImageTombstones()).empty());
    EXPECT_EQ(QDir(store.dataRoot()).entryList(QDir::AllEntries), rootBefore);
    const QStringList imagesLeft =
        QDir(images().imagesDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(imagesLeft.isEmpty()) << imagesLeft.join(", ").toStdString();
    for (const QString& good : {newUuidV4(), QStringLiteral("IMG_0001.png"), QStringLiteral("..x"),
                                QStringLiteral("é")}) {
        EXPECT_TRUE(ImageRepository::isValidImageId(good)) << good.toStdString();
    }
}

TEST_F(ImageRepositoryTest, LockedVaultStoresNothing)
{
    store.lock();
    EXPECT_THROW(await(images().storeImage("x")), StateError);
    const QString id = newUuidV4();
    EXPECT_THROW(await(images().storeImageWithId(id, "x")), StateError);
    // storeImage gave no id back to look for, so the empty status table has to speak for that
    // call.
    EXPECT_FALSE(QFile::exists(path(id)));
    EXPECT_TRUE(statuses().empty());
}

TEST_F(ImageRepositoryTest, MissingFileWithoutFetcherIsNotFound)
{
    const QString id = newUuidV4();
    try {
        await(images().loadImageBytes(id));
        FAIL() << "no error";
    } catch (const FileSystemException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Image not found"));
        EXPECT_EQ(e.path(), path(id));
    }
    EXPECT_THROW(await(images().getEncryptedBytes(id)), FileSystemException);
}

TEST_F(ImageRepositoryTest, FetchedBytesAreKeptOnlyWhenTheyOpen)
{
    const QString id = newUuidV4();
    // What a server would hold for this id. A UUID is plain ASCII, so its UTF-8 bytes equal the
    // associated data the repository uses.
    const QByteArray good = rawSeal("remote image", store.masterKey(), id.toUtf8());
    struct Case {
        const char* name;
        QByteArray served;
    };
    const Case bad[] = {
        {"truncated", good.left(good.size() - 5)},
        {"shorter than a nonce", good.left(10)},
        {"another image's file", rawSeal("other", store.masterKey(), QByteArray("other-id"))},
        {"flipped byte",
         [&] {
             QByteArray b = good;
             // Changes a single bit and keeps the length, so only the authentication can tell.
             b[26] = char(b[26] ^ 0x40);
             return b;
         }()},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // The repository keeps this fetcher after the round, and with it a pointer to the round's
        // counter. Another fetcher has to be set before the next load, as the next round and the
        // code after the loop do.
        images().setServerFetcher(fetcherGiving(c.served, &calls));
        EXPECT_ANY_THROW(await(images().loadImageBytes(id)));
        // One request and no second try, and neither a file nor a status row is left behind by
        // bytes that did not open.
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(QFile::exists(path(id)));
        EXPECT_TRUE(statuses().empty());
    }

    images().setServerFetcher([](QString) -> QCoro::Task<QByteArray> {
        throw SyncApiException(QStringLiteral("downloadImage failed: 500 oops"), 500);
        co_return QByteArray();
    });
    EXPECT_THROW(await(images().loadImageBytes(id)), SyncApiException);
    EXPECT_FALSE(QFile::exists(path(id)));

    int calls = 0;
    images().setServerFetcher(fetcherGiving(good, &calls));
    EXPECT_EQ(await(images().loadImageBytes(id)), "remote image");
    // The served bytes are stored as they came, not sealed again, and the row says "synced"
    // because the server already has the image.
    EXPECT_EQ(readFile(path(id)), good);
    ASSERT_EQ(statuses().size(), 1u);
    EXPECT_EQ(statuses()[0].syncStatus, QStringLiteral("synced"));
    EXPECT_EQ(await(images().loadImageBytes(id)), "remote image");
    // The second load was answered from the file, so the count has not moved.
    EXPECT_EQ(calls, 1);

    images().setServerFetcher(std::nullopt);
    EXPECT_FALSE(images().serverFetcher().has_value());
}

TEST_F(ImageRepositoryTest, DeletionsAndTombstones)
{
    ScopedNowMsClock clock(QDateTime(QDate(2025, 1, 1), QTime(12, 0)));
    const QString stored = await(images().storeImage("a"));
    await(images().deleteImage(stored));
    EXPECT_FALSE(QFile::exists(path(stored)));
    EXPECT_TRUE(statuses().empty());

    const QString never = newUuidV4();
    // Deleting an id that was never stored still leaves a tombstone.
    await(images().deleteImage(never));
    clock.advanceMs(900);
    // A second deletion moves the time of the existing tombstone to 12:00:00.900 and adds no
    // other, so two remain: one for this id and one for the stored image.
    await(images().deleteImage(never));
    auto tombstones = await(images().getPendingImageTombstones());
    ASSERT_EQ(tombstones.size(), 2u);
    for (const auto& t : tombstones) {
        if (t.imageId == never) {
            EXPECT_EQ(t.deletedAt, clock.now().toMSecsSinceEpoch());
        } else {
            EXPECT_EQ(t.imageId, stored);
        }
    }

    const QString fromServer = await(images().storeImage("b"));
    await(images().deleteImageFromServer(fromServer));
    EXPECT_FALSE(QFile::exists(path(fromServer)));
    // A deletion that came from the server removes the file without a tombstone, so the count is
    // still two.
    EXPECT_EQ(await(images().getPendingImageTombstones()).size(), 2u);
}

TEST_F(ImageRepositoryTest, ServerDeletionsReachOnlyTheIdsThisStoreGivesOut)
{
    // Plain names the store accepts from elsewhere, but that no server deletion may name: on a
    // case-insensitive disk the upper-case twin is the lower-case image's file.
    const QString upper = newUuidV4().toUpper();
    // storeImageWithId takes these names, but deleteImageFromServer passes over them without an
    // error, so file and status row both stay.
    const QString foreign[] = {QStringLiteral("IMG_0001"), upper, QStringLiteral("..x")};
    for (const QString& id : foreign) {
        SCOPED_TRACE(id.toStdString());
        await(images().storeImageWithId(id, "kept"));
        await(images().deleteImageFromServer(id));
        EXPECT_TRUE(QFile::exists(path(id)));
        EXPECT_EQ(await(images().loadImageBytes(id)), "kept");
    }
    EXPECT_EQ(statuses().size(), std::size(foreign));

    const QString own = await(images().storeImage("gone"));
    await(images().deleteImageFromServer(own));
    EXPECT_FALSE(QFile::exists(path(own)));
    EXPECT_EQ(statuses().size(), std::size(foreign));
}

class ImageOrphanTest : public ImageRepositoryTest
{
protected:
    void SetUp() override
    {
        for (const char* bytes : {"one", "two22", "three"}) {
            ids << await(images().storeImage(bytes));
        }
        // Two files the orphan tests must find untouched: one without the .enc ending, and one
        // with it but in a subfolder.
        writeFile(QDir(images().imagesDirectory()).filePath("notes.txt"), "not an image");
        writeFile(QDir(images().imagesDirectory()).filePath("sub/inner.enc"), "nested");
    }
    QStringList ids;
};

TEST_F(ImageOrphanTest, ScanCountsUnreferencedEncFilesOnly)
{
    ScopedNowMsClock clock(QDateTime::currentDateTime());
    // The files carry the real time of their writing, so the clock starts at the present and goes
    // one minute past the grace period.
    clock.advanceMs(ImageRepository::sweepGraceMs + 60000);
    const auto all = await(images().scanOrphanedImages({}));
    // The images have 3, 5 and 5 bytes and each file adds 40, which makes 133. Once the first is
    // referenced, two files with 90 bytes remain, and an id without a file changes nothing.
    EXPECT_EQ(all, (OrphanScanResult{3, 3 + 5 + 5 + 3 * 40}));
    const auto some = await(images().scanOrphanedImages({ids[0], QStringLiteral("unrelated")}));
    EXPECT_EQ(some, (OrphanScanResult{2, 5 + 5 + 2 * 40}));
}

// An image inserted just before its note's auto-save has no reference yet.
TEST_F(ImageOrphanTest, SweepSparesRecentFilesAndDropsTheStatusRowsOfWhatItDeletes)
{
    ScopedNowMsClock clock(QDateTime::currentDateTime());
    // No id is referenced, yet the files were written a moment ago and lie within the grace
    // period, so the sweep leaves them.
    await(images().sweepOrphanedImages({}));
    for (const auto& id : ids) {
        EXPECT_TRUE(QFile::exists(path(id)));
    }

    clock.advanceMs(ImageRepository::sweepGraceMs + 60000);
    await(images().sweepOrphanedImages({ids[1]}));
    EXPECT_FALSE(QFile::exists(path(ids[0])));
    EXPECT_TRUE(QFile::exists(path(ids[1])));
    EXPECT_FALSE(QFile::exists(path(ids[2])));
    EXPECT_TRUE(QFile::exists(QDir(images().imagesDirectory()).filePath("notes.txt")));
    EXPECT_TRUE(QFile::exists(QDir(images().imagesDirectory()).filePath("sub/inner.enc")));
    // The rows of the two swept images go with their files. No tombstone is made for them, unlike
    // with deleteImage.
    const auto rows = statuses();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].imageId, ids[1]);
    EXPECT_TRUE(await(images().getPendingImageTombstones()).empty());
}

} // namespace
