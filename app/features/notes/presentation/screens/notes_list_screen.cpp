#include "features/notes/presentation/screens/notes_list_screen.h"

#include "core/utils/detached_task.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_top_bar.h"
#include "features/auth/presentation/vault_session.h"
#include "features/auth/presentation/widgets/auth_widgets.h"

#include <QVBoxLayout>

namespace varnel {

NotesListScreen::NotesListScreen(ProviderContainer& container, QWidget* parent) : ThemedPage(parent)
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
    auto* empty =
        new ThemedLabel(QStringLiteral("No notes yet"), 15, 400, ColorRoles::textMuted(), this);
    empty->setAlignment(Qt::AlignCenter);
    root->addWidget(empty, 1);
    auto session = container.read(vaultSessionProvider);
    connect(lock, &QPushButton::clicked, this,
            [session] { runDetached(session->lock(), QStringLiteral("lock")); });
}

} // namespace varnel
