#include "features/notes/presentation/screens/notes_list_screen.h"

#include "core/utils/detached_task.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_top_bar.h"
#include "editor_state/editor_state.h"
#include "features/auth/presentation/vault_session.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "features/notes/data/note_repository.h"
#include "features/notes/presentation/widgets/editor/note_editor_panel.h"

#include <QVBoxLayout>

#include <algorithm>

namespace varnel {

NotesListScreen::NotesListScreen(ProviderContainer& container, QWidget* parent)
    : ThemedPage(parent), m_container(container)
{
    setObjectName(QStringLiteral("notesListScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new AppTopBar(QStringLiteral("Varnel"), this);
    bar->backButton()->hide();
    auto* lock = new AppButton(AppButton::Variant::text, QStringLiteral("Lock"), bar);
    lock->setObjectName(QStringLiteral("lockButton"));
    lock->setIcon(AppIcons::lock);
    bar->addAction(lock);
    m_lock = lock;
    root->addWidget(bar);
    root->addStretch(1);
    auto session = container.read(vaultSessionProvider);
    connect(lock, &QPushButton::clicked, this,
            [session] { runDetached(session->lock(), QStringLiteral("lock")); });
    runDetached(openNewestNote(), QStringLiteral("Opening the newest note"));
}

NoteEditorPanel* NotesListScreen::editorPanel() const
{
    return m_panel.data();
}

QCoro::Task<void> NotesListScreen::openNewestNote()
{
    QPointer<NotesListScreen> self(this);
    const auto repository = m_container.read(noteRepositoryProvider);
    auto listing = repository->getAllNotes();
    const auto notes = co_await std::move(listing);
    std::optional<QString> id;
    if (notes.empty()) {
        const QString blank = QString::fromUtf8(scrivlet::Document::blank(true).toJsonText());
        auto creating = repository->createNote(QString(), blank);
        const auto created = co_await std::move(creating);
        id = created.id;
    } else {
        const auto newest =
            std::max_element(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
                return a.updatedAt.value_or(QDateTime()) < b.updatedAt.value_or(QDateTime());
            });
        id = newest->id;
    }
    if (!self) {
        co_return;
    }
    auto* root = static_cast<QVBoxLayout*>(layout());
    // The stretch kept the bar at the top until now.
    delete root->takeAt(1);
    auto* panel = new NoteEditorPanel(m_container, id, {}, false, this);
    root->addWidget(panel, 1);
    m_panel = panel;
}

} // namespace varnel
