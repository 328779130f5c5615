#pragma once

#include "core/widgets/themed_page.h"

#include <QStringList>
#include <QWidget>

namespace varnel {

class AppButton;
class AppTopBar;

/// Shows the recovery phrase of an unlocked vault again, behind a cover removed by a tap. It asks
/// for nothing and calls nothing: it only displays the words it was given.
class RevealSeedScreen : public ThemedPage
{
    Q_OBJECT
public:
    explicit RevealSeedScreen(QStringList words, QWidget* parent = nullptr);

    const QStringList& words() const { return m_words; }
    bool revealed() const { return m_revealed; }
    void setRevealed(bool revealed);

    /// Word-grid columns for a window `width` px wide.
    static int columnsForWidth(double width);
    int columnCount() const;
    /// What cell `index` shows: "1. word" while revealed, "1. ••••••" while not.
    QString cellText(int index) const;

    AppTopBar* topBar() const { return m_topBar; }
    AppButton* hideButton() const { return m_hide; }
    AppButton* doneButton() const { return m_done; }
    QWidget* seedCard() const { return m_card; }

Q_SIGNALS:
    /// "Done" or the back arrow. The page is popped from its page stack, if it is in one.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void close();

    const QStringList m_words;
    bool m_revealed = false;
    AppTopBar* m_topBar = nullptr;
    AppButton* m_hide = nullptr;
    AppButton* m_done = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_grid = nullptr;
};

} // namespace varnel
