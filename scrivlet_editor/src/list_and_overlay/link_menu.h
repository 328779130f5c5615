#pragma once

#include "list_and_overlay/overlay_utils.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace scrivlet {

// The link popup: a URL field that checks what is typed and, when the selection already carries
// a link, rows to open, copy or remove it.
class LinkMenu : public OverlayPanel
{
    Q_OBJECT

public:
    static constexpr int menuWidth = 300;

    struct Callbacks {
        std::function<void(const QString&)> onSubmitted;
        std::function<void()> onOpenLink;
        std::function<void()> onCopyLink;
        std::function<void()> onRemoveLink;
        std::function<void()> onDismiss;
    };

    LinkMenu(std::optional<QString> linkText, Callbacks callbacks, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return m_field; }
    // "Incorrect Link", shown from the first edit while the text is not a link.
    [[nodiscard]] QLabel* errorLabel() const { return m_error; }
    // Open, copy and remove, in that order; empty without a link text.
    [[nodiscard]] const QList<OverlayButton*>& buttons() const { return m_buttons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void validate();

    Callbacks m_callbacks;
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QList<OverlayButton*> m_buttons;
};

} // namespace scrivlet
