#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

namespace varnel {

/// A recovery phrase as numbered cells in a grid whose column count follows the window's width.
/// The words are painted, never held by a text widget; while hidden each word shows as bullets.
class PhraseGrid : public QWidget
{
public:
    /// `words` is asked on every layout and paint; `revealed` says whether the words or bullets
    /// are shown.
    PhraseGrid(std::function<QStringList()> words, std::function<bool()> revealed, QWidget* parent);

    /// Grid columns for a window `width` px wide.
    static int columnsForWidth(double width);
    int columnCount() const;
    /// What cell `index` shows: "1. word" while revealed, "1. ••••••" while not; empty when out
    /// of range.
    static QString cellText(const QStringList& words, int index, bool revealed);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QStringList()> m_words;
    std::function<bool()> m_revealed;
};

} // namespace varnel
