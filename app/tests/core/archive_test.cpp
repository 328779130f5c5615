// Vault export and import on temporary vaults: the archive as an independent reader sees it, the
// password container, the conflict modes, what an archive may not do, and what an interrupted
// import leaves behind.
#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"
#include "core/utils/time_functions.h"
#include "core/utils/uuid.h"
#include "features/archive/data/export_service.h"
#include "features/archive/data/import_service.h"
#include "features/archive/data/vx_manifest.h"
#include "features/archive/data/zip_archive.h"
#include "note_store_fixture.h"
#include "note_store_test_util.h"
#include "sync_test_support.h"
#include "test_app.h"
#include "vx_archive_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>

using namespace varnel;
using varnel::test::await;
using varnel::test::NoteStoreFixture;
using varnel::test::VxEntry;

namespace {

using Json = nlohmann::ordered_json;

using test::sync::kFolder;
using test::sync::kNote;
using test::sync::kNote2;
// The ids have the version and variant digits of a version 4 UUID, so the import keeps them as
// they are; ids of another shape are replaced, as a later test shows. kMissing is referred to but
// not stored by any test here, so it stands for an image the vault does not have.
const QString kImageA = QStringLiteral("0a000000-0000-4000-8000-000000000000");
const QString kImageB = QStringLiteral("0b000000-0000-4000-8000-000000000000");
const QString kMissing = QStringLiteral("0c000000-0000-4000-8000-000000000000");
const QString kTiny = QStringLiteral("0d000000-0000-4000-8000-000000000000");
// The eight-byte PNG signature followed by four filler bytes. The signature is enough for the
// export to name the entry with ".png", though no picture could be decoded from it.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n-png", 12);

// Tests use such references, joined without a separator, as a note's whole content or append them
// after its JSON. The export still finds them, so it looks for them in the text and does not need
// the content to parse.
QString imageRef(const QString& id)
{
    return QStringLiteral("varnel://image/") + id;
}

QByteArray bytesOf(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

// The version is a Json value and not an int, so that a case can also pass a fraction or a text.
// The keys appVersion, imageCount and format are left out: an archive with only these four keys
// must still be readable.
Json manifestWith(Json version)
{
    return Json{{"version", std::move(version)},
                {"exportedAt", "2026-01-02T03:04:05.000Z"},
                {"noteCount", 0},
                {"folderCount", 0}};
}

// The content is a string that holds JSON text, not a nested object. Without a folder the key is
// still written, as null, which stands for the root.
Json noteJson(const QString& id, const QString& title, std::optional<QString> folder = {})
{
    return Json{{"id", id.toStdString()},
                {"title", title.toStdString()},
                {"contentJson", "{}"},
                {"createdAt", "2026-01-02T03:04:05.000"},
                {"updatedAt", "2026-01-02T03:04:05.000"},
                {"folderId", folder ? Json(folder->toStdString()) : Json(nullptr)},
                {"isPinned", false}};
}

// createdAt is null here, so the tests that import such a folder also show that a folder without a
// creation date is accepted.
Json folderJson(const QString& id, const QString& name, std::optional<QString> parent = {})
{
    return Json{{"id", id.toStdString()},
                {"name", name.toStdString()},
                {"parentId", parent ? Json(parent->toStdString()) : Json(nullptr)},
                {"sortOrder", 0},
                {"createdAt", nullptr}};
}

/// A small archive of the given entries, in order.
QByteArray archiveOf(const std::vector<std::pair<QString, QByteArray>>& entries)
{
    // The order of the entries matters to the callers: notes are read and reported in archive
    // order, and of two notes with one id the later one wins. A name that ends in "/" makes a
    // folder entry.
    ZipWriter zip;
    for (const auto& [name, bytes] : entries) {
        zip.add(name, bytes);
    }
    return zip.finish();
}

std::vector<std::string> namesOf(const std::vector<VxEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

// Takes the first entry of that name. The failure is recorded without stopping the test, because
// the fatal ASSERT macros need a function that returns void; the caller then goes on with a null
// value.
Json jsonOf(const std::vector<VxEntry>& entries, const std::string& name)
{
    for (const auto& entry : entries) {
        if (entry.name == name) {
            return Json::parse(entry.bytes.toStdString());
        }
    }
    ADD_FAILURE() << "no entry " << name;
    return {};
}

/// Sets the declared (inflated) size of every central-directory entry named `name`.
void declareSize(QByteArray& zip, const QByteArray& name, quint32 size)
{
    // Each central-directory header starts with this signature, followed by fixed fields up to
    // byte 46, where the name begins. Only the directory is changed: the local headers and the
    // compressed data stay as written, so the archive then claims a size that its data does not
    // have.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0;
         at = zip.indexOf("PK\x01\x02", at + 4)) {
        const auto le16 = [&](qsizetype o) {
            // The shift binds tighter than the bitwise or, so the second byte becomes the high
            // one: 2C 01 gives 0x2C | 0x100 = 300. Without the uchar step a byte above 0x7F would
            // be sign-extended where char is signed.
            return quint16(uchar(zip[at + o])) | quint16(uchar(zip[at + o + 1])) << 8;
        };
        // Offset 28 holds the length of the name. Taking exactly that many bytes makes this a
        // match of the whole name, not of a prefix.
        if (zip.mid(at + 46, le16(28)) != name) {
            continue;
        }
        // Offset 24 is the uncompressed size, four bytes with the lowest first. A size of 10 is
        // written as 0A 00 00 00, and 0xC0000000 as 00 00 00 C0.
        for (int i = 0; i < 4; ++i) {
            zip[at + 24 + i] = char((size >> (8 * i)) & 0xFF);
        }
    }
}

class ArchiveTest : public ::testing::Test
{
protected:
    // Makes a new service for every call, on the fixture's own crypto, repository and images. In
    // await(exporter().buildExport(...)) the temporary service lives until the end of the full
    // expression, so it outlasts the task that await runs.
    ExportService exporter() { return ExportService(store.crypto, store.repo, store.images); }
    ImportService importer(NoteStoreFixture& into)
    {
        return ImportService(into.crypto, into.repo, into.images);
    }
    // Runs an import to its end without a progress callback; what the import throws comes out
    // here. Tests that look at the progress call importFromZip themselves.
    ImportResult import(NoteStoreFixture& into, QByteArray zip, ImportConflictMode mode)
    {
        return await(importer(into).importFromZip(std::move(zip), mode, {}));
    }
    // Gives file names, not paths. Stored images are named by their id with ".enc", whatever
    // extension their archive entry had.
    QStringList imageFiles(NoteStoreFixture& of)
    {
        return QDir(of.images->imagesDirectory()).entryList({"*.enc"}, QDir::Files);
    }

    NoteStoreFixture store;
};

TEST_F(ArchiveTest, AnEmptyVaultExportsTheManifestAndAnEmptyFolderList)
{
    const auto entries = varnel::test::readZipEntries(await(exporter().buildExport(std::nullopt)));
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"manifest.json", "folders.json"}));
    // The list is written even when there are no folders, so a reader can count on folders.json
    // being there.
    EXPECT_EQ(entries[1].bytes, "[]");
    // Even the two bytes "[]" are deflated: short entries are not stored uncompressed as a special
    // case.
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.method, 8) << entry.name; // Deflate
    }
    const Json manifest = jsonOf(entries, "manifest.json");
    // This checks the order of the keys as well as their names. It works because Json is the
    // ordered kind, which keeps the order of the text; the plain nlohmann type would sort the keys
    // by name.
    std::vector<std::string> keys;
    for (const auto& item : manifest.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "appVersion", "exportedAt", "noteCount",
                                              "folderCount", "imageCount", "format"}));
    EXPECT_EQ(manifest["version"], 1);
    EXPECT_EQ(manifest["appVersion"], "1.0.0");
    EXPECT_TRUE(QString::fromStdString(manifest["exportedAt"]).endsWith('Z'));
    EXPECT_EQ(manifest["noteCount"], 0);
    EXPECT_EQ(manifest["imageCount"], 0);
    EXPECT_EQ(manifest["format"], "varnel_native");
}

