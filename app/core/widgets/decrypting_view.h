#pragma once

#include <QRandomGenerator>
#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace varnel {

/// The placeholder shown while a note is decrypted: a pulsing lock emblem, "Decrypting your
/// note..." and twelve characters that reshuffle every 80 ms under a moving shimmer.
class DecryptingView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShuffleMs = 80;
    static inline const QString kAlphabet = QStringLiteral("0123456789ABCDEFXZ@#&%");

    explicit DecryptingView(QString label, QWidget* parent = nullptr);
    ~DecryptingView() override;

    QString label() const { return m_label; }
    QString randomSuffix() const { return m_randomSuffix; }
    /// Twelve characters drawn uniformly from the alphabet.
    QString getRandomString();
    bool isAnimating() const;
    QTimer* shuffleTimer() const { return m_timer; }
    QVariantAnimation* pulse() const { return m_controller; }
    QVariantAnimation* fade() const { return m_fadeController; }

    QSize sizeHint() const override { return {320, 220}; }
    /// The band across the view that holds everything it draws; an animation step repaints it
    /// alone.
    QRect animatedBand() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont labelFont();
    static QFont shuffleFont();
    /// The top of the emblem: the emblem, the label and the characters are centred together.
    int contentTop(int labelHeight, int shuffleHeight) const;
    void updateAnimatedBand();
    void startShuffling();
    void stop();

    QString m_label;
    QString m_randomSuffix;
    QVariantAnimation* m_controller;
    QVariantAnimation* m_fadeController;
    QTimer* m_timer;
    QRandomGenerator m_random;
};

} // namespace varnel
