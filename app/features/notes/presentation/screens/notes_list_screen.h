#pragma once

#include "core/widgets/themed_page.h"

#include <QWidget>

namespace varnel {

class ProviderContainer;

/// The workspace window while the vault is unlocked. For now an empty page whose one control
/// locks the vault.
class NotesListScreen : public ThemedPage
{
    Q_OBJECT
public:
    explicit NotesListScreen(ProviderContainer& container, QWidget* parent = nullptr);
    QWidget* lockButton() const { return m_lock; }

private:
    QWidget* m_lock;
};

} // namespace varnel
