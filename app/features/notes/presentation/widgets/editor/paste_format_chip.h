#pragma once

#include "infra/pure/timer_source.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace varnel {

class DelayedToolTip;

/// How the last rich paste was read, kept while its chip is shown.
struct PasteFormatData {
    /// "HTML" or "Markdown".
    QString format;
    /// The pasted HTML after the paste's normalisation; none after a Markdown paste.
    std::optional<QString> html;
    /// The clipboard's plain text, trimmed.
    QString plainText;
};

/// The other readings a chip offers for `format`: "Markdown" and "Plain text" after HTML, else
/// "Plain text" alone.
[[nodiscard]] QStringList pasteFormatChipOptions(const QString& format);
/// The label of an option's row: "Clear Formatting", or "Parse as " and the option.
[[nodiscard]] QString pasteFormatOptionLabel(const QString& option);

/// The pill under the editor after an HTML or Markdown paste: "Parsed as " and the format, and
/// a button that either re-reads the paste as plain text at once (one option) or opens the list
/// of options above the pill.
class PasteFormatChip : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString& option)> onReparse;
        std::function<void()> onDismiss;
        std::function<void(bool open)> onListOpenChanged;
        std::function<void(bool hovered)> onHoverChanged;
    };

    PasteFormatChip(QString format, QStringList options, Callbacks callbacks,
                    scrivlet::TimerSource& timers, QWidget* parent = nullptr);
    ~PasteFormatChip() override;

    [[nodiscard]] const QString& format() const { return m_format; }
    [[nodiscard]] bool isListOpen() const { return m_listOpen; }
    /// "Parsed as " and the format.
    [[nodiscard]] QString barText() const;
    [[nodiscard]] QWidget* actionButton() const;
    /// The list's row for `option`; null while the list is closed.
    [[nodiscard]] QWidget* optionRow(const QString& option) const;
    [[nodiscard]] DelayedToolTip* toolTip() const { return m_toolTip; }

    /// Selecting an option closes the list, dismisses the chip, then re-parses.
    void selectOption(const QString& option);
    void toggleList();

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class Bar;
    class ActionButton;
    class Dropdown;
    class OptionRow;

    void setListOpen(bool open);
    void relayout();

    QString m_format;
    QStringList m_options;
    Callbacks m_callbacks;
    bool m_listOpen = false;
    Bar* m_bar;
    ActionButton* m_action;
    Dropdown* m_dropdown = nullptr;
    DelayedToolTip* m_toolTip = nullptr;
};

} // namespace varnel
