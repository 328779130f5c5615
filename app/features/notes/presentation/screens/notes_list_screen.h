#pragma once

#include "core/widgets/themed_page.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace varnel {

class NoteEditorPanel;
class ProviderContainer;

/// The workspace window while the vault is unlocked. For now a top bar whose one control locks
/// the vault, over the editor pane of the newest note (a new note in an empty vault).
class NotesListScreen : public ThemedPage
{
    Q_OBJECT
public:
    explicit NotesListScreen(ProviderContainer& container, QWidget* parent = nullptr);
    QWidget* lockButton() const { return m_lock; }
    /// The pane, once the newest note is known.
    NoteEditorPanel* editorPanel() const;

private:
    QCoro::Task<void> openNewestNote();

    ProviderContainer& m_container;
    QWidget* m_lock;
    QPointer<NoteEditorPanel> m_panel;
};

} // namespace varnel
