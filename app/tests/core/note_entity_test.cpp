/*
 * Checks how note and folder entities turn into JSON and back, how they are copied and compared,
 * and how date-times become ISO text and return. The entity tests rest on the date-time rules: the
 * JSON form carries times as ISO text, and entity equality tells a UTC time from a local one of
 * the same instant. Bad input falls into two kinds, TypeError for a missing or wrongly typed
 * member and FormatException for text that is not a date. The one piece of process-wide state is
 * the TZ variable, which a single test changes and puts back.
 */
#include "core/utils/exceptions.h"
#include "features/notes/domain/entity_date_time.h"
#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"

#include "test_app.h"

#include <QScopeGuard>
#include <QTimeZone>

#include <ctime>

#include <gtest/gtest.h>

using namespace varnel;
using json = nlohmann::ordered_json;

namespace {

// Wall-clock fields in the machine's own zone. Expected texts built from it hold in whatever zone
// the tests run, since the fields are given and not converted.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Sets all seven fields, so a test can clear or change one and see the difference. createdAt is
// local and updatedAt is UTC, which puts both text forms, without and with the final Z, into one
// note.
NoteEntity sampleNote()
{
    return NoteEntity{"6f1c2b1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b",
                      "Plan",
                      R"({"document":{"type":"page"}})",
                      local(2024, 3, 5, 9, 7, 2),
                      utc(2024, 3, 6, 10, 0, 0, 250),
                      "f0000000-0000-4000-8000-000000000000",
                      true};
}

} // namespace

