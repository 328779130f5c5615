/*
 * Exercises the path of an online picture from a typed address to an image block, with a small
 * local web server in place of a remote site. First the download is tested alone for its status,
 * size and scheme rules, then the dialog with and without saving locally, and last the slash menu
 * that leads to it. Coroutines are started detached and leave their answer in shared state, which
 * the tests poll while events are processed. The server reads its public settings when it answers,
 * so a test can change them between requests.
 */
#include "note_editor_harness.h"
#include "note_pane_harness.h"
#include "test_app.h"

#include "core/storage/image_repository.h"
#include "core/utils/detached_task.h"
#include "core/widgets/app_button.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_action_row.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/image/online_image_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

/// A one-page web server on a free loopback port: every request gets `status` and a body of
/// `bodySize` bytes.
class LoopbackImageServer
{
public:
    LoopbackImageServer()
    {
        // Port 0 lets the system pick a free port, which url() then reads back, so tests running
        // side by side do not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces. Nothing is answered until the blank line
                    // that ends the headers is there. The buffer is shared by all connections, so
                    // requests must come one at a time.
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    m_request.clear();
                    socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) +
                                  " X\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(bodySize) + "\r\nConnection: close\r\n\r\n");
                    // The body is filler and not a real picture, although it is announced as
                    // image/png. Its length must equal the Content-Length sent above.
                    socket->write(QByteArray(bodySize, 'x'));
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const char* path = "/picture.png") const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    int status = 200;
    qint64 bodySize = 16;
    // Counts accepted connections, not requests. Tests compare it to show that nothing was
    // fetched.
    int connections = 0;

private:
    QTcpServer m_server;
    QByteArray m_request;
};

// On success `size` is set, on an exception `failure`. `done` is set last in both cases, so once
// it is true the other two are final.
struct Download {
    std::optional<qsizetype> size;
    std::optional<std::string> failure;
    bool done = false;
};

// Runs the coroutine to its end and hands back the outcome as plain values. The result is shared
// with the task, so it stays valid even if the wait gives up before the task has finished.
Download download(const QString& address)
{
    auto result = std::make_shared<Download>();
    // Takes everything as parameters and captures nothing: parameters are copied into the
    // coroutine's frame, while captures would vanish with the lambda when this function returns.
    const auto run = [](QString address, std::shared_ptr<Download> result) -> QCoro::Task<void> {
        try {
            const QByteArray bytes = co_await _downloadBytes(address);
            result->size = bytes.size();
        } catch (const std::exception& failure) {
            result->failure = failure.what();
        }
        result->done = true;
    };
    runDetached(run(address, result), QStringLiteral("download"));
    // If the wait runs out, this records a failure and the result comes back with neither size nor
    // message.
    EXPECT_TRUE(test::waitUntil([&] { return result->done; }));
    return *result;
}

// Null while no dialog is open, which is what the tests wait on. The search is made anew on each
// call.
OnlineImageDialog* dialogIn(PaneHarness& h)
{
    return h.window->findChild<OnlineImageDialog*>();
}

} // namespace

