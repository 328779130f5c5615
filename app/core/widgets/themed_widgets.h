#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/app_icon.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTimer;

namespace varnel {

/// Picks one colour of the current theme.
using ColorRole = std::function<QColor(const AppColors&)>;

namespace ColorRoles {
ColorRole textPrimary();
ColorRole textSecondary();
ColorRole textMuted();
ColorRole primary();
ColorRole error();
ColorRole warning();
ColorRole success();
} // namespace ColorRoles

/// A plain, unselectable text in one theme colour, size and weight.
class ThemedLabel : public QLabel
{
    Q_OBJECT
public:
    ThemedLabel(const QString& text, double pixelSize, int weight, ColorRole color,
                QWidget* parent = nullptr);
    void setColorRole(ColorRole color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRole m_color;
    QColor m_applied;
};

/// One icon glyph in a theme colour, centred in a square.
class IconView : public QWidget
{
    Q_OBJECT
public:
    IconView(AppIcon icon, int size, ColorRole color, QWidget* parent = nullptr);
    void setIcon(AppIcon icon, ColorRole color);
    AppIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    int m_size;
    ColorRole m_color;
};

/// A turning arc (progress spinner).
class SpinnerView : public QWidget
{
    Q_OBJECT
public:
    SpinnerView(int size, qreal stroke, ColorRole color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ColorRole m_color;
    qreal m_stroke;
    int m_angle = 0;
    QTimer* m_timer;
};

/// A rounded box tinted with a colour at 10 % opacity holding an icon and a wrapped message in
/// that colour: the error box, the lockout box, the hint box.
class NoticeBox : public QWidget
{
    Q_OBJECT
public:
    NoticeBox(AppIcon icon, ColorRole color, const QString& message, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;
    /// Fills with `fill` instead of the tint and draws the text in `textColor`.
    void setColors(ColorRole fill, ColorRole iconColor, ColorRole textColor, int textSize,
                   int iconGap, int padding);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRole m_color;
    ColorRole m_fill;
    ThemedLabel* m_text;
    IconView* m_icon;
};

/// The error box of the password, PIN, recovery and restore screens.
class AuthErrorBox : public NoticeBox
{
    Q_OBJECT
public:
    explicit AuthErrorBox(const QString& message, QWidget* parent = nullptr);
};

/// The application icon asset of the current theme ("assets/app_icon_inv.png" with the light
/// theme, else "assets/app_icon.png"), scaled to fit and clipped to rounded corners.
class AppIconImage : public QWidget
{
    Q_OBJECT
public:
    AppIconImage(int radius, QWidget* parent = nullptr);
    /// The resource path of the asset for the theme now in use.
    QString assetPath() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
};

/// A labelled single-line entry with a leading icon and, optionally, an eye button that hides or
/// shows what is typed. The whole field stands for its text box: a click anywhere on it, or Tab,
/// puts the focus in the box.
class AuthTextField : public QWidget
{
    Q_OBJECT
public:
    AuthTextField(const QString& label, AppIcon icon, bool withEyeButton,
                  QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }
    QPushButton* eyeButton() const { return m_eye; }
    QString label() const { return m_label->text(); }
    void setHidden(bool hidden);
    void setPlaceholder(const QString& hint);

Q_SIGNALS:
    void eyeToggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemedLabel* m_label;
    IconView* m_icon;
    QLineEdit* m_edit;
    QPushButton* m_eye = nullptr;
};

/// The full-width filled submit button: white label, or a white spinner while busy.
class SubmitButton : public QPushButton
{
    Q_OBJECT
public:
    SubmitButton(const QString& label, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    /// Fills with the success colour instead of the primary one.
    void setSuccessColor(bool success) { m_success = success; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_busy = false;
    bool m_success = false;
    SpinnerView* m_spinner;
};

/// A text button with an optional leading icon, in the primary colour (or another role).
class LinkButton : public QPushButton
{
    Q_OBJECT
public:
    LinkButton(const QString& label, AppIcon icon = {}, QWidget* parent = nullptr);
    void setColorRole(ColorRole color) { m_color = std::move(color); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    ColorRole m_color;
};

/// Removes every child widget and layout item of `layout`.
void clearLayout(class QLayout* layout);

/// The failure's text form without a leading "Exception: ".
QString failureText(const std::exception& e);

} // namespace varnel