TEST_F(ArchiveTest, EntriesComeInTheirOrderWithEachImageOnceAtItsFirstReference)
{
    // A fixed clock makes the order of the two notes certain. Both are created within moments, so
    // by the real clock they might get the same time; the step of 1000 ms below makes "second" the
    // newer one.
    ScopedNowMsClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    await(store.images->storeImageWithId(kImageA, kPng));
    await(store.images->storeImageWithId(kImageB, "plain bytes"));
    // Two bytes, FF D8, are the start of a JPEG file but too little to be taken for one: the entry
    // name below has no extension, just as for "plain bytes".
    await(store.images->storeImageWithId(kTiny, QByteArray("\xFF\xD8", 2)));
    const FolderEntity folder = await(store.repo->createFolder());
    const FolderEntity child = await(store.repo->createFolder(folder.id));
    // Listed newest first: "second" comes before "first".
    const NoteEntity first = await(store.repo->createNote(
        "first", imageRef(kImageB) + imageRef(kMissing) + imageRef(kImageA), folder.id));
    clock.advanceMs(1000);
    const NoteEntity second =
        await(store.repo->createNote("second", imageRef(kTiny) + imageRef(kImageB)));

    // An empty password counts as no password: the result is read here directly as a ZIP, with no
    // container around it.
    const auto entries = varnel::test::readZipEntries(await(exporter().buildExport(QString())));
    const std::string tiny = "images/" + kTiny.toStdString();
    // The notes are walked newest first. "second" brings kTiny and kImageB; then "first" names
    // kImageB again, which is already written, kMissing, which is passed over, and kImageA. That
    // gives tiny, B, A, ahead of the manifest, the folders and the notes in the same order.
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{
                                    tiny, "images/" + kImageB.toStdString(),
                                    "images/" + kImageA.toStdString() + ".png", "manifest.json",
                                    "folders.json", "notes/" + second.id.toStdString() + ".json",
                                    "notes/" + first.id.toStdString() + ".json"}));
    EXPECT_EQ(entries[2].bytes, kPng);
    const Json manifest = jsonOf(entries, "manifest.json");
    EXPECT_EQ(manifest["noteCount"], 2);
    EXPECT_EQ(manifest["folderCount"], 2);
    EXPECT_EQ(manifest["imageCount"], 3); // the missing image is not counted

    const Json folders = jsonOf(entries, "folders.json");
    // The parent comes before its child in the list, so index 0 is the folder at the root and
    // index 1 the one created under it.
    EXPECT_EQ(folders[0], folder.toJson());
    EXPECT_TRUE(folders[0]["parentId"].is_null());
    EXPECT_EQ(folders[1]["parentId"], folder.id.toStdString());
    const Json note = jsonOf(entries, "notes/" + second.id.toStdString() + ".json");
    EXPECT_EQ(note, second.toJson());
    EXPECT_TRUE(note["folderId"].is_null());
    // Compact UTF-8.
    EXPECT_FALSE(entries[5].bytes.contains(": "));
}

TEST_F(ArchiveTest, ALockDuringTheExportFailsItInsteadOfLeavingTheImagesOut)
{
    await(store.images->storeImageWithId(kImageA, kPng));
    // The missing image comes first on purpose. Looking for it calls the fetcher, which locks the
    // vault, so that kImageA, which is stored, has to be read from a locked vault.
    await(store.repo->createNote("note", imageRef(kMissing) + imageRef(kImageA)));
    // The vault locks while the first image is being fetched.
    store.images->setServerFetcher([this](QString) -> QCoro::Task<QByteArray> {
        store.lock();
        // A failed fetch alone is no reason to fail, since an image that cannot be had is left
        // out. The export has to notice the lock, or it would take kImageA for missing as well and
        // produce an archive that looks complete.
        throw std::runtime_error("offline");
        // Not reached, but it makes the lambda a coroutine. The exception is then carried by the
        // returned task and raised where that task is awaited, not thrown out of the call itself.
        co_return QByteArray();
    });
    EXPECT_THROW(await(exporter().buildExport(std::nullopt)), std::exception);

    // The same note exports once the vault is open and the fetcher is gone. The missing image is
    // skipped, so kImageA is the first entry.
    store.unlock();
    store.images->setServerFetcher(std::nullopt);
    const auto entries = varnel::test::readZipEntries(await(exporter().buildExport(std::nullopt)));
    EXPECT_EQ(entries[0].name, "images/" + kImageA.toStdString() + ".png");
}

TEST(ZipWriterTest, LargeIncompressibleEntriesComeBackByteForByte)
{
    std::vector<std::pair<QString, QByteArray>> added;
    for (int i = 0; i < 3; ++i) {
        QByteArray noise(300 * 1024 + i, Qt::Uninitialized);
        // A xorshift generator with fixed seeds gives noise that Deflate cannot shrink and that is
        // the same in every run. The seed must not be zero, because a zero state would stay zero
        // through all three steps. The loop writes each byte of the uninitialized array.
        quint64 state = 0x9E3779B97F4A7C15ull + quint64(i);
        for (char& byte : noise) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = char(state >> 56);
        }
        // The name holds a letter beyond ASCII, which must come back from the archive as UTF-8.
        // The sizes differ by one byte from entry to entry: 307200, 307201 and 307202.
        added.emplace_back(QStringLiteral("images/n\u00e4me-%1").arg(i), noise);
    }
    // An entry without any bytes goes through the same path and is expected to be marked as
    // deflated too.
    added.emplace_back(QStringLiteral("empty.json"), QByteArray());
    ZipWriter zip;
    for (const auto& [name, bytes] : added) {
        zip.add(name, bytes);
    }
    const auto entries = varnel::test::readZipEntries(zip.finish());
    ASSERT_EQ(entries.size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(QString::fromStdString(entries[i].name), added[i].first);
        EXPECT_EQ(entries[i].bytes, added[i].second) << entries[i].name;
        EXPECT_EQ(entries[i].method, 8) << entries[i].name;
    }
}

TEST_F(ArchiveTest, ThePasswordContainerHasItsLayoutAndIsNewEachTime)
{
    await(store.repo->createNote("secret", "{}"));
    // The same vault and password twice: the salt and the nonce must differ all the same. Reusing
    // a nonce under the same key would break the secrecy of the encryption.
    const QByteArray one = await(exporter().buildExport(QStringLiteral("pw")));
    const QByteArray two = await(exporter().buildExport(QStringLiteral("pw")));
    EXPECT_EQ(one.first(5), QByteArray("VXEX\x01", 5));
    EXPECT_EQ(two.first(5), one.first(5));
    EXPECT_NE(one.sliced(5, 16), two.sliced(5, 16));   // salt
    EXPECT_NE(one.sliced(21, 24), two.sliced(21, 24)); // nonce
    const auto zip = varnel::test::openVxContainer(one, QStringLiteral("pw"));
    ASSERT_TRUE(zip.has_value());
    // The 61 bytes are 5 for the magic and version, 16 for the salt, 24 for the nonce and 16 that
    // the sealing adds to the data. The sealed data therefore starts at offset 45.
    EXPECT_EQ(one.size(), zip->size() + 61);
    // The manifest, the folder list and the one note make three entries.
    EXPECT_EQ(namesOf(varnel::test::readZipEntries(*zip)).size(), 3u);
    EXPECT_FALSE(varnel::test::openVxContainer(one, QStringLiteral("other")).has_value());
    EXPECT_TRUE(ImportService::isEncrypted(one));
    EXPECT_FALSE(ImportService::isEncrypted(*zip));

    // The seconds are dropped, not rounded: 09:07:59 becomes 09-07. Month, day, hour and minute
    // are padded to two digits.
    EXPECT_EQ(ExportService::exportFileName(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 59))),
              "varnel_export_2026-03-05_09-07.vx");
}

