#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QTimer;

namespace varnel {

class ThemedLabel;
class IconView;

/// The suggestion list under a phrase word field, shown in the window's overlay host.
class WordSuggestionPopup : public QWidget
{
    Q_OBJECT
public:
    WordSuggestionPopup(QStringList words, std::function<void(QString)> onPick,
                        QWidget* parent = nullptr);
    const QStringList& words() const { return m_words; }
    /// The row widget of `index` (for tests that tap a row).
    QWidget* row(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_words;
    QList<QWidget*> m_rows;
};

/// One entry field of a recovery-phrase word, with word suggestions from the BIP39 list. Only
/// the letters a to z and A to Z get in, typed or pasted.
///
/// Three kinds: the phrase check of the set-up wizard (labelled "Word #n", marked right or wrong
/// after a verification; Enter and Tab accept the first suggestion and advance), the recovery
/// field (numbered, validated against the word list on focus loss; Enter advances) and the
/// restore field (the recovery field whose Enter and Tab accept and advance).
class WordField : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { verify, recovery, restore };

    /// `position` is one-based. `holder` (recovery and restore) receives every edit of the text.
    WordField(Kind kind, int position, QString* holder, std::function<void()> onAdvance,
              QWidget* parent = nullptr);
    ~WordField() override;

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    /// Lower case, trimmed.
    QString normalizedText() const;
    const QStringList& suggestions() const { return m_suggestions; }
    WordSuggestionPopup* popup() const { return m_popup; }
    /// Accepts the typed word or the first suggestion, closes the popup and advances.
    void acceptAndAdvance();
    /// A tap on a suggestion.
    void selectWord(const QString& word);

    /// Phrase check: the mark of the last verification.
    void setCorrect(std::optional<bool> correct);
    std::optional<bool> isCorrect() const { return m_correct; }
    /// Recovery and restore: whether the text is empty or a list word (set on focus loss).
    bool isValid() const { return m_valid; }
    /// Shown in the error look: invalid and without focus.
    bool showsErrorLook() const;
    QString labelText() const;

    /// The 200 ms wait after a focus loss; `runFocusLossCheck` is what runs when it ends.
    QTimer* focusLossTimer() const { return m_focusLossTimer; }
    void runFocusLossCheck();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onTextChanged();
    void showOverlay();
    void removeOverlay();
    void setTextWithCaretAtEnd(const QString& word);
    void trackAncestors();

    Kind m_kind;
    int m_position;
    QString* m_holder;
    std::function<void()> m_onAdvance;
    QLineEdit* m_edit;
    ThemedLabel* m_number = nullptr;
    ThemedLabel* m_label = nullptr;
    IconView* m_trailing = nullptr;
    QStringList m_suggestions;
    QPointer<WordSuggestionPopup> m_popup;
    QTimer* m_focusLossTimer;
    std::optional<bool> m_correct;
    bool m_valid = true;
    bool m_justPicked = false;
    QList<QPointer<QWidget>> m_trackedAncestors;
};

} // namespace varnel
