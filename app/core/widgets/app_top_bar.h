#pragma once

#include <QWidget>

class QHBoxLayout;

namespace varnel {

/// The title bar of a page: `surface` background, a back arrow, the title aligned to the start,
/// optional actions at the end and a 1 px `surfaceLight` line at the bottom.
class AppTopBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit AppTopBar(QString title, QWidget* parent = nullptr);
    void addAction(QWidget* action);
    QWidget* backButton() const { return m_back; }
    const QString& title() const { return m_title; }
    void setTitle(QString title)
    {
        m_title = std::move(title);
        update();
    }

Q_SIGNALS:
    void backPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QWidget* m_back;
    QHBoxLayout* m_actions;
};

} // namespace varnel
