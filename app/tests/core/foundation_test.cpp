/*
 * Checks small building blocks on their own: the start lock of a data folder, error texts, strict
 * decoders, JSON escapes, coroutine helpers, the provider container and the memory search. Many
 * tests are tables of cases run in a loop, with SCOPED_TRACE naming the row that failed. The
 * coroutine tests get a real suspension from tick() and fetch results in plain test code through
 * test::await, which gives a task's value or throws its error. The provider keys and their build
 * counter live at namespace scope, so a test that counts builds sets the counter to zero first.
 * Containers, queues and locks are made anew in each test.
 */
#include "core/providers/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/attempt.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/instance_lock.h"
#include "core/utils/json_string_escapes.h"
#include "core/utils/serial_queue.h"
#include "core/utils/text_codec.h"
#include "process_memory.h"
#include "process_peak.h"
#include "test_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

namespace varnel {
namespace {

using namespace std::chrono_literals;

// A second start on the same data folder finds it held and touches nothing in it; another
// folder, or the same one after the first has let go, is free.
TEST(InstanceLockTest, OneHolderPerDataFolder)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath(QStringLiteral("varnel"));
    // Kept behind a pointer so that the lock can be let go in the middle of the test, while the
    // folder it guards still exists.
    auto first = std::make_unique<InstanceLock>(vault);
    EXPECT_TRUE(first->isHeld());
    {
        const InstanceLock second(vault);
        EXPECT_FALSE(second.isHeld());
        EXPECT_EQ(InstanceLock::alreadyRunningMessage(), "varnel is already running");
        const InstanceLock other(dir.filePath(QStringLiteral("elsewhere")));
        EXPECT_TRUE(other.isHeld());
    }
    // Nothing is written into the data folder itself.
    EXPECT_FALSE(QFileInfo::exists(vault));
    // Destroying the holder is what frees the folder. The temporary in the next line lives until
    // its statement ends, so it takes the lock, answers and lets go again.
    first.reset();
    EXPECT_TRUE(InstanceLock(vault).isHeld());
}

/// Sets an environment variable while it lives.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // A variable that was not set has to be removed again: putting back the empty m_old would
        // leave it set to an empty value, which is a different state.
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name has to outlive the object, as a string literal does.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The lock belongs to the folder, not to the way it is reached: through a symbolic link, or
// from a process with another temporary folder, the same vault is still held. The file is the
// user's alone.
TEST(InstanceLockTest, TheSameFolderReachedAnotherWayIsHeld)
{
    QTemporaryDir dir;
    const QString documents = dir.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    // Only the parent folder is made. The vault itself does not exist yet, so the lock has to work
    // from a path whose last part is missing.
    const QString vault = QDir(documents).filePath(QStringLiteral("varnel"));
    const QString linked = dir.filePath(QStringLiteral("linked"));
    // The link stands for the parent folder, so linked/varnel and Documents/varnel name one vault
    // although the two path texts differ.
    ASSERT_TRUE(QFile::link(documents, linked));
    const InstanceLock first(vault);
    ASSERT_TRUE(first.isHeld());
    // Beside the folder, for its owner alone.
    EXPECT_EQ(QFileInfo(first.path()).absolutePath(), QFileInfo(documents).canonicalFilePath());
    // Keeps the owner, group and other digits and drops the 0x0700 digit, where Qt reports the
    // rights of the current user. A file of mode 0600 thus gives 0x6000, which is ReadOwner with
    // WriteOwner.
    constexpr auto modeBits = QFileDevice::Permissions::fromInt(0x7077);
    EXPECT_EQ(QFile::permissions(first.path()) & modeBits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // An empty tmpdir means that the row runs with the TMPDIR the test was started with.
    struct Case {
        const char* name;
        QString path;
        QByteArray tmpdir;
    };
    QTemporaryDir otherTemp;
    const Case cases[] = {
        {"through a symbolic link", QDir(linked).filePath(QStringLiteral("varnel")), {}},
        {"with a trailing slash and a dot", vault + QStringLiteral("/./"), {}},
        {"from another temporary folder", vault, QFile::encodeName(otherTemp.path())},
        {"a link from another temporary folder", QDir(linked).filePath(QStringLiteral("varnel")),
         QFile::encodeName(otherTemp.path())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the second lock, so it is destroyed after it: the lock is made and let
        // go under the changed TMPDIR, and the old value is back before the next row.
        std::optional<ScopedEnvironment> tmpdir;
        if (!c.tmpdir.isEmpty()) {
            tmpdir.emplace("TMPDIR", c.tmpdir);
        }
        const InstanceLock second(c.path);
        EXPECT_FALSE(second.isHeld());
    }
}

// A lock file that another user put where the lock goes is not trusted: it neither stops the
// start nor is used; the folder is still held against a second start of this user. The planted
// file is left as it is.
TEST(InstanceLockTest, ALockFileOfAnotherOwnerIsNotTrusted)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting a file of another owner needs root";
    }
    QTemporaryDir dir;
    const QString vault = dir.filePath(QStringLiteral("varnel"));
    QTemporaryDir runtime;
    ASSERT_TRUE(QFile::setPermissions(
        runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The lock's own naming function gives the place to plant the file. It gets the canonical
    // parent folder, since a file under any other name would not be in the way and the test would
    // prove nothing.
    const QString planted =
        InstanceLock::lockPathIn(vault, QFileInfo(dir.path()).canonicalFilePath());
    {
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These three lines are 5 + 7 + 10 = 22 bytes, the size checked at the end to show that
        // nobody rewrote the file.
        file.write("4242\nvarnel\nelsewhere\n");
    }
    constexpr uid_t nobody = 65534;
    ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), nobody, nobody), 0);
    ASSERT_TRUE(QFile::setPermissions(
        planted, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    // A symbolic link planted there is not followed either.
    const QString other = dir.filePath(QStringLiteral("other"));
    // The target is not created, so the link dangles. Opening the lock through the link for
    // writing would create it, and that is what the last check of the test looks for.
    const QString linkTarget = dir.filePath(QStringLiteral("target"));
    const QString plantedLink =
        InstanceLock::lockPathIn(other, QFileInfo(dir.path()).canonicalFilePath());
    ASSERT_TRUE(QFile::link(linkTarget, plantedLink));

    // The same expectations hold for a planted file and a planted link: the lock moves to the
    // runtime folder given as second argument, and a second start there still meets the first one.
    for (const QString& root : {vault, other}) {
        SCOPED_TRACE(root.toStdString());
        const InstanceLock first(root, runtime.path());
        EXPECT_TRUE(first.isHeld());
        EXPECT_EQ(QFileInfo(first.path()).absolutePath(), runtime.path());
        const InstanceLock second(root, runtime.path());
        EXPECT_FALSE(second.isHeld());
    }
    QFileInfo kept(planted);
    EXPECT_EQ(kept.ownerId(), nobody);
    EXPECT_EQ(kept.size(), 22);
    EXPECT_FALSE(QFileInfo::exists(linkTarget));
}

// Checks the two text forms of an error: the full one, which carries the prefix of its kind, and
// the one for display, which loses only a leading "Exception: ". The other prefixes stay in both
// forms.
TEST(ErrorTextForms, EveryKindHasItsPrefix)
{
    // A null display, written {} in the table, says that the display form equals the full text. A
    // row needs its own display text only where a prefix is taken off.
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString text;
        QString display;
    };
    // Taking the error by its own type matters: make_exception_ptr copies the static type, so a
    // parameter of a base class would cut the error down to that base and lose its prefix.
    const auto ptr = [](auto e) { return std::make_exception_ptr(e); };
    const Case cases[] = {
        {"plain", ptr(VarnelException(QStringLiteral("Invalid password"))),
         QStringLiteral("Exception: Invalid password"), QStringLiteral("Invalid password")},
        {"argument",
         ptr(ArgumentError(QStringLiteral("Ciphertext too short"))),
         QStringLiteral("Invalid argument(s): Ciphertext too short"),
         {}},
        {"state",
         ptr(StateError(QStringLiteral("Master key not available."))),
         QStringLiteral("Bad state: Master key not available."),
         {}},
        {"sync",
         ptr(SyncApiException(QStringLiteral("login failed: 401 "), 401)),
         QStringLiteral("SyncApiException: login failed: 401 "),
         {}},
        {"closed",
         ptr(DatabaseConnectionClosedException(QStringLiteral("getAllNotes"))),
         QStringLiteral("DatabaseConnectionClosedException: database connection closed during "
                        "getAllNotes"),
         {}},
        {"format",
         ptr(FormatException(QStringLiteral("Unexpected character"))),
         QStringLiteral("FormatException: Unexpected character"),
         {}},
        {"type",
         ptr(TypeError(QStringLiteral("not a String"))),
         QStringLiteral("TypeError: not a String"),
         {}},
        {"file",
         ptr(FileSystemException(QStringLiteral("Cannot open file"), QStringLiteral("/x/y"))),
         QStringLiteral("FileSystemException: Cannot open file, path = '/x/y'"),
         {}},
        {"decryption", ptr(DecryptionException()), QStringLiteral("Decryption failed"), {}},
        {"unimplemented",
         ptr(UnimplementedError(QStringLiteral("nope"))),
         QStringLiteral("UnimplementedError: nope"),
         {}},
        {"foreign", ptr(std::runtime_error("boom")), QStringLiteral("boom"), {}},
        // Only a leading prefix goes: a message that quotes another failure keeps it.
        {"quoting", ptr(VarnelException(QStringLiteral("Import failed: Exception: no manifest"))),
         QStringLiteral("Exception: Import failed: Exception: no manifest"),
         QStringLiteral("Import failed: Exception: no manifest")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorText(c.error), c.text);
        EXPECT_EQ(errorDisplayText(c.error), c.display.isNull() ? c.text : c.display);
        // A text form kept in a state is shown by the same rule.
        EXPECT_EQ(errorDisplayText(c.text), c.display.isNull() ? c.text : c.display);
    }
    // The status code travels beside the text and is not part of it, while what() gives the same
    // full form as errorText.
    const SyncApiException sync(QStringLiteral("x"), 429);
    EXPECT_EQ(sync.statusCode(), 429);
    EXPECT_STREQ(sync.what(), "SyncApiException: x");
}

// Each refused input breaks one rule: "aGk" lacks its padding, "a$k=" has a character outside the
// alphabet, and the byte C3 announces a second byte that "(" cannot be. ED A0 80 would decode to
// U+D800, which UTF-8 does not allow.
TEST(StrictDecoding, RefusesMalformedInput)
{
    EXPECT_EQ(decodeBase64Strict(QStringLiteral("aGk=")), QByteArray("hi"));
    EXPECT_THROW((void)decodeBase64Strict(QStringLiteral("aGk")), FormatException);
    EXPECT_THROW((void)decodeBase64Strict(QStringLiteral("a$k=")), FormatException);
    EXPECT_EQ(decodeUtf8Strict(QByteArray("h\xc3\xa9")), QStringLiteral("hé"));
    EXPECT_THROW((void)decodeUtf8Strict(QByteArray("\xc3(")), FormatException);
    EXPECT_THROW((void)decodeUtf8Strict(QByteArray("\xed\xa0\x80")), FormatException); // surrogate
}

TEST(StrictDecoding, Base64AgreesWithQtOnEveryLengthAndRefusesWhatItRefuses)
{
    QByteArray bytes;
    // The array grows by one byte at the end of each round, so lengths 0 to 199 are compared. They
    // include each remainder of division by three, and so endings with no, one and two padding
    // signs.
    for (int size = 0; size < 200; ++size) {
        SCOPED_TRACE(size);
        const QByteArray text = bytes.toBase64();
        EXPECT_EQ(tryDecodeBase64(QByteArrayView(text)), bytes);
        EXPECT_EQ(tryDecodeBase64(QStringView(QString::fromLatin1(text))), bytes);
        // The factor is odd, so the low bytes do not repeat within the 200 rounds: round 0 adds
        // 11, round 1 adds 48, and round 7 adds 270, which is stored as 14.
        bytes.append(static_cast<char>(size * 37 + 11));
    }
    // "A", "AB=" and "AQ== " have 1, 3 and 5 characters and fail on length alone. The others have
    // a whole number of groups and fail on misplaced padding, the URL alphabet, a line break or a
    // byte beyond ASCII.
    for (const char* bad :
         {"A", "AB=", "A===", "=AAA", "AA=A", "AB==AB==", "AB-_", "AB\n=", "AAA\x80", "AQ== "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(tryDecodeBase64(QByteArrayView(bad)));
        // The length rule is ours; Qt's strict decoder refuses all the rest as well.
        if (std::strlen(bad) % 4 == 0) {
            EXPECT_FALSE(
                QByteArray::fromBase64Encoding(bad, QByteArray::AbortOnBase64DecodingErrors));
        }
    }
    // The wide unit stands here in a last group that has padding, the case the loop of whole
    // groups below does not reach.
    EXPECT_FALSE(tryDecodeBase64(QStringView(u"AB\u0141=")));
    // A unit beyond a byte whose low byte is in the alphabet (U+0141 ends in 'A'), at every
    // place of a whole group.
    for (int at = 0; at < 12; ++at) {
        QString text(12, u'A');
        // A decoder that cut each unit to its low byte would see twelve times "A" and return nine
        // zero bytes instead of refusing the text.
        text[at] = QChar(0x0141);
        SCOPED_TRACE(at);
        EXPECT_FALSE(tryDecodeBase64(QStringView(text)));
    }
}

TEST(JsonStringEscapes, DecodesEveryEscapeAndJoinsSurrogates)
{
    using Kind = json_escapes::Escape::Kind;
    // The text starts after the backslash, and length counts what the escape uses from there: 1
    // for "n", 5 for "u0041", 11 for a surrogate pair (5 + 1 + 5). "tail" and "u0041B" show that
    // what follows is left alone.
    struct Case {
        const char* afterBackslash;
        Kind kind;
        char32_t value;
        int length;
    };
    // A pair joins as 0x10000 + (high - 0xd800) * 0x400 + (low - 0xdc00), so d83d and de00 give
    // 0x10000 + 0xf400 + 0x200 = 0x1f600. A half without its partner uses only its own 5
    // characters, which leaves the next escape to be read by itself.
    const Case cases[] = {
        {R"(")", Kind::character, U'"', 1},
        {R"(\)", Kind::character, U'\\', 1},
        {"/", Kind::character, U'/', 1},
        {"b", Kind::character, U'\b', 1},
        {"f", Kind::character, U'\f', 1},
        {"n", Kind::character, U'\n', 1},
        {"r", Kind::character, U'\r', 1},
        {"tail", Kind::character, U'\t', 1},
        {"u0000", Kind::character, 0, 5},
        {"u0041B", Kind::character, U'A', 5},
        {"u00e9", Kind::character, 0xe9, 5},
        {"uAbCd", Kind::character, 0xabcd, 5},
        {"uFFFF", Kind::character, 0xffff, 5},
        {R"(ud83d\ude00)", Kind::character, 0x1f600, 11},
        {R"(uDBFF\uDFFFx)", Kind::character, 0x10ffff, 11},
        {R"(uD800\uDC00)", Kind::character, 0x10000, 11},
        {"ud83d", Kind::loneSurrogate, 0xd83d, 5},
        {R"(ud83d\u0041)", Kind::loneSurrogate, 0xd83d, 5},
        {R"(ud83d\ud83d)", Kind::loneSurrogate, 0xd83d, 5},
        {R"(ud83d\ude0)", Kind::loneSurrogate, 0xd83d, 5},
        {R"(ud83d\n)", Kind::loneSurrogate, 0xd83d, 5},
        {"ude00", Kind::loneSurrogate, 0xde00, 5},
        {"", Kind::invalid, 0, 0},
        {"x", Kind::invalid, 0, 0},
        {"U0041", Kind::invalid, 0, 0},
        {"u12", Kind::invalid, 0, 0},
        {"u12g4", Kind::invalid, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.afterBackslash);
        const char* p = c.afterBackslash;
        // The end is passed along with the start, so the row with an empty text is an empty range,
        // and a cut-off escape such as "u12" has to be recognised from the end and not from a
        // terminator.
        const auto escape = json_escapes::readEscape(p, p + std::strlen(p));
        EXPECT_EQ(escape.kind, c.kind);
        // An invalid escape promises only its kind; the zeros in those rows fill the table and are
        // not compared.
        if (c.kind != Kind::invalid) {
            EXPECT_EQ(std::uint32_t(escape.value), std::uint32_t(c.value));
            EXPECT_EQ(escape.length, c.length);
        }
    }
    // Each character's UTF-8 is Qt's, at every boundary of the encoding's lengths.
    for (const char32_t cp :
         {0x00u, 0x7fu, 0x80u, 0x7ffu, 0x800u, 0xfffdu, 0xffffu, 0x10000u, 0x1f600u, 0x10ffffu}) {
        SCOPED_TRACE(std::uint32_t(cp));
        // Four bytes are the longest UTF-8 form. The lengths change between 0x7f and 0x80, 0x7ff
        // and 0x800, and 0xffff and 0x10000, and the list has both sides of each step.
        char out[4];
        const int length = json_escapes::encodeUtf8(cp, out);
        EXPECT_EQ(QByteArray(out, length), QString::fromUcs4(&cp, 1).toUtf8());
    }
}

// A run of plain characters ends at the first quote, backslash, control or non-ASCII byte,
// wherever it falls in a word the scan reads at once.
TEST(JsonStringEscapes, APlainRunEndsAtTheFirstByteAStringCannotTakeAsItIs)
{
    for (const char stop : {'"', '\\', '\0', '\x1f', '\n', '\x80', '\xff'}) {
        // Twenty bytes hold two stretches of eight and a rest of four, so the stop is tried at the
        // first and last place of each and in the tail.
        for (int at = 0; at < 20; ++at) {
            SCOPED_TRACE(testing::Message()
                         << int(static_cast<unsigned char>(stop)) << " at " << at);
            std::string text(20, 'a');
            // The bytes around each special one that a string does take.
            text[std::size_t((at + 1) % 20)] = ' ';
            // The index wraps round, which is what puts harmless bytes in front of a late stop.
            // With the stop at 19 the space is at 0 and the 0x7f at 2, and the scan has to pass
            // both; with the stop at 5 they lie behind it at 6 and 8.
            text[std::size_t((at + 3) % 20)] = '\x7f';
            text[std::size_t(at)] = stop;
            const char* begin = text.data();
            const char* stopped = json_escapes::plainEnd(begin, begin + text.size());
            EXPECT_EQ(stopped - begin, at);
        }
    }
    // Nothing here ends the run, so the scan returns the end pointer. The space after \x7f also
    // closes the hex escape, which would otherwise take in the digits that follow.
    const std::string plain = "abc !#[]~\x7f 0123456789";
    EXPECT_EQ(json_escapes::plainEnd(plain.data(), plain.data() + plain.size()),
              plain.data() + plain.size());
}

// Suspends the caller for one turn of the event loop. The timer is started before the wait because
// its timeout is what resumes the coroutine, and it lives in the coroutine's frame until then.
QCoro::Task<void> tick()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0ms);
    co_await timer;
}