TEST(ImageDownloadTest, StatusSizeLimitAndSchemes)
{
    LoopbackImageServer server;
    struct Case {
        const char* name;
        int status;
        qint64 bodySize;
        std::optional<qsizetype> size;
        std::optional<std::string> failure;
    };
    // The limit is 20 * 1024 * 1024 = 20971520 bytes and is inclusive: that size passes and
    // 20971521 fails.
    const std::vector<Case> cases = {
        {"404", 404, 0, std::nullopt, "HTTP 404"},
        {"exactly 20 MiB", 200, 20971520, 20971520, std::nullopt},
        {"one byte more", 200, 20971521, std::nullopt, "Image exceeds 20 MB limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.status = c.status;
        server.bodySize = c.bodySize;
        const Download result = download(server.url());
        EXPECT_EQ(result.size, c.size);
        EXPECT_EQ(result.failure, c.failure);
    }
    // Addresses of other schemes never leave the process.
    const int before = server.connections;
    for (const char* address : {"file:///etc/hostname", "qrc:/icons/app.png", "ftp://127.0.0.1/x"})
        EXPECT_TRUE(download(QString::fromLatin1(address)).failure) << address;
    // The ftp address points at this machine too, so the unchanged count covers a wrongly routed
    // request as well.
    EXPECT_EQ(server.connections, before);
}

TEST(OnlineImageDialogTest, AFailedDownloadKeepsTheDialogOpenUntilTheAddressChanges)
{
    LoopbackImageServer server;
    server.status = 404;
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Images"), {QStringLiteral("x")});
    auto& pane = h.open(note.id);
    const auto repository = h.container().read(imageRepositoryProvider);
    ASSERT_TRUE(repository);
    // The outer optional tells whether the dialog has answered, the inner one whether it answered
    // with an address. Closing without a choice is therefore different from still being open.
    auto chosen = std::make_shared<std::optional<std::optional<QString>>>();
    const auto run =
        [](QWidget* context, ImageRepository* repository,
           std::shared_ptr<std::optional<std::optional<QString>>> chosen) -> QCoro::Task<void> {
        *chosen = co_await showOnlineImageDialog(context, repository);
    };
    runDetached(run(&pane, repository.get(), chosen), QStringLiteral("dialog"));
    ASSERT_TRUE(h.settle([&] { return dialogIn(h) != nullptr; }));
    auto* dialog = dialogIn(h);
    ASSERT_NE(dialog->saveLocallyRow(), nullptr);
    EXPECT_FALSE(dialog->insertButton()->isEnabled());
    // Spaces alone do not count as an address, so the button stays disabled.
    QTest::keyClicks(dialog->addressField(), QStringLiteral("   "));
    EXPECT_FALSE(dialog->insertButton()->isEnabled());
    dialog->addressField()->clear();
    // The leading space is deliberate: the address must still reach the server, which the
    // connection count below confirms.
    QTest::keyClicks(dialog->addressField(), QStringLiteral(" ") + server.url("/missing"));
    QTest::mouseClick(dialog->saveLocallyRow(), Qt::LeftButton);
    EXPECT_TRUE(dialog->saveLocallyBox()->isChecked());
    h.shoot(QStringLiteral("online_image_dialog_light"));
    h.setDark(true);
    h.shoot(QStringLiteral("online_image_dialog_dark"));
    QTest::mouseClick(dialog->insertButton(), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return !dialog->errorText().isEmpty(); }));
    EXPECT_EQ(dialog->errorText(), "Download failed. Check the URL and try again.");
    EXPECT_EQ(server.connections, 1);
    // The failed download must not wake the caller; the dialog stays open for another try.
    EXPECT_FALSE(chosen->has_value());
    // Any edit of the address takes the old error away, before a new attempt is made.
    QTest::keyClicks(dialog->addressField(), QStringLiteral("x"));
    EXPECT_EQ(dialog->errorText(), QString());

    // Saved locally: the picture is stored and its vault address comes back.
    server.status = 200;
    // The save box is still ticked from the first attempt, so this time the picture is downloaded
    // and stored.
    dialog->addressField()->setText(server.url());
    QTest::mouseClick(dialog->insertButton(), Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return chosen->has_value(); }));
    // The inner optional: an address was chosen, not merely an answer given.
    ASSERT_TRUE(chosen->value());
    EXPECT_TRUE(chosen->value()->startsWith(QStringLiteral("varnel://image/")));
}

// The dialog can go while it is open (with its pane or window): its caller still wakes, with
// nothing chosen.
TEST(OnlineImageDialogTest, ADialogDeletedWhileOpenAnswersNothing)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Images"), {QStringLiteral("x")});
    auto& pane = h.open(note.id);
    auto chosen = std::make_shared<std::optional<std::optional<QString>>>();
    const auto run =
        [](QWidget* context,
           std::shared_ptr<std::optional<std::optional<QString>>> chosen) -> QCoro::Task<void> {
        *chosen = co_await showOnlineImageDialog(context, nullptr);
    };
    runDetached(run(&pane, chosen), QStringLiteral("dialog"));
    ASSERT_TRUE(h.settle([&] { return dialogIn(h) != nullptr; }));
    // Destroys the dialog directly, with no button or key, while the coroutine is still waiting
    // for it.
    delete dialogIn(h);
    ASSERT_TRUE(h.settle([&] { return chosen->has_value(); }));
    // The outer optional is set and the inner one is empty: the caller was woken and told that
    // nothing was chosen.
    EXPECT_EQ(chosen->value(), std::nullopt);
}

