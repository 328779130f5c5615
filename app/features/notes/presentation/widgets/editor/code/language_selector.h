#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace varnel {

// The code block's language chip: the current language's label and a drop-down arrow. A tap
// opens the application's menu of the 23 languages below the chip; choosing one (the current
// one too) calls back with its key.
class LanguageSelector : public QWidget
{
    Q_OBJECT

public:
    LanguageSelector(QString language, std::function<void(const QString&)> onLanguageChanged,
                     QWidget* parent = nullptr);

    // The menu's keys, in menu order.
    [[nodiscard]] static const QStringList& languages();
    // The label of any key: "Plain Text", "C++" and "C#" for their keys, capitals for the
    // acronyms, otherwise the key with its first character in upper case.
    [[nodiscard]] static QString displayLanguage(const QString& key);

    [[nodiscard]] const QString& language() const { return m_language; }
    void setLanguage(const QString& language);
    [[nodiscard]] QSize sizeHint() const override;
    // Opens the menu (what a tap does).
    void showLanguageMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] QFont labelFont() const;

    QString m_language;
    std::function<void(const QString&)> m_onLanguageChanged;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace varnel
