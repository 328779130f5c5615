#pragma once

#include "core/providers/provider_container.h"
#include "features/notes/presentation/widgets/notes_list/notes_list_panel_state.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace varnel {

class NotesTreeList;
class SyncStatusFooter;

/// The left-hand panel of the workspace window: the search banner, the tree or the search
/// results, and the sync status footer.
class NotesListPanel : public QWidget
{
    Q_OBJECT
public:
    NotesListPanel(ProviderContainer& container, std::optional<QString> activeNoteId,
                   NotesListCallbacks callbacks, QWidget* parent = nullptr);
    ~NotesListPanel() override;

    NotesListPanelState* state() const { return m_state; }
    NotesTreeList* list() const { return m_list; }
    QLabel* banner() const { return m_banner; }
    SyncStatusFooter* footer() const { return m_footer; }
    void setActiveNoteId(const std::optional<QString>& noteId);

private:
    void updateBanner();

    NotesListPanelState* m_state;
    QWidget* m_bannerRow;
    QLabel* m_banner;
    NotesTreeList* m_list;
    SyncStatusFooter* m_footer;
};

} // namespace varnel