TEST(OnlineImageDialogTest, WithoutSavingTheAddressComesBackUnfetchedAndNoStoreMeansNoSaveRow)
{
    LoopbackImageServer server;
    // The server outlives both rounds, so its count of 0 at the end covers the two together.
    for (const bool withRepository : {true, false}) {
        SCOPED_TRACE(withRepository);
        PaneHarness h;
        const auto note = h.createNote(QStringLiteral("Images"), {QStringLiteral("x")});
        auto& pane = h.open(note.id);
        const auto repository = h.container().read(imageRepositoryProvider);
        auto chosen = std::make_shared<std::optional<std::optional<QString>>>();
        const auto run =
            [](QWidget* context, ImageRepository* repository,
               std::shared_ptr<std::optional<std::optional<QString>>> chosen) -> QCoro::Task<void> {
            *chosen = co_await showOnlineImageDialog(context, repository);
        };
        runDetached(run(&pane, withRepository ? repository.get() : nullptr, chosen),
                    QStringLiteral("dialog"));
        ASSERT_TRUE(h.settle([&] { return dialogIn(h) != nullptr; }));
        auto* dialog = dialogIn(h);
        EXPECT_EQ(dialog->saveLocallyRow() != nullptr, withRepository);
        QTest::keyClicks(dialog->addressField(), server.url());
        // Return in the address field confirms the dialog, just as the Insert button does in the
        // other tests.
        QTest::keyClick(dialog->addressField(), Qt::Key_Return);
        ASSERT_TRUE(h.settle([&] { return chosen->has_value(); }));
        // With the save box left unticked the address is handed back as typed, even in the round
        // that has a repository.
        EXPECT_EQ(chosen->value(), std::optional<QString>(server.url()));
        EXPECT_EQ(server.connections, 0);
    }
}

TEST(OnlineImageDialogTest, SlashMenuOnlineLinkPutsTheImageInPlaceOfTheCaretsBlock)
{
    PaneHarness h;
    const auto note = h.createNote(QStringLiteral("Images"),
                                   {QStringLiteral("one"), QStringLiteral("two"), QString()});
    h.open(note.id);
    h.caretAt({2}, 0);
    h.type(QStringLiteral("/"));
    // Looks the panel up again on each use instead of keeping a pointer, since the menu can change
    // or close between the steps.
    const auto menu = [&] { return h.window->findChild<ContextMenuPanel*>(); };
    ASSERT_TRUE(h.settle([&] { return menu() != nullptr; }));
    QTest::mouseClick(menu()->findChild<QWidget*>(QStringLiteral("submenu:Image")), Qt::LeftButton);
    // The submenu's entry has to exist before it can be clicked, so wait for the row itself and
    // not just for a panel.
    ASSERT_TRUE(h.settle([&] {
        return menu() && menu()->findChild<MenuActionRow*>(QStringLiteral("action:Online link"));
    }));
    QTest::mouseClick(menu()->findChild<MenuActionRow*>(QStringLiteral("action:Online link")),
                      Qt::LeftButton);
    ASSERT_TRUE(h.settle([&] { return dialogIn(h) != nullptr; }));
    QTest::keyClicks(dialogIn(h)->addressField(), QStringLiteral("https://example.org/a.png"));
    QTest::mouseClick(dialogIn(h)->insertButton(), Qt::LeftButton);
    auto* state = h.pane->editorState();
    // The note had three blocks, so a fourth means that the image has been inserted.
    ASSERT_TRUE(h.settle([&] { return state->document().root()->children().size() == 4; }));
    const auto image = state->getNodeAtPath({2})->toJson();
    EXPECT_EQ(image["type"], "image");
    EXPECT_EQ(image["data"]["url"], "https://example.org/a.png");
    // The image takes index 2, where the caret's empty block was, and a paragraph follows it at
    // index 3.
    EXPECT_EQ(state->getNodeAtPath({3})->type(), u"paragraph");
}
