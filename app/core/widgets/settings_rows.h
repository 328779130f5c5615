#pragma once

#include "core/theme/app_icon.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace varnel {

class ThemedLabel;

/// A section's column: headers and rows stacked from the top left, inside a scroll area.
class SettingsColumn : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsColumn(QWidget* parent = nullptr);
    /// The column the widgets go into.
    QVBoxLayout* column() const { return m_column; }
    void add(QWidget* widget);

private:
    QVBoxLayout* m_column;
};

/// A small, bold, letter-spaced label in capitals above a group of rows.
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    explicit SectionHeader(const QString& label, QWidget* parent = nullptr);
    QString label() const { return m_label; }

private:
    QString m_label;
};

/// Icon, title, a muted description under it, and the control at the right end.
class SettingRow : public QWidget
{
    Q_OBJECT
public:
    SettingRow(AppIcon icon, const QString& title, const QString& description, QWidget* control,
               QWidget* parent = nullptr);
    QString title() const { return m_title; }
    ThemedLabel* description() const { return m_description; }
    QWidget* control() const { return m_control; }
    /// Puts another control in the old one's place (the old one is deleted).
    void setControl(QWidget* control);

private:
    QString m_title;
    ThemedLabel* m_description;
    QWidget* m_control;
};

/// The current value with a drop-down arrow; a click opens the application's menu with the
/// choices and reports the index chosen.
class StyledDropdown : public QAbstractButton
{
    Q_OBJECT
public:
    StyledDropdown(QString current, QStringList choices, std::function<void(int)> onChosen,
                   QWidget* parent = nullptr);
    QString currentText() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    QString m_current;
    QStringList m_choices;
    std::function<void(int)> m_onChosen;
};

/// An on/off switch in the theme's colours, drawn at three quarters of the standard size.
class SettingsSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingsSwitch(bool on, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {39, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A label in capitals above a selectable monospaced value, with a copy button when a copy
/// action is given.
class AboutRow : public QWidget
{
    Q_OBJECT
public:
    AboutRow(const QString& label, const QString& value, std::function<void()> onCopy,
             QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QString value() const;
    /// Null when the row has no copy action.
    QAbstractButton* copyButton() const { return m_copy; }

private:
    QString m_label;
    QLabel* m_value;
    QAbstractButton* m_copy = nullptr;
};

/// A small round button holding one icon, with a tooltip.
class SmallIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    SmallIconButton(AppIcon icon, const QString& tooltip, QWidget* parent = nullptr);
    void setIcon(AppIcon icon)
    {
        m_icon = icon;
        update();
    }
    AppIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
};

/// Draws the hidden characters of `edit` as "•", whatever the style's own password character.
void useBulletForHiddenText(QLineEdit* edit);

/// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB".
QString formatByteSize(qint64 bytes);
/// "Disabled", "1 minute", n + " minutes", and "1 hour" from 60 on.
QString autoLockLabel(int minutes);

} // namespace varnel
