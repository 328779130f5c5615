#pragma once

#include "core/theme/app_icon.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;

namespace varnel {

/// One line of the shortcut reference: what a feature is, and the keys or typed text for it.
struct HelpEntry {
    AppIcon icon;
    QString title;
    QString description;
    std::optional<QString> keyChip;
    std::optional<QString> typedChip;
};

struct HelpSection {
    /// Stored as written; shown in upper case.
    QString title;
    std::vector<HelpEntry> entries;
};

/// The "Shortcuts & Tools" card of the status bar's help button: the editor's keys and typed
/// shortcuts, read-only.
class StatusBarHelpDialog : public QWidget
{
    Q_OBJECT
public:
    explicit StatusBarHelpDialog(QWidget* parent = nullptr);

    /// The nine sections in display order.
    static std::vector<HelpSection> _sections();
    /// The modifier of the key chips.
    static QString _mod() { return QStringLiteral("Ctrl"); }

    QScrollArea* body() const { return m_body; }
    static constexpr int kMaxWidth = 640;
    static constexpr double kMaxHeightShare = 0.84;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* m_body;
};

/// Opens the dialog over a dimmed barrier; a click on the barrier or its close button closes it.
StatusBarHelpDialog* showHelpDialog(QWidget* context);

} // namespace varnel