TEST(SerialQueueTest, RunsJobsOneAfterAnotherInOrder)
{
    SerialQueue queue;
    QStringList log;
    int running = 0;
    int maxRunning = 0;
    // Makes a job that notes its start, waits once and notes its end. The name is captured by
    // copy, since the parameter is gone by the time a queued job starts; the log and counters are
    // shared by reference and outlive the queue's work.
    auto job = [&](QString name) {
        return [&, name]() -> QCoro::Task<int> {
            ++running;
            maxRunning = std::max(maxRunning, running);
            log.append(name + QStringLiteral(":start"));
            co_await tick();
            log.append(name + QStringLiteral(":end"));
            --running;
            co_return int(name.size());
        };
    };
    auto a = queue.run<int>(job(QStringLiteral("a")));
    auto b = queue.run<int>(job(QStringLiteral("bb")));
    auto c = queue.run<int>(job(QStringLiteral("ccc")));
    // The last job is awaited first to show that the order of the callers' waits does not matter.
    // By then a and b have also ended, and their tasks still hand out their own results.
    EXPECT_EQ(test::await(std::move(c)), 3);
    EXPECT_EQ(test::await(std::move(a)), 1);
    EXPECT_EQ(test::await(std::move(b)), 2);
    EXPECT_EQ(maxRunning, 1);
    EXPECT_EQ(log, (QStringList{QStringLiteral("a:start"), QStringLiteral("a:end"),
                                QStringLiteral("bb:start"), QStringLiteral("bb:end"),
                                QStringLiteral("ccc:start"), QStringLiteral("ccc:end")}));
    EXPECT_FALSE(queue.isBusy());
}

