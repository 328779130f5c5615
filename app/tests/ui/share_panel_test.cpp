// The share panel in the workspace window against the loopback account server: opened from the
// tree's menu, its checks, create, update under a new key, a share id changed by the server,
// copy, open and revoke; and the automatic update after a save of a shared note.
#include "core/providers/settings_file.h"
#include "core/theme/app_colors_context.h"
#include "core/widgets/app_button.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/share/data/share_controller.h"
#include "features/share/data/share_metadata_notifier.h"
#include "features/share/data/share_service.h"
#include "features/share/presentation/providers/share_panel_note.h"
#include "features/share/presentation/widgets/share_panel.h"
#include "features/sync/data/sync_api_client_provider.h"
#include "infra/pure/url_utils.h"
#include "share_bundle_reader.h"
#include "test_account_server.h"
#include "workspace_harness.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace varnel;
using namespace varnel::test;

namespace {

const QString kShareUser = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kShareDevice = QStringLiteral("3f2b8c1e-5d4a-4f6b-9c7d-0e1f2a3b4c5d");
const QString kChangedId = QStringLiteral("stuvwxyz23456789");
const QString kBase = QStringLiteral("https://share.example/s/");

class RecordingShareLauncher : public scrivlet::UrlLauncher
{
public:
    bool canLaunch(const QString&) override { return true; }
    void launch(const QString& url) override { launched << url; }
    QStringList launched;
};

/// The workspace with the real share controller, service and records, talking to a loopback
/// server as a signed-in device; the vault's master key is one of the test's own.
class SharePanelFixture : public ::testing::Test
{
protected:
    SharePanelFixture() : h(400, false)
    {
        server.createAccount(kShareUser, TestSigningKey::generate().publicKey,
                             QStringLiteral("c2VlZC13cmFwcGVkLW1hc3Rlci1rZXk="));
        client->setJwt(server.issueToken(kShareUser, kShareDevice));
        auto& c = h.container();
        c.overrideWithValue(syncApiClientProvider, client);
        c.overrideWith<std::shared_ptr<ShareController>>(
            shareControllerProvider, [this](ProviderRef& ref) {
                return std::make_shared<ShareController>(
                    ref.watch(shareServiceProvider), ref.read(shareMetadataProvider),
                    ref.watch(cryptoServiceProvider), [this] { return masterKey; });
            });
        setBase(kBase);
    }
    void setBase(const QString& base)
    {
        nlohmann::ordered_json sync{{"serverUrl", server.baseUrl().toStdString()}};
        if (!base.isEmpty()) {
            sync["sharePageBaseUrl"] = base.toStdString();
        }
        await(h.container().read(settingsFileProvider)->writeSection("sync", sync));
    }

    /// Opens the note's panel from the tree's menu and waits for its fields.
    SharePanel& openFromMenu(const NoteEntity& note, const QString& entry)
    {
        h.clickRow(note.id, Qt::RightButton);
        h.chooseMenu(entry);
        EXPECT_TRUE(h.settle([&] { return panel() && !panel()->isLoading(); }));
        h.advance(220); // the slide
        return *panel();
    }
    SharePanel* panel() { return h.screen->shareHost() ? h.screen->shareHost()->panel() : nullptr; }
    void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton);
        h.settle([] { return true; });
    }
    void submitAndWait(SharePanel& p)
    {
        click(p.mainButton());
        EXPECT_TRUE(h.settle([&] { return !panel() || !panel()->isBusy(); }));
    }
    size_t uploads() const { return server.requestsTo("POST", "/shares").size(); }
    QByteArray blob(const QString& shareId)
    {
        return server.account(kShareUser)->shareBlobs[shareId];
    }
    std::optional<LocalShareMetadata> record(const QString& noteId)
    {
        return h.container().read(shareMetadataProvider)->getByNoteId(noteId);
    }
    void retype(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    TestAccountServer server;
    std::shared_ptr<SyncApiClient> client = std::make_shared<SyncApiClient>();
    WorkspaceHarness h;
    std::shared_ptr<SecureKey> masterKey =
        std::make_shared<SecureKey>(h.store.crypto->generateRandomKey());
};