TEST(VxManifestTest, ReadsByItsRules)
{
    struct Case {
        const char* name;
        Json json;
        std::optional<VxManifest> expected; // none: unreadable
    };
    const QDateTime at = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // Both helpers take the object by value and return the changed copy, so they can be nested and
    // no case affects another.
    auto with = [](Json json, const char* key, Json value) {
        json[key] = std::move(value);
        return json;
    };
    auto without = [](Json json, const char* key) {
        json.erase(key);
        return json;
    };
    // The members not named here keep their defaults, which must match the zero counts that
    // manifestWith writes. An app version that is absent or null is read as "?".
    const VxManifest plain{.version = 1, .appVersion = "?", .exportedAt = at};
    // Counts and versions are cut to whole numbers, so 1.5 reads as 1 and 4.9 as 4. Optional keys
    // may be absent, but a missing note count or date, or a version given as text, makes the
    // manifest unreadable.
    const Case cases[] = {
        {"minimal", manifestWith(1), plain},
        {"fraction", manifestWith(1.5), plain},
        {"all keys", with(with(manifestWith(1), "appVersion", "1.0.0"), "imageCount", 4.9),
         VxManifest{.version = 1, .appVersion = "1.0.0", .exportedAt = at, .imageCount = 4}},
        {"null app version", with(manifestWith(1), "appVersion", nullptr), plain},
        {"version as text", manifestWith("1"), std::nullopt},
        {"no note count", without(manifestWith(1), "noteCount"), std::nullopt},
        {"no date", without(manifestWith(1), "exportedAt"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const VxManifest read = VxManifest::fromJson(c.json);
            ASSERT_TRUE(c.expected.has_value());
            // Only a TypeError counts as the right refusal. Any other exception leaves the test
            // and fails it, so a raw JSON library error does not pass for one.
            EXPECT_EQ(read, *c.expected);
        } catch (const TypeError&) {
            EXPECT_FALSE(c.expected.has_value());
        }
    }
    // The UTC date must survive being written and read again, without a shift to local time.
    EXPECT_EQ(VxManifest::fromJson(plain.toJson()).exportedAt, at);
}

TEST_F(ArchiveTest, TheContainerOpensOnlyWhole)
{
    ImportService service = importer(store);
    QByteArray sealed = await(exporter().buildExport(QStringLiteral("pw")));
    // The version byte is not read.
    sealed[4] = 7;
    const QByteArray zip = await(service.decryptBytes(sealed, QStringLiteral("pw")));
    // The decrypted bytes are the export of an empty vault, so importing them gives a result with
    // all counts at zero. This shows that the changed version byte left the contents whole.
    EXPECT_EQ(import(store, zip, ImportConflictMode::skip), ImportResult{});

    QByteArray altered = sealed;
    // One flipped bit near the end is enough to have the whole container refused; no part of the
    // data is handed out. A wrong password ends in the same exception, so a caller cannot tell the
    // two cases apart by its type.
    altered[altered.size() - 20] = char(altered[altered.size() - 20] ^ 1);
    EXPECT_THROW(await(service.decryptBytes(altered, QStringLiteral("pw"))), DecryptionException);
    EXPECT_THROW(await(service.decryptBytes(sealed, QStringLiteral("wrong"))), DecryptionException);
    try {
        // 4 + 17 = 21 bytes: the magic is there, but the file ends just where the nonce would
        // begin. This is reported as a wrong argument and not as a failed decryption.
        await(service.decryptBytes(QByteArray("VXEX") + QByteArray(17, 'x'), "pw"));
        ADD_FAILURE() << "a 21-byte file opened";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), "File too short");
    }
    // Four bytes are no container at all, and no ZIP either.
    EXPECT_FALSE(ImportService::isEncrypted("VXEX"));
    EXPECT_THROW(import(store, "VXEX", ImportConflictMode::skip), FormatException);
}

