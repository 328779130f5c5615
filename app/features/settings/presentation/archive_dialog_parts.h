#pragma once

#include "core/theme/app_icon.h"
#include "core/widgets/themed_widgets.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace varnel {

class AppButton;

/// The column of one step of the export and import dialogs, with builders for the parts they
/// share.
class DialogStepPage : public QWidget
{
    Q_OBJECT
public:
    explicit DialogStepPage(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }
    ThemedLabel* addTitle(const QString& text, bool centred = false);
    ThemedLabel* addText(const QString& text, ColorRole color, double size = 13,
                         bool centred = false);
    ThemedLabel* addSectionLabel(const QString& text);
    void addIcon(AppIcon icon, ColorRole color, int size = 44);
    void addSpacing(int px);
    /// The error line, hidden until it has a text.
    ThemedLabel* addErrorLine();
    /// A row of buttons at the end: `secondary` outlined, `primary` filled.
    QHBoxLayout* addButtonRow();
    AppButton* addButton(QHBoxLayout* row, const QString& label, bool primary);

private:
    QVBoxLayout* m_column;
};

/// A choice with a circular mark, a label and an optional description; disabled choices are
/// muted and never show a filled mark.
class ChoiceRow : public QAbstractButton
{
    Q_OBJECT
public:
    ChoiceRow(const QString& label, const QString& description, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const { return text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_description;
    bool m_selected = false;
};

/// A thin progress bar: filled to `fraction`, or an empty running track before any report.
class ProgressLine : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressLine(QWidget* parent = nullptr);
    /// None: not known yet.
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> m_fraction;
};

/// The button with this label under `root`, or null.
AppButton* findButton(const QWidget* root, const QString& label);
/// The line's text while it is shown, else "".
QString shownText(const QLabel* line);

/// Sets `text` on the error line and shows it, or hides the line for an empty text.
void setErrorLine(ThemedLabel* line, const std::optional<QString>& text);

} // namespace varnel