TEST_F(SharePanelFixture, ANewShareStartsWithTheNotesTitleOrUntitledAndAFreshKey)
{
    const NoteEntity untitled = h.note(QString());
    const NoteEntity named = h.note(QStringLiteral("Trip plan"));
    h.mount(1000, 700);
    EXPECT_EQ(h.screen->shareHost()->slot()->isVisible(), false);

    SharePanel& first = openFromMenu(untitled, QStringLiteral("Share note"));
    EXPECT_EQ(first.titleField()->text(), "Untitled note");
    EXPECT_EQ(first.keyField()->text().size(), 22);
    EXPECT_EQ(first.maxViewsField()->text(), "");
    EXPECT_EQ(first.mainButton()->text(), "Create share");
    EXPECT_FALSE(first.revokeButton()->isVisible());
    EXPECT_EQ(first.currentLinkRow(), nullptr);
    // A 380-wide panel against the right edge, over the editor side.
    EXPECT_EQ(h.screen->shareHost()->slot()->geometry(), QRect(1000 - 380, 0, 380, 700));
    const QString firstKey = first.keyField()->text();
    h.shoot(QStringLiteral("share_panel_form"));

    // Another note gets a fresh panel with a key of its own.
    openSharePanel(h.container(), named);
    ASSERT_TRUE(h.settle(
        [&] { return panel() && panel()->noteId() == named.id && !panel()->isLoading(); }));
    EXPECT_EQ(panel()->titleField()->text(), "Trip plan");
    EXPECT_NE(panel()->keyField()->text(), firstKey);
    click(panel()->cancelButton());
    EXPECT_FALSE(h.container().read(sharePanelNoteProvider).has_value());
    EXPECT_EQ(panel(), nullptr);
}