TEST(SerialQueueTest, AFailureReachesOnlyItsOwnCaller)
{
    SerialQueue queue;
    auto failing = queue.run<void>([]() -> QCoro::Task<void> {
        co_await tick();
        throw VarnelException(QStringLiteral("first failed"));
    });
    // Fails before its first suspension, unlike the job before it, so both ways of failing have to
    // leave the queue able to start the next job.
    auto syncFailing = queue.run<int>([]() -> QCoro::Task<int> {
        throw StateError(QStringLiteral("second failed"));
        // Not reached, but it makes the lambda a coroutine, so the exception is stored in the task
        // instead of leaving the call.
        co_return 0;
    });
    auto fine = queue.run<QString>([]() -> QCoro::Task<QString> {
        co_await tick();
        co_return QStringLiteral("ok");
    });
    EXPECT_THROW(test::await(std::move(failing)), VarnelException);
    EXPECT_THROW(test::await(std::move(syncFailing)), StateError);
    EXPECT_EQ(test::await(std::move(fine)), QStringLiteral("ok"));
    EXPECT_FALSE(queue.isBusy());
}

// The queue's owner goes (a lock drops the engine, the process quits) while one job runs and two
// wait, their callers still holding the tasks: the running job ends as it would, the waiting
// ones fail without starting, and no job's frame reaches the queue that went.
TEST(SerialQueueTest, AQueueThatGoesLetsTheRunningJobEndAndFailsTheWaitingOnes)
{
    auto queue = std::make_unique<SerialQueue>();
    QStringList started;
    auto job = [&](QString name) {
        return [&, name]() -> QCoro::Task<QString> {
            started << name;
            co_await tick();
            co_return name;
        };
    };
    auto running = queue->run<QString>(job(QStringLiteral("running")));
    auto waiting = queue->run<QString>(job(QStringLiteral("waiting")));
    auto last = queue->run<QString>(job(QStringLiteral("last")));
    // The first job has already started and is suspended in tick(), so it does not count as
    // pending; only the two behind it do.
    ASSERT_EQ(queue->pendingCount(), 2);
    // The queue goes before the event loop has run again, with one job in the middle of its wait.
    // The results below are therefore all collected without a queue.
    queue.reset();
    EXPECT_EQ(test::await(std::move(running)), QStringLiteral("running"));
    EXPECT_THROW(test::await(std::move(waiting)), StateError);
    EXPECT_THROW(test::await(std::move(last)), StateError);
    EXPECT_EQ(started, QStringList{QStringLiteral("running")});
}

