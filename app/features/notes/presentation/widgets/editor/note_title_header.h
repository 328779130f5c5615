#pragma once

#include <QWidget>

class QLineEdit;

namespace varnel {

class IconButton;

/// The title row of a note not in conflict: in compact mode a Back button, then the one-line
/// title field (bold, 36 × scale or 22 in compact mode, hint "Untitled note"), filled while it
/// has the focus. Tab without Shift in the field is reported as `tabPressed` and consumed.
class NoteTitleHeader : public QWidget
{
    Q_OBJECT
public:
    explicit NoteTitleHeader(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QWidget* backButton() const;
    /// Sizes, paddings and colours for the mode, the zoom scale, the editor margin and the
    /// current theme.
    void setAppearance(bool compact, double scale, double margin);
    void setReadOnly(bool readOnly);
    double fontPixelSize() const { return m_fontSize; }

Q_SIGNALS:
    void tabPressed();
    void backClicked();
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();

    IconButton* m_back;
    QLineEdit* m_field;
    double m_fontSize = 0;
};

} // namespace varnel