// Each refusal says why in the error box and sends nothing.
TEST_F(SharePanelFixture, SubmitRefusesBadFieldsAndAMissingSharePageAndSendsNothing)
{
    const NoteEntity note = h.note(QStringLiteral("Plan"));
    h.mount(1000, 700);
    SharePanel& p = openFromMenu(note, QStringLiteral("Share note"));
    struct Case {
        const char* name;
        QString title;
        QString maxViews;
        QString base;
        QString error;
    };
    const Case cases[] = {
        {"spaces only", "   ", "", kBase, "Public title and key are required."},
        {"no views", "Plan", "0", kBase, "Max views must be a number ≥ 1."},
        {"no share page", "Plan", "", "",
         "Failed to share note: Bad state: No share page address is configured"},
        {"not a web page", "Plan", "3", "ftp://share.example",
         "Failed to share note: Bad state: No share page address is configured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setBase(c.base);
        retype(p.titleField(), c.title);
        retype(p.maxViewsField(), c.maxViews);
        submitAndWait(p);
        ASSERT_TRUE(p.error().has_value());
        EXPECT_EQ(*p.error(), c.error);
        EXPECT_EQ(p.phase(), SharePanel::Phase::form);
        EXPECT_EQ(uploads(), 0u);
    }
    // Only digits get into the view limit.
    retype(p.maxViewsField(), QStringLiteral("1a2-"));
    EXPECT_EQ(p.maxViewsField()->text(), "12");
}

// Create, copy, back to the form, a new key, update, open and revoke, all through the widgets.
TEST_F(SharePanelFixture, CreateUpdateWithANewKeyAndRevoke)
{
    const NoteEntity note = h.note(QStringLiteral("Plan"));
    h.mount(1000, 700);
    SharePanel& p = openFromMenu(note, QStringLiteral("Share note"));
    retype(p.titleField(), QStringLiteral("  Public plan  "));
    const QString oldKey = p.keyField()->text();
    submitAndWait(p);
    ASSERT_EQ(p.phase(), SharePanel::Phase::result);
    EXPECT_EQ(p.resultHeading(), "Share created");
    const auto shared = record(note.id);
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->publicTitle, "Public plan");
    EXPECT_EQ(shared->maxViewCount, std::nullopt);
    const QString link = kBase + shared->shareId;
    EXPECT_EQ(p.resultLinkRow()->value(), link);
    EXPECT_EQ(p.resultKeyRow()->value(), oldKey);
    EXPECT_FALSE(link.contains(oldKey));
    EXPECT_TRUE(openShareBlob(blob(shared->shareId), oldKey, shared->shareId).has_value());
    h.shoot(QStringLiteral("share_panel_result"));

    click(p.resultLinkRow()->copyButton());
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    EXPECT_EQ(h.lastMessage(), "Link copied.");
    click(p.resultKeyRow()->copyButton());
    EXPECT_EQ(QApplication::clipboard()->text(), oldKey);
    EXPECT_EQ(h.lastMessage(), "Key copied.");

    // Opening goes through the one launcher, and says so when there is none.
    auto* installed = scrivlet::UrlLauncher::current();
    scrivlet::UrlLauncher::setCurrent(nullptr);
    QTest::mouseClick(p.resultLinkRow()->valueLabel(), Qt::LeftButton);
    EXPECT_EQ(h.lastMessage(), "Could not open link.");
    RecordingShareLauncher launcher;
    scrivlet::UrlLauncher::setCurrent(&launcher);
    QTest::mouseClick(p.resultLinkRow()->valueLabel(), Qt::LeftButton);
    scrivlet::UrlLauncher::setCurrent(installed);
    EXPECT_EQ(launcher.launched, QStringList{link});

    click(p.backButton());
    EXPECT_EQ(p.phase(), SharePanel::Phase::form);
    h.shoot(QStringLiteral("share_panel_form_shared"));
    {
        // The link's box is as tall as its line, and the form fits the pane: the key's refresh
        // button and the main button end inside it, the main button drawn to its right end.
        const AppColors& colors = AppColorsContext::colors(&p);
        const QImage shot = p.grab().toImage();
        const auto inPanel = [&p](QWidget* w) {
            return QRect(w->mapTo(&p, QPoint(0, 0)), w->size());
        };
        const QRect linkBox = inPanel(p.currentLinkRow());
        EXPECT_LE(linkBox.height(), 60);
        EXPECT_EQ(shot.pixelColor(linkBox.right() - 4, linkBox.top() + 70), colors.surface);
        EXPECT_LE(inPanel(p.generateKeyButton()).right(), p.width() - 1);
        const QRect main = inPanel(p.mainButton());
        ASSERT_LE(main.right(), p.width() - 1);
        EXPECT_EQ(shot.pixelColor(main.right() - 4, main.center().y()), colors.primary);
    }
    EXPECT_EQ(p.titleField()->text(), "  Public plan  ");
    ASSERT_NE(p.currentLinkRow(), nullptr);
    EXPECT_EQ(p.currentLinkRow()->value(), link);
    EXPECT_TRUE(p.revokeButton()->isVisible());
    EXPECT_EQ(p.mainButton()->text(), "Update share");

    click(p.generateKeyButton());
    const QString newKey = p.keyField()->text();
    EXPECT_NE(newKey, oldKey);
    EXPECT_EQ(newKey.size(), 22);
    retype(p.maxViewsField(), QStringLiteral("5"));
    submitAndWait(p);
    ASSERT_EQ(p.phase(), SharePanel::Phase::result);
    EXPECT_EQ(p.resultHeading(), "Share created");
    EXPECT_EQ(record(note.id)->shareId, shared->shareId);
    EXPECT_EQ(record(note.id)->maxViewCount, 5);
    EXPECT_TRUE(openShareBlob(blob(shared->shareId), newKey, shared->shareId).has_value());
    EXPECT_FALSE(openShareBlob(blob(shared->shareId), oldKey, shared->shareId).has_value());

    // Opening the panel again shows the key it was last uploaded with.
    click(p.doneButton());
    SharePanel& again = openFromMenu(note, QStringLiteral("Update share"));
    EXPECT_EQ(again.keyField()->text(), newKey);
    EXPECT_EQ(again.maxViewsField()->text(), "5");

    click(again.revokeButton());
    ASSERT_TRUE(h.settle([&] { return panel() == nullptr; }));
    EXPECT_EQ(h.lastMessage(), "Share revoked.");
    EXPECT_FALSE(record(note.id).has_value());
    EXPECT_EQ(server.requestsTo("DELETE", "/shares/" + shared->shareId).size(), 1u);
    h.clickRow(note.id, Qt::RightButton);
    EXPECT_TRUE(h.menuLabels().contains("Share note"));
}