TEST(DetachedTask, RunsToItsEndAndSwallowsWhatItThrows)
{
    bool finished = false;
    // The flag's address is passed as a parameter, which a coroutine copies into its frame. A
    // capture would live in the temporary lambda, which is gone at the end of this statement while
    // the task still waits.
    runDetached(
        [](bool* done) -> QCoro::Task<void> {
            co_await tick();
            *done = true;
            throw VarnelException(QStringLiteral("lost on purpose"));
        }(&finished),
        QStringLiteral("test task"));
    // runDetached returns at the first suspension, so the rest of the task has not run yet.
    EXPECT_FALSE(finished);
    QEventLoop loop;
    // There is no task to await, so the test runs an event loop for 20 ms to let the timer in
    // tick() fire. The flag is set just before the throw, and the exception must not come out of
    // the loop.
    QTimer::singleShot(20ms, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(finished);
}

TEST(RunOnPool, ResumesOnTheCallerWithResultOrError)
{
    QThreadPool pool;
    const auto caller = QThread::currentThread();
    auto task = [](QThreadPool* p, QThread* expected) -> QCoro::Task<bool> {
        QThread* worker = nullptr;
        // The pool thread writes worker through the reference and the coroutine reads it only
        // after the wait, when the function has returned. The frame keeps the variable alive
        // meanwhile.
        const int value = co_await runOnPool(p, [&worker] {
            worker = QThread::currentThread();
            return 42;
        });
        // True only if the value came back, the function ran on another thread and the coroutine
        // went on on the thread that called it.
        co_return value == 42 && worker != expected&& QThread::currentThread() == expected;
    };
    EXPECT_TRUE(test::await(task(&pool, caller)));
    auto failing = runOnPool(&pool, []() -> int { throw ArgumentError(QStringLiteral("bad")); });
    EXPECT_THROW(test::await(std::move(failing)), ArgumentError);
}

// Looked at by a step after its wait without going through the step's lambda, whose captures
// are what the check is about.
std::weak_ptr<int> stepCaptures;
bool capturesLivedThroughWait = false;

// Waits if asked, then throws if there is something to throw, else gives 42. The parameters are
// taken by value so that the frame holds its own copies through the wait.
QCoro::Task<int> valueStep(std::exception_ptr thrown, bool waitsFirst)
{
    if (waitsFirst) {
        co_await tick();
    }
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    co_return 42;
}

// Every form gives back the value, or the very exception object the step threw (no copy, no
// slicing to a base), whether the step fails at once, after a wait or while it is being made.
TEST(AttemptTest, GivesTheValueOrTheSameFailureBack)
{
    // A null thrown stands for success. With throwsBeforeTask the callable throws while it is
    // called, so there is no task that could carry the failure.
    struct Case {
        const char* name;
        std::exception_ptr thrown;
        bool waitsFirst = false;
        bool throwsBeforeTask = false;
    };
    const Case cases[] = {
        {"a value", nullptr},
        {"a value after a wait", nullptr, true},
        {"a VarnelException",
         std::make_exception_ptr(VarnelException(QStringLiteral("Vault is locked")))},
        {"a std::exception", std::make_exception_ptr(std::runtime_error("disk full"))},
        {"a throw of no std type", std::make_exception_ptr(7)},
        {"a failure after a wait", std::make_exception_ptr(StateError(QStringLiteral("gone"))),
         true},
        {"a failure while the task is made",
         std::make_exception_ptr(ArgumentError(QStringLiteral("bad"))), false, true},
    };
    // Comparing exception_ptr values compares which exception object they refer to, not its type
    // or text, so equality proves that the failure came back without a copy.
    const auto expectOutcome = [](const auto& outcome, const std::exception_ptr& thrown) {
        if (!thrown) {
            EXPECT_FALSE(outcome.failed());
            EXPECT_NO_THROW(outcome.rethrowIfFailed());
            return;
        }
        ASSERT_TRUE(outcome.failed());
        EXPECT_EQ(outcome.failure(), thrown);
        try {
            outcome.rethrowIfFailed();
            ADD_FAILURE() << "the failure was not thrown again";
        } catch (...) {
            EXPECT_EQ(std::current_exception(), thrown);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This lambda is no coroutine: it only returns the task of valueStep. Its own throw
        // therefore leaves the call at once, and attempt() has to catch it while it makes the
        // task.
        const auto makeValue = [&c]() -> QCoro::Task<int> {
            if (c.throwsBeforeTask) {
                std::rethrow_exception(c.thrown);
            }
            return valueStep(c.thrown, c.waitsFirst);
        };
        // With throwsBeforeTask, makeValue() would throw while the argument is evaluated, before
        // attempt() is entered. That row can only be tested by handing over the callable.
        if (!c.throwsBeforeTask) {
            const Attempt<int> fromTask = test::await(attempt(makeValue()));
            expectOutcome(fromTask, c.thrown);
            if (!c.thrown) {
                EXPECT_EQ(fromTask.value(), 42);
            }
        }
        Attempt<int> made = test::await(attempt(makeValue));
        expectOutcome(made, c.thrown);
        if (c.thrown) {
            try {
                (void)std::move(made).value();
                ADD_FAILURE() << "value() gave a value of a failed step";
            } catch (...) {
                EXPECT_EQ(std::current_exception(), c.thrown);
            }
        } else {
            EXPECT_EQ(std::move(made).value(), 42);
        }

        // A coroutine lambda handed over as a temporary still has its captures after its wait,
        // also when the task is kept and awaited in a later statement, as the code here does.
        auto held = std::make_shared<int>(0);
        // Once held is moved into the lambda below, the lambda's capture is the only owner, so
        // this weak pointer expires as soon as the captures are destroyed.
        stepCaptures = held;
        capturesLivedThroughWait = false;
        auto doing = attempt([held = std::move(held), thrown = c.thrown,
                              waits = c.waitsFirst]() -> QCoro::Task<void> {
            if (waits) {
                co_await tick();
                capturesLivedThroughWait = !stepCaptures.expired();
            }
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        });
        const Attempt<void> done = test::await(std::move(doing));
        expectOutcome(done, c.thrown);
        if (c.waitsFirst) {
            EXPECT_TRUE(capturesLivedThroughWait);
        }

        // attemptNow runs its function at once and cannot wait, so the rows with a wait are left
        // out. A throw before the task is an ordinary throw here, so that row stays in.
        if (!c.waitsFirst) {
            const auto now = attemptNow([&c]() -> int {
                if (c.thrown) {
                    std::rethrow_exception(c.thrown);
                }
                return 42;
            });
            expectOutcome(now, c.thrown);
            if (!c.thrown) {
                EXPECT_EQ(now.value(), 42);
            }
        }
    }
}

// Compared by value, so the notification test can set an equal Counter and expect silence.
struct Counter {
    int value = 0;
    bool operator==(const Counter&) const = default;
};

// Counts builds of counterProvider and disposableProvider alike, in whichever container they
// happen.
int buildCount = 0;
const ProviderKey<Counter> counterProvider{QStringLiteral("counterProvider"), [](ProviderRef&) {
                                               ++buildCount;
                                               return Counter{1};
                                           }};
// Reading through watch ties this value to the counter: a counter of 1 gives 2, and setting it to
// 21 makes the next read 42.
const ProviderKey<int> doubledProvider{QStringLiteral("doubledProvider"), [](ProviderRef& ref) {
                                           return ref.watch(counterProvider).value * 2;
                                       }};
// Returns the running count itself, so the value tells which build it comes from: 1 for the first
// after a reset, 2 for a rebuild.
const ProviderKey<int> disposableProvider{QStringLiteral("disposableProvider"),
                                          [](ProviderRef&) { return ++buildCount; }, false, true};
const ProviderFamily<QString, int> labelFamily{
    QStringLiteral("labelFamily"),
    [](ProviderRef&, const int& n) { return QStringLiteral("item %1").arg(n); }};

TEST(ProviderContainerTest, NotifiesOnlyOnRealChanges)
{
    ProviderContainer container;
    buildCount = 0;
    int notified = 0;
    // The listener lasts as long as this object, so it has to stay in a named variable through the
    // test.
    auto sub = listen(container, counterProvider, nullptr, [&] { ++notified; });
    EXPECT_EQ(container.read(counterProvider).value, 1);
    EXPECT_EQ(container.read(counterProvider).value, 1);
    EXPECT_EQ(buildCount, 1);
    container.get(counterProvider).set(Counter{1});
    EXPECT_EQ(notified, 0);
    container.get(counterProvider).set(Counter{5});
    EXPECT_EQ(notified, 1);
    // Throws the set value 5 away. The listener hears of it at once, before the next read, and
    // that read gives the built value 1 again from a second build.
    container.invalidate(counterProvider);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(container.read(counterProvider).value, 1);
    EXPECT_EQ(buildCount, 2);
}

TEST(ProviderContainerTest, WatchersRebuildAndOverridesReplaceTheBuild)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(doubledProvider), 2);
    container.get(counterProvider).set(Counter{21});
    EXPECT_EQ(container.read(doubledProvider), 42);

    // Values and overrides belong to one container, so the 21 set above does not show here. The
    // override takes the place of the build, and doubledProvider computes 7 * 2 = 14 from it.
    ProviderContainer overridden;
    overridden.overrideWithValue(counterProvider, Counter{7});
    EXPECT_EQ(overridden.read(doubledProvider), 14);
}