TEST(EntityDateTimeTest, FormatsWithoutChangingTheZone)
{
    struct Case {
        const char* name;
        QDateTime value;
        QString text;
    };
    // The Z marks UTC and a local time gets no suffix. Fields are padded to a fixed width: 7 ms
    // becomes .007 and the year 33 becomes 0033.
    const std::vector<Case> cases{
        {"local, whole second", local(2024, 3, 5, 9, 7, 2), "2024-03-05T09:07:02.000"},
        {"local with milliseconds", local(1999, 12, 31, 23, 59, 59, 7), "1999-12-31T23:59:59.007"},
        {"UTC", utc(2024, 3, 5, 9, 7, 2, 120), "2024-03-05T09:07:02.120Z"},
        {"small year", utc(33, 1, 2, 3, 4, 5), "0033-01-02T03:04:05.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatIsoDateTime(c.value), c.text);
    }
}

// The texts made straight from stored seconds are those of the local date-times they stand
// for, in zones with summer time, half-hour shifts and none, around the changes and outside
// the C library's range.
TEST(EntityDateTimeTest, LocalTextsOfStoredTimesAreThoseOfTheirDateTimes)
{
    const QByteArray zoneBefore = qgetenv("TZ");
    // Kept apart from the value so that a variable that was unset is removed again at the end, not
    // left set to empty text.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // Runs however the test is left, so a changed zone cannot leak into later tests. tzset makes
    // the C library take up the restored value.
    const auto restore = qScopeGuard([&] {
        if (hadZone) {
            qputenv("TZ", zoneBefore);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    });
    // Changes are tested as pairs, the last second before and the first second after. For example
    // 1711846800 is 2024-03-31T01:00:00Z, when Berlin jumps from 01:59:59 to 03:00:00, and
    // 1712415600 sets Lord Howe back from 02:00 to 01:30.
    const std::int64_t seconds[] = {
        0,
        1,
        // Berlin and New York into and out of summer time, and Lord Howe's half hour.
        1711846799,
        1711846800,
        1729990799,
        1729990800,
        1710053999,
        1710054000,
        1730613599,
        1730613600,
        1712415599,
        1712415600,
        1728142199,
        1728142200,
        // 2026-01-01T00:00:00Z and a time with every field non-zero.
        1767225600,
        1767311045,
        // The last second the C library's range takes, the first beyond it, and earlier times.
        2147483647,
        2147483648,
        4102444800,
        -1,
        -86400 * 365,
    };
    for (const char* zone :
         {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        tzset();
        // Built inside the loop, after TZ and tzset, so that no instance is carried from one zone
        // into the next.
        const LocalIsoTexts texts;
        for (const std::int64_t s : seconds) {
            SCOPED_TRACE(s);
            EXPECT_EQ(texts.text(s).toStdString(),
                      formatIsoDateTime(dateTimeFromSql(s)).toStdString());
        }
    }
}

TEST(EntityDateTimeTest, ParsesIsoTexts)
{
    struct Case {
        QString text;
        QDateTime expected;
    };
    // Text without an offset is read as local time, and text with Z or an offset ends up as UTC:
    // 10:07:02+01:00 and 04:37:02-0430 both give 09:07:02Z. Missing time parts count as zero, and
    // digits past the milliseconds are cut, so .1234 gives 123 ms.
    const std::vector<Case> cases{
        {"2024-03-05T09:07:02.000", local(2024, 3, 5, 9, 7, 2)},
        {"2024-03-05T09:07:02", local(2024, 3, 5, 9, 7, 2)},
        {"2024-03-05 09:07", local(2024, 3, 5, 9, 7, 0)},
        {"2024-03-05", local(2024, 3, 5, 0, 0, 0)},
        {"20240305T090702", local(2024, 3, 5, 9, 7, 2)},
        {"2024-03-05T09:07:02.1234Z", utc(2024, 3, 5, 9, 7, 2, 123)},
        {"2024-03-05T09:07:02Z", utc(2024, 3, 5, 9, 7, 2)},
        {"2024-03-05T10:07:02+01:00", utc(2024, 3, 5, 9, 7, 2)},
        {"2024-03-05T04:37:02-0430", utc(2024, 3, 5, 9, 7, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QDateTime parsed = parseIsoDateTime(c.text);
        EXPECT_TRUE(sameDateTime(parsed, c.expected)) << formatIsoDateTime(parsed).toStdString();
    }
    // Fields out of range are refused, not carried over: 30 February does not turn into 1 March.
    for (const QString bad : {"", "yesterday", "2024-13-01", "2024-02-30T00:00:00",
                              "2024-03-05T25:00:00", "2024-03-05T09:07:02+"}) {
        SCOPED_TRACE(bad.toStdString());
        // Written out instead of EXPECT_THROW because the message is examined too: it has to end
        // with the rejected text.
        try {
            (void)parseIsoDateTime(bad);
            ADD_FAILURE() << "parsed";
        } catch (const FormatException& e) {
            EXPECT_TRUE(e.message().endsWith(bad));
        }
    }
}

// QDateTime's own == compares instants, so it would call a UTC time and its local form equal.
// sameDateTime must tell them apart, even on a machine whose zone has no offset from UTC. An
// absent time equals another absent time and differs from a present one.
TEST(EntityDateTimeTest, EqualityTellsUtcFromLocal)
{
    const QDateTime instant = utc(2024, 3, 5, 9, 7, 2);
    EXPECT_TRUE(sameDateTime(instant, instant.toUTC()));
    EXPECT_FALSE(sameDateTime(instant, instant.toLocalTime()));
    EXPECT_TRUE(sameDateTime(instant.toLocalTime(), instant.toLocalTime()));
    EXPECT_FALSE(sameDateTime(instant, std::nullopt));
    EXPECT_TRUE(sameDateTime(std::nullopt, std::nullopt));
}

TEST(NoteEntityTest, JsonFormAndRoundTrip)
{
    const NoteEntity note = sampleNote();
    // The dumped text is compared, so key order is part of the form. contentJson goes in as a
    // string with its quotes escaped, not as a nested object.
    EXPECT_EQ(note.toJson().dump(),
              R"({"id":"6f1c2b1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b","title":"Plan",)"
              R"("contentJson":"{\"document\":{\"type\":\"page\"}}",)"
              R"("createdAt":"2024-03-05T09:07:02.000","updatedAt":"2024-03-06T10:00:00.250Z",)"
              R"("folderId":"f0000000-0000-4000-8000-000000000000","isPinned":true})");
    // Entity equality is strict about UTC and local, so this also shows that the Z in the text
    // brings updatedAt back as UTC.
    EXPECT_EQ(NoteEntity::fromJson(note.toJson()), note);

    // Fields left out of the initialiser take their defaults, and absent ones are written as
    // explicit nulls, not dropped.
    const NoteEntity bare{"a", "", "{}"};
    EXPECT_EQ(bare.toJson().dump(),
              R"({"id":"a","title":"","contentJson":"{}","createdAt":null,"updatedAt":null,)"
              R"("folderId":null,"isPinned":false})");
    EXPECT_EQ(NoteEntity::fromJson(bare.toJson()), bare);
}

TEST(NoteEntityTest, FromJsonReadsOptionalMembersAndRejectsBadOnes)
{
    const NoteEntity minimal{"a", "t", "{}"};
    struct Good {
        const char* name;
        const char* text;
        NoteEntity expected;
    };
    // For the optional members null means the same as a missing key; a null isPinned reads as
    // false.
    const std::vector<Good> good{
        {"only the required keys", R"({"id":"a","title":"t","contentJson":"{}"})", minimal},
        {"nulls",
         R"({"id":"a","title":"t","contentJson":"{}","createdAt":null,"folderId":null,"isPinned":null})",
         minimal},
        {"other keys ignored",
         R"({"x":1,"id":"a","title":"t","contentJson":"{}","isPinned":false})", minimal},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteEntity::fromJson(json::parse(c.text)), c.expected);
    }
    struct Bad {
        const char* name;
        const char* text;
        bool typeError;
    };
    // A missing required key fails like a null one, with TypeError. The bad date has the right
    // JSON type, a string, so it gets as far as date parsing and raises FormatException.
    const std::vector<Bad> bad{
        {"missing id", R"({"title":"t","contentJson":"{}"})", true},
        {"null title", R"({"id":"a","title":null,"contentJson":"{}"})", true},
        {"numeric content", R"({"id":"a","title":"t","contentJson":5})", true},
        {"text pin", R"({"id":"a","title":"t","contentJson":"{}","isPinned":"true"})", true},
        {"numeric folder", R"({"id":"a","title":"t","contentJson":"{}","folderId":3})", true},
        {"not an object", R"([1])", true},
        {"bad date", R"({"id":"a","title":"t","contentJson":"{}","updatedAt":"5 March"})", false},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        if (c.typeError) {
            EXPECT_THROW((void)NoteEntity::fromJson(json::parse(c.text)), TypeError);
        } else {
            EXPECT_THROW((void)NoteEntity::fromJson(json::parse(c.text)), FormatException);
        }
    }
}

// For a nullable field copyWith has three cases: left out keeps the old value, std::nullopt clears
// it, and a value replaces it. Treating the first two alike would move a note to the root on an
// unrelated edit.
TEST(NoteEntityTest, CopyWithTellsNoneFromLeftOut)
{
    const NoteEntity note = sampleNote();
    EXPECT_EQ(note.copyWith({}), note);

    const NoteEntity atRoot = note.copyWith({.folderId = std::nullopt});
    EXPECT_FALSE(atRoot.folderId.has_value());
    EXPECT_EQ(atRoot.createdAt, note.createdAt);

    const NoteEntity renamed = note.copyWith({.title = QString("New"), .updatedAt = std::nullopt});
    EXPECT_EQ(renamed.title, "New");
    EXPECT_FALSE(renamed.updatedAt.has_value());
    EXPECT_EQ(renamed.folderId, note.folderId);

    const NoteEntity moved = note.copyWith({.folderId = QString("other")});
    EXPECT_EQ(moved.folderId, QString("other"));
}

TEST(NoteEntityTest, EqualityAndHashCoverEveryField)
{
    const NoteEntity note = sampleNote();
    // Each variant differs from the note in one field, so a field forgotten in the comparison
    // shows up under its name. The "updated as local" one keeps the instant and changes just the
    // time's zone.
    const std::vector<std::pair<const char*, NoteEntity>> variants{
        {"id", note.copyWith({.id = QString("b")})},
        {"title", note.copyWith({.title = QString("")})},
        {"content", note.copyWith({.contentJson = QString("{}")})},
        {"created", note.copyWith({.createdAt = std::nullopt})},
        {"updated as local", note.copyWith({.updatedAt = note.updatedAt->toLocalTime()})},
        {"folder", note.copyWith({.folderId = std::nullopt})},
        {"pinned", note.copyWith({.isPinned = false})},
    };
    for (const auto& [name, other] : variants) {
        SCOPED_TRACE(name);
        EXPECT_NE(note, other);
    }
    // Equal notes must have equal hashes, or lookups in a QHash or QSet would miss them.
    NoteEntity same = note;
    same.updatedAt = note.updatedAt->toUTC();
    EXPECT_EQ(note, same);
    EXPECT_EQ(qHash(note), qHash(same));
    EXPECT_TRUE(note.toString().startsWith(
        "NoteEntity(id: 6f1c2b1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b, title: Plan,"));
}

TEST(FolderEntityTest, JsonFormAndReading)
{
    const FolderEntity folder{"f", "Work", "p", 3, local(2024, 3, 5, 9, 7, 2)};
    EXPECT_EQ(
        folder.toJson().dump(),
        R"({"id":"f","name":"Work","parentId":"p","sortOrder":3,"createdAt":"2024-03-05T09:07:02.000"})");
    EXPECT_EQ(FolderEntity::fromJson(folder.toJson()), folder);
    // The outer parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ((FolderEntity{"f", "Work"}.toJson().dump()),
              R"({"id":"f","name":"Work","parentId":null,"sortOrder":0,"createdAt":null})");

    struct Case {
        const char* text;
        int sortOrder;
    };
    // Real numbers are cut towards zero, so 2.9 gives 2 and -2.9 gives -2, where rounding down
    // would give -3. Missing and null both give 0.
    for (const auto& c : std::vector<Case>{{R"({"id":"f","name":"n"})", 0},
                                           {R"({"id":"f","name":"n","sortOrder":null})", 0},
                                           {R"({"id":"f","name":"n","sortOrder":2.9})", 2},
                                           {R"({"id":"f","name":"n","sortOrder":-2.9})", -2},
                                           {R"({"id":"f","name":"n","sortOrder":7})", 7}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FolderEntity::fromJson(json::parse(c.text)).sortOrder, c.sortOrder);
    }
    // A number written as text is not converted.
    EXPECT_THROW(
        (void)FolderEntity::fromJson(json::parse(R"({"id":"f","name":"n","sortOrder":"1"})")),
        TypeError);
    EXPECT_THROW((void)FolderEntity::fromJson(json::parse(R"({"id":"f"})")), TypeError);
    EXPECT_THROW(
        (void)FolderEntity::fromJson(json::parse(R"({"id":"f","name":"n","createdAt":"x"})")),
        FormatException);
}

TEST(FolderEntityTest, CopyWithMovesToTheRootOnlyWhenAsked)
{
    const FolderEntity folder{"f", "Work", "p", 3};
    EXPECT_EQ(folder.copyWith({}), folder);
    EXPECT_FALSE(folder.copyWith({.parentId = std::nullopt}).parentId.has_value());
    // Changing the order alone must leave the folder under its parent.
    EXPECT_EQ(folder.copyWith({.sortOrder = 4}).parentId, QString("p"));
    EXPECT_NE(folder.copyWith({.sortOrder = 4}), folder);
}
