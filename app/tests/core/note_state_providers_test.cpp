#include "core/utils/time_functions.h"
#include "features/notes/presentation/providers/link_lists_provider.h"
#include "features/notes/presentation/providers/note_title_cache.h"
#include "features/notes/presentation/providers/save_status_provider.h"

#include "note_store_fixture.h"
#include "note_store_test_util.h"
#include "test_app.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sodium.h>

#include <algorithm>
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
    cache.set(QStringLiteral("b"), QStringLiteral("B"));
    EXPECT_EQ(cache.state(), (NoteTitleMap{{QStringLiteral("a"), QStringLiteral("A")},
                                           {QStringLiteral("b"), QStringLiteral("B")}}));
    EXPECT_EQ(notifications, 3);
    // No decrypted title may outlive the unlocked session.
    cache.clear();
    EXPECT_TRUE(cache.state().isEmpty());
    EXPECT_EQ(notifications, 4);
}

/// Whether the process's writable memory holds `needle` as UTF-16 text. The needle is kept
/// masked (each unit XOR 0x5a5a) so that the search does not find its own copy. Mappings are read
/// a slice at a time; the terabytes of shadow memory an AddressSanitizer build reserves hold no
/// heap and are passed over.
bool memoryHoldsMasked(const std::vector<char16_t>& masked)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QFile mem(QStringLiteral("/proc/self/mem"));
    if (!maps.open(QIODevice::ReadOnly) ||
        !mem.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        ADD_FAILURE() << "no /proc/self";
        return true;
    }
    constexpr quint64 largestHeapMapping = quint64(1) << 40;
    constexpr quint64 slice = quint64(1) << 24;
    const quint64 needleBytes = masked.size() * sizeof(char16_t);
    const QList<QByteArray> lines = maps.readAll().split('\n');
    std::vector<char> chunk;
    // The copy read last is wiped before it is freed: a sanitizer keeps freed memory as it was,
    // and the next search would find the needle in it.
    const auto wipeCopy = [&chunk] {
        chunk.resize(chunk.capacity());
        sodium_memzero(chunk.data(), chunk.size());
    };
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw")) {
            continue;
        }
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 from = range[0].toULongLong(nullptr, 16);
        const quint64 to = range[1].toULongLong(nullptr, 16);
        if (to - from > largestHeapMapping) {
            continue;
        }
        // Slices overlap by the needle's length, so that none is missed across a boundary.
        for (quint64 at = from; at < to; at += slice) {
            chunk.resize(std::size_t(std::min(to - at, slice + needleBytes)));
            const qint64 read =
                mem.seek(qint64(at)) ? mem.read(chunk.data(), qint64(chunk.size())) : -1;
            if (read <= 0) {
                continue;
            }
            const auto* units = reinterpret_cast<const char16_t*>(chunk.data());
            const std::size_t count = std::size_t(read) / 2;
            for (std::size_t i = 0; i + masked.size() <= count; ++i) {
                std::size_t k = 0;
                while (k < masked.size() && char16_t(units[i + k] ^ 0x5a5a) == masked[k]) {
                    ++k;
                }
                if (k == masked.size()) {
                    wipeCopy();
                    return true;
                }
            }
        }
    }
    wipeCopy();
    return false;
}

TEST(NoteTitleCacheTest, ClearLeavesNoDecryptedTitleInMemory)
{
    auto container = makeTestContainer();
    // A title made in place from random units, so that no other copy of it ever exists.
    std::vector<char16_t> masked(48);
    QString title(qsizetype(masked.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < masked.size(); ++i) {
        const char16_t unit = char16_t(u'A' + randombytes_uniform(26));
        title[qsizetype(i)] = QChar(unit);
        masked[i] = char16_t(unit ^ 0x5a5a);
    }
    NoteTitleCache cache(*container);
    {
        NoteTitleMap titles;
        titles.insert(QStringLiteral("a"), std::exchange(title, QString()));
        cache.populate(titles);
    }
    ASSERT_TRUE(memoryHoldsMasked(masked));
    cache.clear();
    EXPECT_FALSE(memoryHoldsMasked(masked));
}

class LinkListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        container = makeTestContainer();
        container->overrideWithValue(searchCacheDatabaseProvider, store.search);
    }

    /// The next list the current stream of `family(id)` gives.
    QList<LinkEntry> nextList(const ProviderFamily<std::shared_ptr<LinkListStream>, QString>& f,
                              const QString& id)
    {
        auto stream = container->read(f, id);
        std::optional<QList<LinkEntry>> got;
        QObject receiver;
        QObject::connect(stream.get(), &LinkListStream::listChanged, &receiver,
                         [&](const QList<LinkEntry>& entries) { got = entries; });
        processEventsUntil([&] { return got.has_value(); });
        return *got;
    }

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
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(nextList(backlinksProvider, target).at(2), (LinkEntry{c, QStringLiteral("Gamma")}));

    // A database write delivers the list again.
    auto stream = container->read(backlinksProvider, target);
    std::vector<QList<LinkEntry>> lists;
    QObject::connect(stream.get(), &LinkListStream::listChanged, &context,
                     [&](const QList<LinkEntry>& entries) { lists.push_back(entries); });
    await(store.search->deleteNoteLinks(a));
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
        ScopedNowMsClock clock(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 7)));
        EXPECT_EQ(nowMs(), nowMs());
        EXPECT_EQ(nowMs().time().msec(), 7);
    }
    EXPECT_GE(nowMs(), a); // the system clock is back
}

} // namespace