TEST_F(ArchiveTest, ArchivesThatCannotBeImportedSayWhy)
{
    struct Case {
        const char* name;
        QByteArray zip;
        // Compared with toString(), which puts "Exception: " before the message. An empty text
        // means that the import must fail with a TypeError instead.
        QString message; // empty: a type failure
    };
    // A name with a slash at its end is a folder, so "manifest.json/" does not count as the
    // manifest. None of these cases gets as far as storing anything, so they can share one vault.
    const Case cases[] = {
        {"no manifest", archiveOf({{"folders.json", "[]"}}),
         "Exception: Invalid archive: missing manifest.json"},
        {"manifest as a folder", archiveOf({{"manifest.json/", ""}}),
         "Exception: Invalid archive: missing manifest.json"},
        {"newer version", archiveOf({{"manifest.json", bytesOf(manifestWith(2))}}),
         "Exception: Archive version 2 is newer than supported (1). Please update Varnel."},
        {"version as text", archiveOf({{"manifest.json", bytesOf(manifestWith("1"))}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)import(store, c.zip, ImportConflictMode::skip);
            ADD_FAILURE() << "imported";
        } catch (const VarnelException& e) {
            EXPECT_EQ(e.toString(), c.message);
        } catch (const TypeError&) {
            EXPECT_TRUE(c.message.isEmpty());
        }
    }
    // 1.5 is cut to 1, which is not newer than the supported version, so this archive passes.
    const auto result = import(store, archiveOf({{"manifest.json", bytesOf(manifestWith(1.5))}}),
                               ImportConflictMode::skip);
    EXPECT_EQ(result, ImportResult{});
}

// The archive holds folder F and note N in F; the vault holds both (with other contents) or
// neither.
TEST_F(ArchiveTest, EachModeSettlesPresentAndAbsentItems)
{
    struct Case {
        const char* name;
        ImportConflictMode mode;
        bool present;
        // In order: notes imported, folders imported, the two counts of skipped items, images
        // imported.
        ImportResult result;
        int notes;
        int folders;
        // The title of the note stored under the id kNote. When both are kept, the vault's note
        // stays under that id and the archive's note gets a new one, so "vault" is expected there
        // even though the archive's note was imported.
        const char* titleOfN;
    };
    const Case cases[] = {
        {"skip, present", ImportConflictMode::skip, true, {0, 0, 1, 1, 0}, 1, 1, "vault"},
        {"skip, absent", ImportConflictMode::skip, false, {1, 1, 0, 0, 0}, 1, 1, "archive"},
        {"overwrite, present",
         ImportConflictMode::overwrite,
         true,
         {1, 1, 0, 0, 0},
         1,
         1,
         "archive"},
        {"overwrite, absent",
         ImportConflictMode::overwrite,
         false,
         {1, 1, 0, 0, 0},
         1,
         1,
         "archive"},
        {"keep both, present", ImportConflictMode::keepBoth, true, {1, 1, 0, 0, 0}, 2, 2, "vault"},
        {"keep both, absent",
         ImportConflictMode::keepBoth,
         false,
         {1, 1, 0, 0, 0},
         1,
         1,
         "archive"},
    };
    const QByteArray zip = archiveOf({
        {"manifest.json", bytesOf(manifestWith(1))},
        {"folders.json", bytesOf(Json::array({folderJson(kFolder, "archive")}))},
        {"notes/" + kNote + ".json", bytesOf(noteJson(kNote, "archive", kFolder))},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own vault, as the imports leave notes and folders behind. The
        // archive is not changed and serves them all.
        NoteStoreFixture vault;
        if (c.present) {
            await(vault.repo->importFolder(FolderEntity::fromJson(folderJson(kFolder, "vault"))));
            await(vault.repo->importNote(NoteEntity::fromJson(noteJson(kNote, "vault"))));
        }
        EXPECT_EQ(import(vault, zip, c.mode), c.result);
        const auto notes = await(vault.repo->getAllNotes());
        const auto folders = await(vault.repo->getAllFolders());
        EXPECT_EQ(int(notes.size()), c.notes);
        EXPECT_EQ(int(folders.size()), c.folders);
        const auto n = await(vault.repo->getNoteById(kNote));
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->title, c.titleOfN);
        // Skipped or not, the archive's note keeps (or is copied into) its folder F, or the
        // copy of F.
        for (const NoteEntity& note : notes) {
            // With "skip, present" no note has this title and the loop checks nothing. With "keep
            // both, present" the copied note must point to the copy of F: had it kept the
            // archive's folder id, the name found would be "vault".
            if (note.title == "archive") {
                const auto folder = await(vault.repo->getFolderById(*note.folderId));
                ASSERT_TRUE(folder.has_value());
                EXPECT_EQ(folder->name, "archive");
            }
        }
    }
}

TEST_F(ArchiveTest, KeepingBothOfTheVaultsOwnExportDoublesItAndSharesTheImages)
{
    await(store.images->storeImageWithId(kImageA, kPng));
    await(store.images->storeImageWithId(kImageB, kPng));
    const FolderEntity parent = await(store.repo->createFolder());
    const FolderEntity child = await(store.repo->createFolder(parent.id));
    const NoteEntity a = await(store.repo->createNote("a", imageRef(kImageA), child.id));
    const NoteEntity b = await(store.repo->createNote("b", imageRef(kImageB)));
    const QByteArray zip = await(exporter().buildExport(std::nullopt));

    std::vector<std::pair<int, int>> progress;
    const auto result = await(importer(store).importFromZip(
        zip, ImportConflictMode::keepBoth, [&](int i, int n) { progress.emplace_back(i, n); }));
    // Both images are already there and still count as imported, but no second file is written for
    // them: the copies of the notes refer to the same image ids.
    EXPECT_EQ(result, (ImportResult{2, 2, 0, 0, 2}));
    // The progress counts notes alone; folders and images are not reported.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(imageFiles(store).size(), 2);

    const auto folders = await(store.repo->getAllFolders());
    ASSERT_EQ(folders.size(), 4u);
    QString parentCopy;
    QString childCopy;
    for (const FolderEntity& f : folders) {
        // Of the two new folders, the one with a parent is the copy of the child. The condition
        // picks which of the two variables is assigned.
        if (f.id != parent.id && f.id != child.id) {
            (f.parentId ? childCopy : parentCopy) = f.id;
        }
    }
    // Needs a second pass, because the first may meet the child's copy before it knows the
    // parent's. The child's copy must hang under the new parent, not under the original one.
    for (const FolderEntity& f : folders) {
        if (f.id == childCopy) {
            EXPECT_EQ(f.parentId, parentCopy);
        }
    }
    const auto notes = await(store.repo->getAllNotes());
    ASSERT_EQ(notes.size(), 4u);
    QString copyOfA;
    for (const NoteEntity& n : notes) {
        if (n.title == "a" && n.id != a.id) {
            copyOfA = n.id;
            EXPECT_EQ(n.folderId, childCopy);
        }
    }
    // Deleting the copy of a, or the original b, keeps the images the other one still shows.
    await(store.repo->deleteNote(copyOfA));
    await(store.repo->deleteNote(b.id));
    EXPECT_EQ(await(store.images->loadImageBytes(kImageA)), kPng);
    EXPECT_EQ(await(store.images->loadImageBytes(kImageB)), kPng);
}

TEST_F(ArchiveTest, OnlyTheirOwnEntriesAreReadAndBadIdsAreReplaced)
{
    const QString badFolder = QStringLiteral("../folder");
    const QString badNote = QStringLiteral("../../x");
    // Three entries count as notes: 1.json, 2.json and 3.json. The bare folder "notes/", the name
    // with the capital extension and the file outside "notes/" are passed over. Of the images only
    // kImageB is taken; a name ending in ".enc" or leading out of the folder is not.
    const QByteArray zip = archiveOf({
        {"manifest.json", bytesOf(manifestWith(1))},
        {"folders.json", bytesOf(Json::array({folderJson(badFolder, "bad", "nowhere"),
                                              folderJson(kFolder, "good", badFolder)}))},
        {"notes/", ""},
        {"notes/a.JSON", bytesOf(noteJson(kNote2, "capital"))},
        {"other.json", bytesOf(noteJson(kNote2, "outside"))},
        {"notes/1.json", bytesOf(noteJson(badNote, "renamed", badFolder))},
        {"notes/2.json", bytesOf(noteJson(kNote, "stray folder", "C:evil"))},
        {"notes/3.json", bytesOf(noteJson(kNote, "second wins", kFolder))},
        {"images/" + kImageA + ".enc", kPng},
        {"images/../x", kPng},
        {"images/" + kImageB + ".png", kPng},
    });
    std::vector<std::pair<int, int>> progress;
    const auto result = await(importer(store).importFromZip(
        zip, ImportConflictMode::skip, [&](int i, int n) { progress.emplace_back(i, n); }));
    // Three notes are counted but two are stored, since 2.json and 3.json carry the same id. Even
    // in skip mode the later one replaces the earlier, as that id was not in the vault when the
    // import began; neither counts as skipped.
    EXPECT_EQ(result, (ImportResult{3, 2, 0, 0, 1}));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(imageFiles(store), QStringList{kImageB + ".enc"});
    // "images/../x" would lead one level above the image folder, so the test looks for a stray
    // file in the data root.
    EXPECT_FALSE(QFile::exists(QDir(store.dataRoot()).filePath("x")));

    const auto folders = await(store.repo->getAllFolders());
    ASSERT_EQ(folders.size(), 2u);
    QString renamedFolder;
    for (const FolderEntity& f : folders) {
        EXPECT_TRUE(isUuidV4(f.id));
        if (f.name == "bad") {
            renamedFolder = f.id;
            // The parent "nowhere" is the id of no folder, so this one is moved to the root.
            EXPECT_EQ(f.parentId, std::nullopt);
        }
    }
    for (const FolderEntity& f : folders) {
        if (f.name == "good") {
            // The bad folder's new id is carried over to everything that named the old one: this
            // child folder, and below the note "renamed".
            EXPECT_EQ(f.parentId, renamedFolder);
        }
    }
    const auto notes = await(store.repo->getAllNotes());
    ASSERT_EQ(notes.size(), 2u);
    for (const NoteEntity& n : notes) {
        EXPECT_TRUE(isUuidV4(n.id));
        if (n.title == "renamed") {
            EXPECT_EQ(n.folderId, renamedFolder);
        } else {
            EXPECT_EQ(n.title, "second wins");
            EXPECT_EQ(n.folderId, kFolder);
        }
    }
}

TEST_F(ArchiveTest, AnArchiveThatClaimsTooMuchIsRefusedBeforeAnythingIsInflated)
{
    QByteArray bomb = archiveOf({{"manifest.json", bytesOf(manifestWith(1))},
                                 {"notes/" + kNote + ".json", bytesOf(noteJson(kNote, "n"))}});
    // 0xC0000000 is 3 GiB. A single note just over the limit for one entry would be refused and
    // counted while the import goes on; a claim this large ends the whole import with its own
    // message.
    declareSize(bomb, "notes/" + kNote.toUtf8() + ".json", 0xC0000000u);
    try {
        (void)import(store, bomb, ImportConflictMode::skip);
        ADD_FAILURE() << "imported";
    } catch (const VarnelException& e) {
        EXPECT_EQ(e.message(), "Invalid archive: too large to import");
    }
    EXPECT_TRUE(await(store.repo->getAllNotes()).empty());

    // An entry that inflates beyond what it declares is refused too.
    QByteArray liar = archiveOf({{"manifest.json", bytesOf(manifestWith(1))}});
    // The manifest is longer than 10 bytes, so inflating it would go past the declared size. The
    // declared sizes can thus be relied on when the limits are checked, because the inflating is
    // held to them.
    declareSize(liar, "manifest.json", 10);
    EXPECT_THROW(import(store, liar, ImportConflictMode::skip), FormatException);
}

// Folders whose parents name each other, or name a folder nobody has, would hang from nothing
// in the tree: the import moves just enough of them to the root that every chain ends there.
TEST_F(ArchiveTest, FoldersWhoseParentChainLoopsOrBreaksAreStoredAtTheRoot)
{
    // One hex digit followed by seven zeros makes the first group, so 'a' gives
    // a0000000-0000-4000-8000-000000000000, a valid version 4 id that is easy to recognise.
    const auto id = [](char c) {
        return QString(QLatin1Char(c)) + QStringLiteral("0000000-0000-4000-8000-000000000000");
    };
    const QString a = id('a'), b = id('b'), s = id('5'), c = id('c'), d = id('d'), e = id('e'),
                  gone = id('9'), v = id('7'), w = id('8');
    struct Case {
        const char* name;
        std::vector<Json> archive;
        std::vector<FolderEntity> vault;
        ImportConflictMode mode;
        /// Each folder's parent after the import ("" for the root).
        std::map<QString, QString> parents;
    };
    // In the first case A and B name each other and only A moves to the root, so B and C can stay
    // under A. S names itself and D names a folder nobody has, so both move, while E stays under
    // D. In the second, the incoming V moves and the vault's W is left alone.
    const Case cases[] = {
        {"a two-folder loop with a child, a self-loop, a broken chain",
         {folderJson(c, "C", a), folderJson(a, "A", b), folderJson(b, "B", a),
          folderJson(s, "S", s), folderJson(e, "E", d), folderJson(d, "D", gone)},
         {},
         ImportConflictMode::skip,
         {{a, ""}, {b, a}, {c, a}, {s, ""}, {d, ""}, {e, d}}},
        // The archive's V replaces the vault's V, under W, which the vault keeps under V.
        {"a loop through the vault",
         {folderJson(v, "V", w)},
         {FolderEntity{.id = v, .name = "V"}, FolderEntity{.id = w, .name = "W", .parentId = v}},
         ImportConflictMode::overwrite,
         {{v, ""}, {w, v}}},
        {"a parent the vault has",
         {folderJson(a, "A", w)},
         {FolderEntity{.id = w, .name = "W"}},
         ImportConflictMode::skip,
         {{a, w}, {w, ""}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        NoteStoreFixture vault;
        for (const FolderEntity& folder : k.vault) {
            await(vault.repo->importFolder(folder));
        }
        std::vector<std::pair<QString, QByteArray>> entries{
            {"manifest.json", bytesOf(manifestWith(1))},
            {"folders.json", bytesOf(Json(k.archive))}};
        // Each folder gets one note, which refers to it by id. Moving a folder changes its parent
        // but not its id, so these notes must not be lost.
        for (const Json& folder : k.archive) {
            const QString folderId = QString::fromStdString(folder["id"].get<std::string>());
            const QString noteId = newUuidV4();
            entries.emplace_back("notes/" + noteId + ".json",
                                 bytesOf(noteJson(noteId, "in " + folderId, folderId)));
        }
        (void)import(vault, archiveOf(entries), k.mode);
        std::map<QString, QString> parents;
        for (const FolderEntity& folder : await(vault.repo->getAllFolders())) {
            // The root is written as an empty string. A null QString compares equal to "", so it
            // matches the table.
            parents[folder.id] = folder.parentId.value_or(QString());
        }
        EXPECT_EQ(parents, k.parents);
        // Every note still sits in the folder it named.
        EXPECT_EQ(await(vault.repo->getAllNotes()).size(), k.archive.size());
    }
}

// What an import stored before it stopped stays: a broken entry part-way, or a lock.
TEST_F(ArchiveTest, AnInterruptedImportKeepsWhatItStored)
{
    const QByteArray broken = archiveOf({
        {"manifest.json", bytesOf(manifestWith(1))},
        {"notes/1.json", bytesOf(noteJson(kNote, "stored"))},
        {"notes/2.json", "{not json"},
        {"notes/3.json", bytesOf(noteJson(kNote2, "never"))},
    });
    // The broken second entry ends the import when it is read. The first note must then be in the
    // database and in the search index, although its group was still open, and the third is not
    // reached.
    EXPECT_THROW(import(store, broken, ImportConflictMode::skip), FormatException);
    auto notes = await(store.repo->getAllNotes());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "stored");
    EXPECT_EQ(await(store.repo->searchNotes("stored")).size(), 1u);

    // A lock that closes the databases while a group of notes waits to be stored: the closes
    // store the group first (the notes, then their index), so no note reported as read is lost,
    // and the import ends with the closed database's failure.
    NoteStoreFixture vault;
    const QString kNote3 = QStringLiteral("44444444-4444-4444-b444-444444444444");
    const QByteArray three = archiveOf({
        {"manifest.json", bytesOf(manifestWith(1))},
        {"folders.json", bytesOf(Json::array({folderJson(kFolder, "f")}))},
        {"notes/1.json", bytesOf(noteJson(kNote, "before the lock", kFolder))},
        {"notes/2.json", bytesOf(noteJson(kNote2, "skipped, present"))},
        {"notes/3.json", bytesOf(noteJson(kNote3, "read with the lock under way"))},
    });
    await(
        vault.repo->importNote(NoteEntity{.id = kNote2, .title = "present", .contentJson = "{}"}));
    std::vector<std::pair<int, int>> reports;
    // Holds the task that the report callback starts, so that it lives on after the callback
    // returns and can be awaited once the import has ended.
    std::optional<QCoro::Task<void>> locking;
    // A QCoro task starts running when it is called, so the vault is locked while the import is
    // still inside its report; the closes go on as the event loop allows. The lambda has a name
    // because the coroutine reaches its capture through it and it must outlive the task.
    const auto closeLikeALock = [&vault]() -> QCoro::Task<void> {
        vault.lock();
        co_await AppDatabase::closeConnection(vault.options());
        co_await SearchCacheDatabase::closeConnection(vault.options());
    };
    const auto report = [&](int handled, int total) {
        reports.emplace_back(handled, total);
        // At this point the first note has been read and waits in the group, and the second was
        // skipped because the vault has it. The third is still read and reported after the lock
        // began, and must be stored too.
        if (handled == 2) {
            locking.emplace(closeLikeALock());
        }
    };
    const QString failure =
        test::failureOf(importer(vault).importFromZip(three, ImportConflictMode::skip, report));
    EXPECT_TRUE(failure.contains("closed")) << failure.toStdString();
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    // Both closes must be finished before the databases are opened again below.
    await(std::move(*locking));

    // Opened again, as the next unlock opens them.
    vault.unlock();
    auto db = await(AppDatabase::initialize(vault.masterKey().read(), vault.options()));
    auto search = await(SearchCacheDatabase::initialize(vault.masterKey().read(), vault.options()));
    // The fixture's own repository still holds the closed databases, so the checks need a new one
    // on the connections just opened.
    const auto repo =
        std::make_shared<NoteRepository>(db, search, vault.crypto, vault.images, vault.keyGetter());
    notes = await(repo->getAllNotes());
    QStringList titles;
    for (const auto& note : notes) {
        titles << note.title;
    }
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"before the lock", "present", "read with the lock under way"}));
    EXPECT_EQ(await(repo->getAllFolders()).size(), 1u);
    // The stored notes are in the search index too.
    EXPECT_EQ(await(repo->searchNotes("lock")).size(), 2u);
}

