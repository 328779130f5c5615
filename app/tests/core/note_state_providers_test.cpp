/*
 * Checks the note providers that keep state outside the store, and the clock helpers behind
 * relative times. Each provider test builds its own container, changes state through a notifier or
 * the store, and compares the resulting state or the number of notifications. The link list tests
 * join two sources: rows come from the search cache database and titles from the title cache, so a
 * change in either must reach an open list. The time tests pin the clock so that results don't
 * depend on when they run.
 */
#include "core/utils/time_functions.h"
#include "features/notes/presentation/providers/link_lists_provider.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/save_status_provider.h"

#include "note_store_fixture.h"
#include "note_store_test_util.h"
#include "process_memory.h"
#include "test_app.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace varnel;
using namespace varnel::test;

namespace {

TEST(SaveStatusNotifierTest, EveryUpdateReplacesTheMapAndNotifies)
{
    auto container = makeTestContainer();
    int notifications = 0;
    QObject context;
    auto sub = listen(*container, saveStatusProvider, &context, [&] { ++notifications; });
    SaveStatusNotifier notifier(*container);
    EXPECT_TRUE(notifier.state().isEmpty());
    notifier.updateStatus(QStringLiteral("a"), SaveStatus::edited);
    // Repeats the same id and status on purpose. It still counts, so three updates over two ids
    // give three notifications.
    notifier.updateStatus(QStringLiteral("a"), SaveStatus::edited);
    notifier.updateStatus(QStringLiteral("b"), SaveStatus::saving);
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(notifier.state().value(QStringLiteral("a")).status, SaveStatus::edited);
    EXPECT_EQ(notifier.state().value(QStringLiteral("b")).status, SaveStatus::saving);
    container->invalidate(saveStatusProvider);
    EXPECT_TRUE(notifier.state().isEmpty());
}

TEST(NoteTitleCacheTest, PopulateSetAndClear)
{
    auto container = makeTestContainer();
    int notifications = 0;
    QObject context;
    auto sub = listen(*container, noteTitleCacheProvider, &context, [&] { ++notifications; });
    NoteTitleCache cache(*container);
    cache.populate({{QStringLiteral("a"), QStringLiteral("A")}});
    cache.set(QStringLiteral("b"), QStringLiteral("B"));
    // An equal title notifies too: one populate and two sets make the three expected below.
    cache.set(QStringLiteral("b"), QStringLiteral("B"));
    EXPECT_EQ(cache.state(), (NoteTitleMap{{QStringLiteral("a"), QStringLiteral("A")},
                                           {QStringLiteral("b"), QStringLiteral("B")}}));
    EXPECT_EQ(notifications, 3);
    // No decrypted title may outlive the unlocked session.
    cache.clear();
    EXPECT_TRUE(cache.state().isEmpty());
    EXPECT_EQ(notifications, 4);
}

// A lock clears the title cache: the titles it held are zero-filled, not left in freed memory.
TEST(NoteTitleCacheTest, ClearLeavesNoDecryptedTitleInMemory)
{
    auto container = makeTestContainer();
    UniqueText title = makeUniqueText(48);
    NoteTitleCache cache(*container);
    {
        NoteTitleMap titles;
        // The exchange moves the text out and leaves an empty string behind, so `title` keeps only
        // its masked form for the search. The inner scope then drops the local map. QString shares
        // its buffer between copies, so a copy still alive here would keep the characters in
        // memory after the clear.
        titles.insert(QStringLiteral("a"), std::exchange(title.text, QString()));
        cache.populate(titles);
    }
    // Proves that the search can find the title while the cache holds it. Without this, the check
    // after the clear could pass for nothing.
    ASSERT_TRUE(processMemoryHolds(title.masked));
    cache.clear();
    EXPECT_FALSE(processMemoryHolds(title.masked));
}

class LinkListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        container = makeTestContainer();
        // Set before any test reads a link provider, so the lists come from the fixture's
        // database.
        container->overrideWithValue(searchCacheDatabaseProvider, store.search);
    }

    /// The next list the current stream of `family(id)` gives.
    QList<LinkEntry> nextList(const ProviderFamily<std::shared_ptr<LinkListStream>, QString>& f,
                              const QString& id)
    {
        auto stream = container->read(f, id);
        std::optional<QList<LinkEntry>> got;
        // Declared after `got`, so it is destroyed first and the connection ends before the
        // variable the lambda writes to.
        QObject receiver;
        QObject::connect(stream.get(), &LinkListStream::listChanged, &receiver,
                         [&](const QList<LinkEntry>& entries) { got = entries; });
        // Blocks with no time limit until a list arrives, which is why the dereference below
        // always finds a value.
        processEventsUntil([&] { return got.has_value(); });
        return *got;
    }

    // Declared before the container, so it outlives the container that uses its search database.
    NoteStoreFixture store;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(LinkListsTest, EntriesTakeTheirTitlesFromTheCache)
{
    const QString a = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000000");
    const QString b = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000000");
    const QString c = QStringLiteral("cccccccc-0000-4000-8000-000000000000");
    const QString target = QStringLiteral("dddddddd-0000-4000-8000-000000000000");
    const QStringList toTarget{target};
    const QStringList toAB{a, b};
    for (const QString& source : QStringList{a, b, c}) {
        await(store.search->updateNoteLinks(source, toTarget));
    }
    await(store.search->updateNoteLinks(target, toAB));
    NoteTitleCache cache(*container);
    // Covers three cases: `a` has a title, `b` has an empty one and `c` has no entry. Only the
    // missing entry becomes "Untitled"; the empty title stays empty.
    cache.populate({{a, QStringLiteral("Alpha")}, {b, QString()}});

    EXPECT_EQ(nextList(backlinksProvider, target),
              (QList<LinkEntry>{
                  {a, QStringLiteral("Alpha")}, {b, QString()}, {c, QStringLiteral("Untitled")}}));
    EXPECT_EQ(nextList(outgoingLinksProvider, target),
              (QList<LinkEntry>{{a, QStringLiteral("Alpha")}, {b, QString()}}));

    // A title change rebuilds the open lists without any database change.
    int rebuilt = 0;
    QObject context;
    ProviderSubscription sub(&container->get(backlinksProvider, target), &context,
                             [&] { ++rebuilt; });
    cache.set(c, QStringLiteral("Gamma"));
    // Checked without running the event loop, so the notification has to arrive during `set`
    // itself.
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(nextList(backlinksProvider, target).at(2), (LinkEntry{c, QStringLiteral("Gamma")}));

    // A database write delivers the list again.
    auto stream = container->read(backlinksProvider, target);
    std::vector<QList<LinkEntry>> lists;
    QObject::connect(stream.get(), &LinkListStream::listChanged, &context,
                     [&](const QList<LinkEntry>& entries) { lists.push_back(entries); });
    await(store.search->deleteNoteLinks(a));
    // Removing the links from `a` leaves `b` and `c`. The wait is for a list of two because the
    // stream may first deliver the earlier three entries.
    processEventsUntil([&] { return !lists.empty() && lists.back().size() == 2; });
    EXPECT_EQ(lists.back().front().noteId, b);
}

