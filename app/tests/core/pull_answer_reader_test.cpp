// The reader of pull answers as their bytes arrive: wherever the pieces split, it reads what the
// whole answer says, and fails with the same fault.
#include "features/sync/data/pull_answer_reader.h"
#include "sync_test_support.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <variant>

namespace varnel::test::sync {
namespace {

using Outcome = std::variant<PullResult, QString>;

/// Reads `text` in the given pieces (split at each offset), taking every group as it fills.
Outcome readInPieces(QByteArrayView text, const std::vector<qsizetype>& splits,
                     std::size_t groupEntries = SIZE_MAX)
{
    // Feeds a fresh reader and returns either everything it read or the message of its fault, so a
    // test can compare both outcomes with one equality check.
    PullAnswerReader reader;
    // With no practical limit on bytes, only the entry count can fill a group. The default count
    // is never reached either, so the whole answer then comes from the single take() after
    // finish().
    reader.setGroupLimits(groupEntries, std::numeric_limits<qsizetype>::max());
    PullResult all;
    // Appends the six lists of a group to the totals in arrival order, so an answer taken in many
    // groups compares equal to one taken at once.
    const auto collect = [&all](PullResult group) {
        const auto append = [](auto& to, auto& from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        append(all.notes, group.notes);
        append(all.tombstones, group.tombstones);
        append(all.folders, group.folders);
        append(all.folderTombstones, group.folderTombstones);
        append(all.images, group.images);
        append(all.imageTombstones, group.imageTombstones);
    };
    try {
        qsizetype from = 0;
        // The offsets must ascend and stay within the text, because each piece runs from the
        // previous offset to the next. The text's size is added as the last end, so an empty list
        // of splits means one piece: the whole text.
        std::vector<qsizetype> ends = splits;
        ends.push_back(text.size());
        for (const qsizetype to : ends) {
            QByteArrayView piece = text.sliced(from, to - from);
            // An empty piece is not fed at all, so for an empty text the fault has to come from
            // finish().
            while (!piece.isEmpty()) {
                // feed() returns how many bytes it used, which can be fewer than it was given when
                // a group fills in the middle of a piece. The rest is fed again after take() has
                // emptied the group; dropping it would lose entries.
                piece = piece.sliced(reader.feed(piece));
                if (reader.isFull()) {
                    collect(reader.take());
                }
            }
            from = to;
        }
        // That an answer was cut short can only be known once no more bytes follow, so finish()
        // must run before the result counts as whole. The last group is taken after it, as it is
        // usually not full.
        reader.finish();
        collect(reader.take());
        return all;
    } catch (const FormatException& e) {
        // Only a FormatException becomes an outcome. Another exception leaves the function and
        // fails the test.
        return e.message();
    }
}

// Text for failure messages only. It counts just the notes, so two answers that differ elsewhere
// can read the same here although they compare unequal.
std::string describe(const Outcome& outcome)
{
    if (const auto* message = std::get_if<QString>(&outcome)) {
        return message->toStdString();
    }
    const auto& result = std::get<PullResult>(outcome);
    return "an answer of " + std::to_string(result.notes.size()) + " notes";
}

/// An answer with every list, a skipped entry, a blob that is not Base64, what the answer does
/// not define, escapes and white space: the server may write any valid JSON.
QByteArray everyKindOfAnswer()
{
    // The arguments are given in one call, so %1 to %7 are replaced together and an id may appear
    // under several keys. The blob with the escaped slash reads as AQID/w==, the bytes 01 02 03
    // ff. BA==BA== has padding before its end, which makes it invalid Base64. The version holds a
    // raw two-byte é beside the escaped one in "extra", so splits also fall inside a UTF-8
    // sequence.
    return utf8(
        QStringLiteral(
            "{ \"notes\" : [ {\"noteId\":\"%1\",\"blob\":\"AQID\\/w==\",\"serverUpdatedAt\":9},\n"
            "  "
            "{\"serverUpdatedAt\":-3,\"extra\":{\"deep\":[1,2.5e-3,true,null,"
            "\"\\u00e9\\ud83d\\ude00\"]},"
            "\"noteId\":\"%2\",\"blob\":\"\"},\n"
            "  {\"noteId\":\"%3\",\"blob\":\"AA==\",\"serverUpdatedAt\":1} ],\r\n"
            "\t\"tombstones\":[{\"noteId\":\"%1\",\"deletedAt\":4}],"
            "\"folders\":[{\"folderId\":\"%4\",\"blob\":\"BA==\",\"serverUpdatedAt\":5},"
            "{\"folderId\":\"%7\",\"blob\":\"BA==BA==\",\"serverUpdatedAt\":6}],"
            "\"version\":\"caf\u00e9 \\\"v2\\\"\","
            "\"folderTombstones\":null,"
            "\"images\":[{\"imageId\":\"%5\",\"blobSize\":12,\"serverUpdatedAt\":7}],"
            "\"imageTombstones\":[{\"deletedAt\":8,\"imageId\":\"%6\"}]}  ")
            .arg(kNote, kNote2, kImage.toUpper(), kFolder, kImage, kImage2, kFolder2));
}

// What the answer above must give. The unknown keys "extra" and "version" leave no trace, the
// second note keeps its negative stamp although its keys come in another order, and the null list
// of folder tombstones reads as an empty one.
PullResult everyKindOfResult()
{
    PullResult expected;
    expected.notes = {{kNote, QByteArray("\x01\x02\x03\xff", 4), 9}, {kNote2, {}, -3}};
    expected.tombstones = {{kNote, 4}};
    expected.folders = {{kFolder, "\x04", 5}, {kFolder2, {}, 6}};
    expected.images = {{kImage, 12, 7}};
    expected.imageTombstones = {{kImage2, 8}};
    return expected;
}

TEST(PullAnswerReader, ReadsTheSameAnswerWhereverItsPiecesSplit)
{
    const QByteArray text = everyKindOfAnswer();
    const PullResult expected = everyKindOfResult();
    {
        // Lives only in this block, so the two lines counted below come from the single unsplit
        // read and not from the many reads that follow.
        const WarningCapture warnings;
        const Outcome whole = readInPieces(text, {});
        EXPECT_EQ(whole, Outcome(expected)) << describe(whole);
        // The entry of the upper-case id is skipped, and named without it; the folder whose
        // blob is not Base64 is kept with none, as an item that does not open.
        ASSERT_EQ(warnings.lines().size(), 2);
        EXPECT_TRUE(warnings.lines()[0].contains("skipped the entry notes[2]"))
            << warnings.lines()[0].toStdString();
        EXPECT_TRUE(warnings.lines()[1].contains(
            R"(the entry folders[1] has invalid Base64 in "blob"; it is read as a blob that does )"
            "not open"))
            << warnings.lines()[1].toStdString();
    }
    const WarningCapture quiet;
    // Runs from 1 to one less than the size, so both pieces hold at least one byte. The first
    // offset that fails ends the test, and the trace names it.
    for (qsizetype at = 1; at < text.size(); ++at) {
        SCOPED_TRACE(at);
        const Outcome split = readInPieces(text, {at});
        ASSERT_EQ(split, Outcome(expected)) << describe(split);
    }
    // Pieces of one byte each: all keys, numbers, escapes and multi-byte characters must survive
    // being interrupted after each of their bytes.
    std::vector<qsizetype> everyByte;
    for (qsizetype at = 1; at < text.size(); ++at) {
        everyByte.push_back(at);
    }
    EXPECT_EQ(readInPieces(text, everyByte), Outcome(expected));
    // Groups of one entry: the reader stops right after the entry that fills a group.
    EXPECT_EQ(readInPieces(text, {}, 1), Outcome(expected));
}

// The value is far larger than a piece, so the decoder has to carry an unfinished Base64 group
// from one feed() to the next.
TEST(PullAnswerReader, ABlobOfMegabytesIsDecodedAsItArrives)
{
    // The size leaves a remainder of 2 when divided by 3, so the encoded blob ends with one
    // padding character: 3,145,730 bytes become 4,194,308 characters. The uninitialized bytes are
    // all set in the loop below.
    QByteArray blob(3 * 1024 * 1024 + 2, Qt::Uninitialized);
    // The fixed seed gives the same blob in each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char& byte : blob) {
        byte = char(generator.bounded(256));
    }
    const QByteArray head = utf8(QStringLiteral(R"({"notes":[{"noteId":"%1","blob":")").arg(kNote));
    const QByteArray tail = R"(","serverUpdatedAt":1}],"tombstones":[]})";
    const QByteArray text = head + blob.toBase64() + tail;
    PullResult expected;
    expected.notes = {{kNote, blob, 1}};
    // Pieces of an odd length, so that the Base64 groups split everywhere.
    std::vector<qsizetype> pieces;
    // 4093 is 4 * 1023 + 1, so each cut falls one character further within a group of four, and
    // all four positions are met in turn.
    for (qsizetype at = 4093; at < text.size(); at += 4093) {
        pieces.push_back(at);
    }
    EXPECT_EQ(readInPieces(text, pieces), Outcome(expected));

    // A fault far into a blob (padding before its end is one) leaves the entry without it.
    const WarningCapture warnings;
    // The id and the stamp are still expected: a bad blob costs the entry its blob, not its place
    // in the list.
    PullResult unreadable;
    unreadable.notes = {{kNote, {}, 1}};
    // One fault lies near the start of the blob, the other after hundreds of pieces, when much of
    // it has already been decoded and must be given up again.
    for (const qsizetype at : {qsizetype(1000), qsizetype(2'000'000)}) {
        SCOPED_TRACE(at);
        QByteArray broken = text;
        // Replaces one character and keeps the length, so the offsets in `pieces` still fit the
        // text.
        broken[head.size() + at] = '=';
        EXPECT_EQ(readInPieces(broken, pieces), Outcome(unreadable));
    }
    // Two broken reads give two lines: a blob is reported once, not again for each piece that
    // follows the fault.
    EXPECT_EQ(warnings.lines().size(), 2);
}