// A lock while a later group is reported: the index rows of the group before may still be on
// their way (they are written beside the next group's notes) and the reported group waits to be
// stored. The closes store both, so every note reported as read is in both databases at the next
// unlock.
TEST_F(ArchiveTest, ALockBetweenGroupsKeepsEveryNoteReportedInBothDatabases)
{
    // The 500 notes beyond the limit make sure that a second group exists, however the first was
    // filled.
    constexpr int count = ImportService::maxNotesPerGroup + 500;
    std::vector<std::pair<QString, QByteArray>> entries{
        {"manifest.json", bytesOf(manifestWith(1))}};
    QSet<QString> ids;
    for (int i = 0; i < count; ++i) {
        const QString id = newUuidV4();
        ids.insert(id);
        entries.emplace_back("notes/" + id + ".json",
                             bytesOf(noteJson(id, QStringLiteral("note %1").arg(i))));
    }
    NoteStoreFixture vault;
    std::optional<QCoro::Task<void>> locking;
    int reports = 0;
    const auto report = [&](int handled, int) {
        reports = handled;
        // Past the first group, whatever the time bound made of it.
        if (handled == ImportService::maxNotesPerGroup + 1) {
            // This lambda is a temporary and is gone as soon as the call returns, while its
            // coroutine runs on. It therefore captures nothing and takes the vault as a parameter,
            // which is kept in the coroutine's own frame.
            locking.emplace([](NoteStoreFixture& v) -> QCoro::Task<void> {
                v.lock();
                co_await AppDatabase::closeConnection(v.options());
                co_await SearchCacheDatabase::closeConnection(v.options());
            }(vault));
        }
    };
    const QString failure = test::failureOf(
        importer(vault).importFromZip(archiveOf(entries), ImportConflictMode::skip, report));
    EXPECT_FALSE(failure.isEmpty());
    // Without this check, an import that failed before reaching the lock would make the next line
    // read an empty optional.
    ASSERT_TRUE(locking.has_value());
    await(std::move(*locking));
    const int reported = reports;
    ASSERT_GT(reported, ImportService::maxNotesPerGroup);

    vault.unlock();
    auto db = await(AppDatabase::initialize(vault.masterKey().read(), vault.options()));
    auto search = await(SearchCacheDatabase::initialize(vault.masterKey().read(), vault.options()));
    QSet<QString> stored;
    // Reads the rows from the database itself and not through a repository, since the ids are all
    // that is compared and nothing has to be decrypted.
    for (const auto& row : await(db->getAllNotes())) {
        stored.insert(row.id);
    }
    // Every note reported; the ones after the lock, when another group was to be read, are not.
    EXPECT_EQ(stored.size(), std::size_t(reported));
    // Together with the equal size, this shows that the stored ids all come from the archive. The
    // last check then asks the search index for exactly the same set, neither more nor less.
    EXPECT_TRUE(ids.contains(stored));
    EXPECT_EQ(await(search->indexedNoteIds()), stored);
}