TEST(ProviderContainerTest, AutoDisposeDropsTheValueWithTheLastWatcher)
{
    ProviderContainer container;
    buildCount = 0;
    {
        auto sub = listen(container, disposableProvider, nullptr, [] {});
        EXPECT_EQ(container.read(disposableProvider), 1);
        EXPECT_TRUE(container.get(disposableProvider).hasValue());
    }
    // get() only gives access to the provider and builds nothing, so it can show that the value is
    // gone; the read after it builds anew and gives 2.
    EXPECT_FALSE(container.get(disposableProvider).hasValue());
    EXPECT_EQ(container.read(disposableProvider), 2);
}

TEST(ProviderContainerTest, FamiliesKeepOneProviderPerArgument)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(labelFamily, 3), QStringLiteral("item 3"));
    container.get(labelFamily, 3).set(QStringLiteral("changed"));
    EXPECT_EQ(container.read(labelFamily, 3), QStringLiteral("changed"));
    EXPECT_EQ(container.read(labelFamily, 4), QStringLiteral("item 4"));
    // Drops the value set by hand for argument 3, so the next read builds "item 3" again.
    container.invalidateAll(labelFamily);
    EXPECT_EQ(container.read(labelFamily, 3), QStringLiteral("item 3"));
}

// The memory search finds a text in the few pages of a large reservation that were written,
// across the edge of two of them, without filling the rest: a read through /proc/self/mem
// fills each page it touches, and the sanitizer's reservations once grew a test past 20 GB.
TEST(ProcessMemorySearch, ReadsOnlyThePagesTheProcessHolds)
{
    constexpr std::size_t kReserved = std::size_t(1) << 30;
    // Reserves 1 GiB of address space without memory behind it: a page of an anonymous mapping is
    // filled only when it is first touched.
    void* const mapped = ::mmap(nullptr, kReserved, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    // The unmasked text is written straight into the reservation, so no other copy exists.
    std::vector<char16_t> masked(48);
    // The middle of the reservation is a page edge. Starting 40 bytes before it puts 20 of the 48
    // units on one page and the other 28 on the next.
    auto* const text = reinterpret_cast<char16_t*>(static_cast<char*>(mapped) + kReserved / 2 - 40);
    for (std::size_t i = 0; i < masked.size(); ++i) {
        // Steps of 7 pass through all 26 letters before one repeats, and the process id shifts the
        // start from run to run. Only the masked units are kept in the vector, so the vector
        // itself cannot be what the search finds.
        masked[i] = char16_t((u'A' + (i * 7 + std::size_t(::getpid())) % 26) ^ 0x5a5a);
        text[i] = char16_t(masked[i] ^ 0x5a5a);
    }
    const std::size_t before = test::statusBytes("VmRSS:");
    EXPECT_TRUE(test::processMemoryHolds(masked));
    const std::size_t after = test::statusBytes("VmRSS:");
    // Allows 128 MiB of growth, while touching the whole reservation would add about 1 GiB.
    EXPECT_LT(after, before + kReserved / 8) << "grew by " << (after - before) / page << " pages";
    // With the text wiped the search must find nothing, which shows that the hit above came from
    // the reservation and not from a copy elsewhere.
    std::memset(text, 0, masked.size() * sizeof(char16_t));
    EXPECT_FALSE(test::processMemoryHolds(masked));
    ::munmap(mapped, kReserved);
}

} // namespace
} // namespace varnel