TEST(TimeFunctionsTest, FormatRelativeTime)
{
    const QDateTime now(QDate(2026, 12, 21), QTime(15, 30, 0));
    ScopedNowMsClock clock(now);
    struct Case {
        const char* name;
        QDateTime point;
        QString expected;
    };
    // Units are cut off, not rounded: 3599 s gives 59m and 6 d 23 h gives 6d. From seven days on,
    // a plain date without leading zeros appears, and a future point reads as "just now".
    const Case cases[] = {
        {"59 s", now.addSecs(-59), QStringLiteral("just now")},
        {"60 s", now.addSecs(-60), QStringLiteral("1m ago")},
        {"5 min", now.addSecs(-5 * 60), QStringLiteral("5m ago")},
        {"59 min 59 s", now.addSecs(-(59 * 60 + 59)), QStringLiteral("59m ago")},
        {"1 h", now.addSecs(-3600), QStringLiteral("1h ago")},
        {"23 h 59 min", now.addSecs(-(23 * 3600 + 59 * 60)), QStringLiteral("23h ago")},
        {"6 d 23 h", now.addSecs(-(6 * 86400 + 23 * 3600)), QStringLiteral("6d ago")},
        {"7 d", now.addDays(-7), QStringLiteral("14.12.2026")},
        {"long ago", QDateTime(QDate(2025, 3, 5), QTime(9, 0)), QStringLiteral("5.3.2025")},
        {"future", now.addSecs(600), QStringLiteral("just now")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatRelativeTime(c.point), c.expected);
    }
}

TEST(TimeFunctionsTest, NowMsSurvivesMillisecondRoundTrips)
{
    const QDateTime a = nowMs();
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(a.toMSecsSinceEpoch()), a);
    {
        // Stands still while in scope, so two reads are equal. The pinned time lies before `a`, so
        // the last check would fail if the override outlived this block.
        ScopedNowMsClock clock(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 7)));
        EXPECT_EQ(nowMs(), nowMs());
        EXPECT_EQ(nowMs().time().msec(), 7);
    }
    EXPECT_GE(nowMs(), a); // the system clock is back
}

} // namespace