// Notes are stored a group at a time, yet reported one by one, in order, and every one of them
// lands in both databases.
TEST_F(ArchiveTest, ManyNotesAreStoredInGroupsAndReportedOneByOne)
{
    constexpr int count = 1234;
    std::vector<std::pair<QString, QByteArray>> entries{
        {"manifest.json", bytesOf(manifestWith(1))}};
    for (int i = 0; i < count; ++i) {
        const QString id = newUuidV4();
        entries.emplace_back("notes/" + id + ".json",
                             bytesOf(noteJson(id, QStringLiteral("note %1").arg(i))));
    }
    int reports = 0;
    bool inOrder = true;
    const auto report = [&](int handled, int total) {
        // Checked before the counter goes up: the first call must report 1 while reports is 0. One
        // flag for all calls avoids 1234 separate expectations.
        inOrder = inOrder && handled == reports + 1 && total == count;
        ++reports;
    };
    const ImportResult result =
        await(importer(store).importFromZip(archiveOf(entries), ImportConflictMode::skip, report));
    EXPECT_EQ(result.notesImported, count);
    EXPECT_EQ(reports, count);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(await(store.repo->getAllNotes()).size(), std::size_t(count));
    // The title belongs to the last note, i = 1233, so a hit shows that the last group, which need
    // not be full, reached the search index too.
    EXPECT_EQ(await(store.repo->searchNotes("note 1233")).size(), 1u);
}

// A note that would inflate beyond the limit is refused and counted, never inflated; the notes
// around it are imported. A manifest or folder list that large ends the import.
TEST_F(ArchiveTest, ANoteLargerThanTheLimitIsRefusedAndTheOthersImported)
{
    const QString kBig = QStringLiteral("55555555-5555-4555-b555-555555555555");
    QByteArray zip = archiveOf({
        {"manifest.json", bytesOf(manifestWith(1))},
        {"notes/" + kNote + ".json", bytesOf(noteJson(kNote, "small"))},
        {"notes/" + kBig + ".json", bytesOf(noteJson(kBig, "big"))},
        {"notes/" + kNote2 + ".json", bytesOf(noteJson(kNote2, "small too"))},
    });
    // Just one byte over the limit is declared while the data stays small. The refusal can
    // therefore rest on the declared size alone, with nothing inflated.
    declareSize(zip, "notes/" + kBig.toUtf8() + ".json",
                quint32(ImportService::maxNoteEntryBytes + 1));
    std::vector<std::pair<int, int>> reports;
    const ImportResult result = await(
        importer(store).importFromZip(zip, ImportConflictMode::skip, [&](int handled, int total) {
            reports.emplace_back(handled, total);
        }));
    EXPECT_EQ(result, (ImportResult{.notesImported = 2, .notesTooLarge = 1}));
    // The refused note is reported like the others, so the progress still reaches its total of 3.
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_EQ(await(store.repo->getAllNotes()).size(), 2u);
    EXPECT_FALSE(await(store.repo->getNoteById(kBig)).has_value());

    QByteArray bigManifest = archiveOf({{"manifest.json", bytesOf(manifestWith(1))}});
    // The same size in the manifest ends the import, because nothing else can be read without it.
    // The message names the entry and the limit.
    declareSize(bigManifest, "manifest.json", quint32(ImportService::maxNoteEntryBytes + 1));
    EXPECT_EQ(
        test::failureOf(importer(store).importFromZip(bigManifest, ImportConflictMode::skip, {})),
        "Exception: manifest.json inflates to more than 64 MiB: not imported");
}