TEST(PullAnswerReader, MalformedAnswersFailWithTheirFaultWhereverTheySplit)
{
    const auto withNotes = [](const QString& notes) {
        return utf8(QStringLiteral(R"({"notes":[%1],"tombstones":[]})").arg(notes));
    };
    // A complete entry to put before a faulty one, so that the fault must name index 1 and not 0.
    const QString good =
        QStringLiteral(R"({"noteId":"%1","blob":"AQID","serverUpdatedAt":1})").arg(kNote);
    // The brackets balance, so nothing but the depth of 600 lists is wrong with this text. The
    // reader must refuse it through a limit on nesting.
    QByteArray deep = R"({"notes":[],"tombstones":[],"x":)";
    deep += QByteArray(600, '[') + QByteArray(600, ']') + "}";
    // `fault` is only the end of the message; the part common to all cases is put before it in the
    // loop.
    struct Case {
        const char* name;
        QByteArray text;
        const char* fault;
    };
    // Malformed JSON gives one general fault, while a well-formed answer of the wrong shape names
    // the path, such as notes[1].serverUpdatedAt. The blob is cut at 69 bytes: with an id of 36
    // characters it starts after 10 + 11 + 36 + 10 = 67, so two of its characters remain. The
    // stamp 9223372036854775808 is one more than a signed 64-bit integer holds, and 1.0 is refused
    // for its form although its value is whole.
    const Case cases[] = {
        {"empty", "", "is not valid JSON"},
        {"cut short", R"({"notes":[],"tombstones":[)", "is not valid JSON"},
        {"cut in a blob", withNotes(good).left(69), "is not valid JSON"},
        {"text after the answer", R"({"notes":[],"tombstones":[]} {})", "is not valid JSON"},
        {"a list for an object", R"([{"notes":[]}])", "is not a JSON object"},
        {"no notes", R"({"tombstones":[]})", R"(lacks "notes")"},
        {"no tombstones", R"({"notes":[]})", R"(lacks "tombstones")"},
        {"notes twice", R"({"notes":[],"notes":[],"tombstones":[]})", R"(has "notes" twice)"},
        {"notes an object", R"({"notes":{},"tombstones":[]})",
         R"(has "notes" of the wrong type (expected a list))"},
        {"notes null", R"({"notes":null,"tombstones":[]})",
         R"(has "notes" of the wrong type (expected a list))"},
        {"folders a text", R"({"notes":[],"tombstones":[],"folders":"x"})",
         R"(has "folders" of the wrong type (expected a list))"},
        {"an entry that is no object", withNotes(good + ",7"),
         R"(has "notes[1]" of the wrong type (expected an object))"},
        {"a second entry without its stamp",
         withNotes(good + QStringLiteral(R"(,{"noteId":"%1","blob":"AQID"})").arg(kNote2)),
         R"(lacks "notes[1].serverUpdatedAt")"},
        {"a tombstone without its id", R"({"notes":[],"tombstones":[{"deletedAt":1}]})",
         R"(lacks "tombstones[0].noteId")"},
        {"an image without its size",
         utf8(QStringLiteral(R"({"notes":[],"tombstones":[],"images":[)"
                             R"({"imageId":"%1","serverUpdatedAt":1}]})")
                  .arg(kImage)),
         R"(lacks "images[0].blobSize")"},
        {"a fraction for a stamp",
         withNotes(QStringLiteral(R"({"noteId":"%1","blob":"","serverUpdatedAt":1.0})").arg(kNote)),
         R"(has "notes[0].serverUpdatedAt" of the wrong type (expected an integer))"},
        {"a stamp beyond 64 bits",
         withNotes(
             QStringLiteral(R"({"noteId":"%1","blob":"","serverUpdatedAt":9223372036854775808})")
                 .arg(kNote)),
         R"(has "notes[0].serverUpdatedAt" of the wrong type (expected an integer))"},
        {"a stamp as text",
         withNotes(QStringLiteral(R"({"noteId":"%1","blob":"","serverUpdatedAt":"1"})").arg(kNote)),
         R"(has "notes[0].serverUpdatedAt" of the wrong type (expected an integer))"},
        {"an id as a number", withNotes(R"({"noteId":5,"blob":"","serverUpdatedAt":1})"),
         R"(has "notes[0].noteId" of the wrong type (expected a text))"},
        {"a blob twice",
         withNotes(QStringLiteral(R"({"noteId":"%1","blob":"","blob":"","serverUpdatedAt":1})")
                       .arg(kNote)),
         R"(has "notes[0].blob" twice)"},
        {"a leading zero", R"({"notes":[],"tombstones":[],"x":01})", "is not valid JSON"},
        {"a broken escape", R"({"notes":[],"tombstones":[],"x":"\u12g4"})", "is not valid JSON"},
        {"a control in a text", "{\"notes\":[],\"tombstones\":[],\"x\":\"a\tb\"}",
         "is not valid JSON"},
        {"invalid UTF-8", "{\"notes\":[],\"tombstones\":[],\"x\":\"caf\xe9\"}",
         "is not valid JSON"},
        {"an overlong UTF-8 form", "{\"notes\":[],\"tombstones\":[],\"x\":\"\xc0\xaf\"}",
         "is not valid JSON"},
        {"nesting without end", deep, "is not valid JSON"},
        {"a misspelt literal", R"({"notes":[],"tombstones":[],"x":nul})", "is not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, so a change of wording in the reader must be made here
        // too.
        const Outcome expected(QStringLiteral("pull: the server's response ") +
                               QString::fromUtf8(c.fault));
        const Outcome whole = readInPieces(c.text, {});
        EXPECT_EQ(whole, expected) << describe(whole);
        // The empty text has no offset to split at and is checked by the unsplit read alone.
        for (qsizetype at = 1; at < c.text.size(); ++at) {
            const Outcome split = readInPieces(c.text, {at});
            ASSERT_EQ(split, expected) << "split at " << at << ": " << describe(split);
        }
    }
}

} // namespace
} // namespace varnel::test::sync
