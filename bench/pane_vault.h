#pragma once

// A vault with one 1,000-block note and the providers a note editor pane reads, on the editor's
// manual clock: what the pane benchmarks open their panes on.
#include "core/crypto/sodium_library.h"
#include "core/providers/editor_settings_notifier.h"
#include "core/storage/app_database.h"
#include "core/storage/image_repository.h"
#include "core/storage/search_cache_database.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/editor_timers.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "fake_timer_source.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"
#include "features/sync/data/note_sync_bridge.h"
#include "note_store_fixture.h"
#include "scrivlet/core/document.h"

#include <QApplication>
#include <QVBoxLayout>

#include <memory>

namespace varnel::bench {

constexpr int blockCount = 1000;

/// The stored JSON of a 1,000-block note: headings, bullets and paragraphs.
inline QString noteJson()
{
    scrivlet::NodeList blocks;
    for (int i = 0; i < blockCount; ++i) {
        const char* type = i % 10 == 0 ? "heading" : (i % 5 == 0 ? "bulleted_list" : "paragraph");
        const QString text =
            QStringLiteral(
                "Block %1: the quick brown fox jumps over the lazy dog, again and again.")
                .arg(i);
        blocks.push_back(scrivlet::Node::create(
            QString::fromLatin1(type),
            scrivlet::Attributes{{"delta", scrivlet::Json::array({scrivlet::Json{
                                               {"insert", text.toStdString()}}})}}));
    }
    const scrivlet::Document document(
        scrivlet::Node::create(QStringLiteral("page"), {}, std::move(blocks)));
    return QString::fromUtf8(document.toJsonText());
}

/// A vault with one 1,000-block note and the providers a pane reads, on a manual editor clock.
struct PaneVault {
    // The providers and the clock outlive the store: closing the store runs the event loop, and a
    // save a pane started before it went resumes then, reading them.
    ProviderContainer container;
    scrivlet::test::FakeTimerSource timers;
    test::NoteStoreFixture store;
    QWidget window;
    NoteEntity note;

    PaneVault()
    {
        AppFonts::load();
        // libsodium as start-up provides it: a save also checks the note's share.
        container.overrideWithValue(sodiumProvider, initSodium());
        container.overrideWithValue(noteRepositoryProvider, store.repo);
        container.overrideWithValue(imageRepositoryProvider, store.images);
        container.overrideWithValue(databaseProvider, store.db);
        container.overrideWithValue(searchCacheDatabaseProvider, store.search);
        container.overrideWithValue(editorSettingsProvider, EditorSettings{});
        container.overrideWithValue<scrivlet::TimerSource*>(editorTimerSourceProvider, &timers);
        container.overrideWithValue<std::shared_ptr<NoteSyncBridge>>(
            noteSyncBridgeProvider, std::make_shared<LocalNoteSyncBridge>(container));
        AppColorsContext::attach(&window, AppTheme::darkTheme());
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(900, 700);
        window.show();
        note = blockingWait(store.repo->createNote(QStringLiteral("Bench"), noteJson()));
    }

    /// Runs the event loop and the editor clock's due timers until `done`.
    void until(const std::function<bool()>& done)
    {
        for (;;) {
            timers.advance(0);
            if (done()) {
                return;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    /// A pane on the note, loaded and laid out (the 50 ms load wait is the manual clock's).
    NoteEditorPanel* openPane()
    {
        auto* pane = new NoteEditorPanel(container, note.id, false, &window);
        window.layout()->addWidget(pane);
        timers.advance(50);
        until([pane] { return pane->view() == NoteEditorPanel::View::editor && pane->editor(); });
        pane->editor()->flushLayout();
        return pane;
    }
};

/// The vault, made on first use. Its widgets and databases must not outlive the application
/// object: the program's main closes it before the application object goes.
inline std::unique_ptr<PaneVault>& vaultSlot()
{
    static std::unique_ptr<PaneVault> v;
    return v;
}

inline PaneVault& vault()
{
    auto& v = vaultSlot();
    if (!v) {
        v = std::make_unique<PaneVault>();
    }
    return *v;
}

inline void closeVault()
{
    vaultSlot().reset();
}

} // namespace varnel::bench