// The commands a person checks an export with: varnel-vx-read, and any standard ZIP reader.
TEST_F(ArchiveTest, ThePasswordExportOpensWithTheCommandLineReaders)
{
    await(store.repo->createNote("by hand", "{}"));
    QTemporaryDir dir;
    const QString path = dir.filePath("export.vx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(await(exporter().buildExport(QStringLiteral("pw"))));
    // Closing writes out what is still buffered; the other program must find the complete file.
    file.close();

    QProcess reader;
    reader.start(VARNEL_VX_READ, {path});
    // The password goes in through standard input, so it does not show in the process list.
    // Closing the channel gives the reader an end of input, so that it does not wait for more.
    reader.write("pw\n");
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(int(test::eventWaitLimit.count())));
    const QString listing = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_TRUE(listing.contains("password container, version 1")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("deflate  manifest.json")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("3 entries")) << listing.toStdString();

    QProcess wrong;
    wrong.start(VARNEL_VX_READ, {path});
    wrong.write("not it\n");
    wrong.closeWriteChannel();
    ASSERT_TRUE(wrong.waitForFinished(int(test::eventWaitLimit.count())));
    // A wrong password must show in the exit code, so that a script can notice it without reading
    // the output.
    EXPECT_EQ(wrong.exitCode(), 1);

    // The plain export is a ZIP that unzip lists (where unzip is installed).
    const QString unzip = QStandardPaths::findExecutable("unzip");
    // Where unzip is not installed this part is passed over without a failure.
    if (!unzip.isEmpty()) {
        QFile plain(dir.filePath("plain.vx"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write(await(exporter().buildExport(std::nullopt)));
        plain.close();
        QProcess lister;
        lister.start(unzip, {"-l", plain.fileName()});
        ASSERT_TRUE(lister.waitForFinished(int(test::eventWaitLimit.count())));
        EXPECT_EQ(lister.exitCode(), 0);
        EXPECT_TRUE(lister.readAllStandardOutput().contains("folders.json"));
    }
}

// Past 65,535 entries the directory's counts move to the ZIP64 records; a standard reader still
// finds every entry.
TEST(ZipWriterTest, AnArchiveOfMoreEntriesThanTheClassicFormatCountsReadsWhole)
{
    // The classic directory counts its entries in 16 bits. 70000 cut down to 16 bits would be
    // 4464, so a reader that missed the ZIP64 records could not return the full number.
    constexpr int count = 70000;
    ZipWriter zip;
    for (int i = 0; i < count; ++i) {
        zip.add(QStringLiteral("notes/%1.json").arg(i), QByteArray::number(i));
    }
    const QByteArray archive = zip.finish();
    const ZipReader reader(archive);
    ASSERT_EQ(reader.entries().size(), std::size_t(count));
    // The indexes lie on both sides of the limit: 65534 is the last entry that 16 bits can count
    // and 65535 the first beyond it. The first and the last entry of the archive are read as well.
    for (int i : {0, 65534, 65535, count - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reader.entries()[std::size_t(i)].name, QStringLiteral("notes/%1.json").arg(i));
        EXPECT_EQ(reader.read(std::size_t(i)), QByteArray::number(i));
    }
}

/// A note of about `bytes` of document.
QString documentOf(int bytes, int seed)
{
    QString text = QStringLiteral("Note %1: ").arg(seed);
    // Stops at the first length that reaches `bytes`, so the text may run over by less than one
    // phrase. The changing number keeps the phrases apart, except for seed 0. The phrase holds
    // nothing that JSON must escape, so it can be put between the quotes as it is.
    while (text.size() < bytes) {
        text += QStringLiteral("a note *bold* _it_ 50% %1 ").arg(text.size() * seed);
    }
    return QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph",)"
                          R"("data":{"delta":[{"insert":"%1"}]}}]}})")
        .arg(text);
}

// An export that fails once part of the archive is written leaves no file behind, and a file
// that was at the chosen path before stays as it was.
TEST_F(ArchiveTest, AnExportFailingPartWayLeavesNoFile)
{
    // Three groups of notes at least.
    for (int i = 0; i < 30; ++i) {
        // Each body is at least a tenth of groupBytes, so 30 of them fill about three groups and
        // the lock after the first still finds work left to do.
        await(store.repo->createNote(QStringLiteral("note %1").arg(i),
                                     documentOf(int(ExportService::groupBytes / 10), i)));
    }
    struct Case {
        const char* name;
        std::optional<QByteArray> earlier;
        std::optional<QString> password;
    };
    const Case cases[] = {
        {"new file", std::nullopt, std::nullopt},
        {"over an earlier export", QByteArray("earlier export"), QStringLiteral("pw")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.vx");
        if (c.earlier) {
            QFile earlier(path);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write(*c.earlier);
        }
        qsizetype written = 0;
        // The progress callback runs once the first notes are in the archive. Locking there lets
        // that part succeed and makes the export fail at a later one.
        const auto lockAfterFirstGroup = [&](qsizetype done, qsizetype) {
            written = done;
            store.lock();
        };
        EXPECT_THROW(await(exporter().exportToFile(c.password, path, lockAfterFirstGroup)),
                     StateError);
        store.unlock();
        // More than none and fewer than all 30: the failure really came part-way, neither before
        // the first group nor after the last.
        EXPECT_GT(written, 0);
        EXPECT_LT(written, 30);
        if (c.earlier) {
            QFile earlier(path);
            ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
            EXPECT_EQ(earlier.readAll(), *c.earlier);
        } else {
            EXPECT_FALSE(QFile::exists(path));
        }
        // Nothing of the half-written archive is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  c.earlier ? QStringList{"out.vx"} : QStringList{});
    }
}

// The notes of a group open side by side: a row that does not open ends the export with the
// error it raised, wherever in the group it is, and no file is left.
TEST_F(ArchiveTest, ARowThatDoesNotOpenFailsTheExportWithItsOwnError)
{
    std::vector<NoteEntity> notes;
    for (int i = 0; i < 200; ++i) {
        notes.push_back(
            await(store.repo->createNote(QStringLiteral("note %1").arg(i), documentOf(500, i))));
    }
    struct Case {
        const char* name;
        const char* column;
        std::size_t row;
    };
    const Case cases[] = {
        {"a title late in the group", "encrypted_title", 170},
        {"a body early in the group", "encrypted_content", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = notes[c.row].id;
        // Keeps the row as it was, so that it can be restored below and the next case meets a
        // vault with one damaged row, not two.
        const Note before = *await(store.db->getNoteById(id));
        // Writes around the repository, as that would encrypt the value properly. A column name
        // cannot be bound as a parameter, so it is put into the statement's text; the values are
        // bound.
        test::rawExecute(*store.db,
                         QStringLiteral("UPDATE notes SET %1 = ? WHERE id = ?").arg(c.column),
                         {QByteArray(60, 'x'), id});
        QTemporaryDir dir;
        const QString path = dir.filePath("out.vx");
        EXPECT_THROW(await(exporter().exportToFile(std::nullopt, path)), DecryptionException);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        test::rawExecute(*store.db,
                         QStringLiteral("UPDATE notes SET encrypted_title = ?, "
                                        "encrypted_content = ? WHERE id = ?"),
                         {before.encryptedTitle, before.encryptedContent, id});
    }
    // Whole again, every note is written.
    const auto entries = varnel::test::readZipEntries(await(exporter().buildExport(std::nullopt)));
    // Two entries for the manifest and the folder list, then one for each note. This also shows
    // that the restored rows open again.
    EXPECT_EQ(entries.size(), 2 + notes.size());
}

// Each note entry is its note object, byte for byte, for texts the JSON form must escape or
// keep as they are: quotes, backslashes, control characters, a leading byte-order mark (which
// reading drops), code full of `*` and `_`, and characters beyond ASCII.
TEST_F(ArchiveTest, EachNoteEntryIsItsNoteObjectByteForByte)
{
    const FolderEntity folder = await(store.repo->createFolder());
    const QString texts[] = {
        QStringLiteral(R"(say "hi" \ back\slash / slash)"),
        QStringLiteral("tab\there, new\nline, cr\r, bell\a, nul") + QChar(0) +
            QStringLiteral(", del\x7f, unit\x1f"),
        QStringLiteral("\\b\\f\\n not escapes but text, ") + QChar(8) + QChar(12),
        QChar(0xFEFF) + QStringLiteral("a byte-order mark first, ") + QChar(0xFEFF) + "inside",
        QStringLiteral("const x = a*b_c ** __init__ *_*; // `code`"),
        QStringLiteral("é ß 中文 ") + QChar(0x2028) + QChar(0x2029) + QChar(0xFFFE) +
            QString::fromUtf8("\xF0\x9F\x98\x80 emoji"),
        QStringLiteral("contentJson"),
        QString(),
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        // Each text is the body of one note and the title of the one before it, with the first
        // text as the title of the last note. The body is filled in without escaping, so some are
        // not valid JSON; the export has to carry them as plain strings.
        NoteEntity note = await(
            store.repo->createNote(texts[(i + 1) % std::size(texts)],
                                   QStringLiteral(R"({"document":{"text":"%1"}})").arg(texts[i]),
                                   i % 2 == 0 ? std::optional(folder.id) : std::nullopt));
        // One note is pinned, so that both values of that field occur in the compared entries.
        if (i == 2) {
            note = await(store.repo->togglePinned(note));
        }
    }
    // Compares with the notes as they are read back, not as they were passed in, because reading
    // drops a leading byte-order mark. The list has the order of the export, so note i is entry 2
    // + i, after the manifest and the folders.
    const auto notes = await(store.repo->getAllNotes());
    const auto entries = varnel::test::readZipEntries(await(exporter().buildExport(std::nullopt)));
    ASSERT_EQ(entries.size(), 2 + notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(notes[i].title.toStdString());
        EXPECT_EQ(entries[2 + i].name, "notes/" + notes[i].id.toStdString() + ".json");
        EXPECT_EQ(entries[2 + i].bytes.toStdString(), notes[i].toJson().dump());
    }
}

// A note whose stored text is not UTF-8 ends the export as reading it ends any other read, and
// leaves no file.
TEST_F(ArchiveTest, ANoteThatIsNotUtf8FailsTheExport)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a lone continuation byte", "ab\x80"}, {"an overlong slash", "\xC0\xAF"},
        {"a surrogate", "\xED\xA0\x80"},        {"beyond the last code point", "\xF4\x90\x80\x80"},
        {"a cut sequence", "euro \xE2\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure that the bytes of the case really are invalid; otherwise the export below
        // would be tested with a sound note.
        ASSERT_THROW(decodeUtf8Strict(c.bytes), FormatException);
        {
            // Between two sound notes; the same row each time.
            const auto group = store.repo->startImportGroup();
            const auto key = store.repo->importKey();
            const QString ids[] = {kNote, kNote2, newUuidV4()};
            for (int i = 0; i < 3; ++i) {
                NoteEntity note;
                note.id = ids[i];
                note.title = QStringLiteral("note %1").arg(i);
                // Each note is one second older than the one before. In a list with the newest
                // first, the broken note thus comes between these two sound ones.
                note.createdAt = note.updatedAt = QDateTime::fromSecsSinceEpoch(1767225600 - i);
                // The content is passed as bytes beside the note, which lets the test store what a
                // QString could not hold. The note's own contentJson is left empty.
                group->add(store.repo->sealImportedNote(
                    note, i == 1 ? c.bytes : QByteArray(R"({"document":{}})"), *key));
            }
            await(group->commit());
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("out.vx");
        EXPECT_THROW(await(exporter().exportToFile(std::nullopt, path)), FormatException);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A vault of many groups, with a note and an image each larger than a group, exported with a
// password to a file and imported into a new vault, comes back whole.
TEST_F(ArchiveTest, ALargeExportRoundTripsThroughAFile)
{
    const QByteArray bigImage = kPng + QByteArray(3 << 20, 'i');
    await(store.images->storeImageWithId(kImageA, bigImage));
    await(store.images->storeImageWithId(kImageB, "plain bytes"));
    const FolderEntity folder = await(store.repo->createFolder());
    // About a hundred notes to a group.
    for (int i = 0; i < 400; ++i) {
        // Note 300 refers to both images and note 10 to the second one again. The references are
        // appended after the closing brace of the document.
        const QString images = i == 300  ? imageRef(kImageA) + imageRef(kImageB)
                               : i == 10 ? imageRef(kImageB)
                                         : QString();
        // Note 3 alone has 3 << 20 characters, 3 MiB, and the others about 10000. Every third note
        // is in the folder, and notes 0, 100, 200 and 300 are pinned.
        NoteEntity note = await(store.repo->createNote(
            QStringLiteral("note %1").arg(i), documentOf(i == 3 ? 3 << 20 : 10000, i) + images,
            i % 3 == 0 ? std::optional(folder.id) : std::nullopt));
        if (i % 100 == 0) {
            note = await(store.repo->togglePinned(note));
        }
    }
    const auto expected = await(store.repo->getAllNotes());
    const auto expectedFolders = await(store.repo->getAllFolders());

    QTemporaryDir dir;
    const QString path = dir.filePath("big.vx");
    await(exporter().exportToFile(QStringLiteral("a password"), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray sealed = file.readAll();

    NoteStoreFixture other;
    const QByteArray zip =
        await(importer(other).decryptBytes(sealed, QStringLiteral("a password")));
    const auto entries = varnel::test::readZipEntries(zip);
    // Two images, the manifest and the folder list, then the notes: 404 entries, with note i at
    // index 4 + i. kImageB is there once although two notes show it.
    ASSERT_EQ(entries.size(), 2 + 2 + expected.size());
    // Pinned note 300 comes first, with its two images in its order.
    EXPECT_EQ(entries[0].name, "images/" + kImageA.toStdString() + ".png");
    EXPECT_EQ(entries[1].name, "images/" + kImageB.toStdString());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(entries[4 + i].name, "notes/" + expected[i].id.toStdString() + ".json");
    }

    const ImportResult result = import(other, zip, ImportConflictMode::skip);
    EXPECT_EQ(result.notesImported, int(expected.size()));
    EXPECT_EQ(result.imagesImported, 2);
    const auto notes = await(other.repo->getAllNotes());
    ASSERT_EQ(notes.size(), expected.size());
    // The notes are matched by id, so the comparison does not depend on the order in which the new
    // vault lists them. An id that did not come back would yield an empty note and fail on its
    // title.
    std::map<QString, NoteEntity> byId;
    for (const auto& note : notes) {
        byId[note.id] = note;
    }
    for (const auto& note : expected) {
        SCOPED_TRACE(note.title.toStdString());
        const NoteEntity& back = byId[note.id];
        EXPECT_EQ(back.title, note.title);
        EXPECT_EQ(back.contentJson, note.contentJson);
        EXPECT_EQ(back.folderId, note.folderId);
        EXPECT_EQ(back.isPinned, note.isPinned);
    }
    EXPECT_EQ(await(other.repo->getAllFolders()).size(), expectedFolders.size());
    EXPECT_EQ(await(other.images->loadImageBytes(kImageA)), bigImage);
}

} // namespace