// The server answers an update with another id: the bundle is sealed again under it, and the
// panel shows the new link, which opens.
TEST_F(SharePanelFixture, AChangedShareIdShowsANewLinkThatWorks)
{
    const NoteEntity note = h.note(QStringLiteral("Plan"));
    h.mount(1000, 700);
    SharePanel& p = openFromMenu(note, QStringLiteral("Share note"));
    submitAndWait(p);
    ASSERT_EQ(p.phase(), SharePanel::Phase::result);
    const QString key = p.resultKeyRow()->value();
    click(p.backButton());
    server.answerNextShareWithId(kChangedId);
    submitAndWait(p);
    ASSERT_EQ(p.phase(), SharePanel::Phase::result);
    EXPECT_EQ(p.resultHeading(), "Share URL changed");
    EXPECT_NE(p.findChild<QWidget*>(QStringLiteral("shareUrlChangedNotice")), nullptr);
    EXPECT_EQ(p.resultLinkRow()->value(), kBase + kChangedId);
    EXPECT_EQ(record(note.id)->shareId, kChangedId);
    EXPECT_TRUE(openShareBlob(blob(kChangedId), key, kChangedId).has_value());
}

// A note shared in "auto" mode: a save in the editor re-uploads its share under the stored key.
TEST_F(SharePanelFixture, ASaveOfAnAutoSharedNoteUpdatesItsShare)
{
    const NoteEntity note = h.note(QStringLiteral("Plan"));
    h.mount(1000, 700);
    SharePanel& p = openFromMenu(note, QStringLiteral("Share note"));
    click(p.autoSegment());
    EXPECT_EQ(p.updateMode(), "auto");
    submitAndWait(p);
    ASSERT_EQ(p.phase(), SharePanel::Phase::result);
    const QString key = p.resultKeyRow()->value();
    const QString shareId = record(note.id)->shareId;
    click(p.doneButton());
    ASSERT_EQ(uploads(), 1u);

    h.clickRow(note.id);
    auto* pane = h.screen->editorPanel();
    // The pane shows its loading view for 50 ms on the editor's clock.
    ASSERT_TRUE(h.settle([&] {
        h.advance(50);
        return pane->view() == NoteEditorPanel::View::editor && pane->editor() != nullptr;
    }));
    pane->editor()->setFocus();
    pane->editorState()->updateSelectionWithReason(
        scrivlet::Selection::collapsed(scrivlet::Position{{0}, 0}),
        scrivlet::SelectionUpdateReason::uiEvent);
    QTest::keyClicks(pane->editor(), QStringLiteral("shared words"));
    h.advance(1000);
    ASSERT_TRUE(h.settle([&] { return uploads() == 2u && !record(note.id)->isSyncing; }));
    const auto bundle = openShareBlob(blob(shareId), key, shareId);
    ASSERT_TRUE(bundle.has_value());
    EXPECT_TRUE(bundle->contains("shared words"));
    EXPECT_EQ(record(note.id)->lastError, std::nullopt);
}

// The narrow layout shows the panel as a bottom sheet over a scrim; a tap on the scrim closes it.
TEST_F(SharePanelFixture, TheNarrowLayoutShowsASheetThatTheScrimCloses)
{
    const NoteEntity note = h.note(QStringLiteral("Plan"));
    h.mount(600, 800);
    openSharePanel(h.container(), note);
    ASSERT_TRUE(h.settle([&] { return panel() && !panel()->isLoading(); }));
    auto* host = h.screen->shareHost();
    h.advance(100);
    EXPECT_GT(host->slot()->y(), 120); // still sliding up
    h.advance(120);
    EXPECT_EQ(host->slot()->geometry(), QRect(0, 120, 600, 680));
    ASSERT_TRUE(host->scrim()->isVisible());
    QTest::mouseClick(host->scrim(), Qt::LeftButton, {}, QPoint(300, 40));
    h.settle([] { return true; });
    EXPECT_FALSE(h.container().read(sharePanelNoteProvider).has_value());
    h.advance(220);
    EXPECT_FALSE(host->scrim()->isVisible());
    EXPECT_EQ(host->slot()->geometry().top(), 800);
}

} // namespace
