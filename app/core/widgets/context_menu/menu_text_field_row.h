#pragma once

#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_entries.h"
#include "core/widgets/context_menu/menu_row.h"

class QLineEdit;

namespace varnel {

/// An inline text field with optional action buttons. Enter submits the trimmed text and closes
/// the menu; leaving the menu any other way with a changed text submits it after the close.
class MenuTextFieldRow : public MenuRow
{
    Q_OBJECT
public:
    MenuTextFieldRow(ContextMenuPanel* menu, MenuTextField entry, QWidget* parent = nullptr);
    ~MenuTextFieldRow() override;

    QLineEdit* field() const { return m_field; }
    QSize sizeHint() const override;
    void afterFirstFrame() override;
    void discard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void submit();

    MenuTextField m_entry;
    QLineEdit* m_field = nullptr;
    bool m_submitted = false;
    bool m_discarded = false;
};

} // namespace varnel
