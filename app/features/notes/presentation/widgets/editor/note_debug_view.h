#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QTextEdit;

namespace varnel {

class IconButton;

/// One node of a syntax highlighter's result: a text, or a style class holding nodes.
struct HighlightNode {
    QString text;
    QString className;
    std::vector<HighlightNode> children;
};

/// What a style class of the debug view sets.
struct HighlightStyle {
    std::optional<QColor> color;
    std::optional<int> weight;
    bool italic = false;
    bool operator==(const HighlightStyle&) const = default;
};

/// A run of highlighted text with the style it inherits from its classes.
struct HighlightRun {
    QString text;
    HighlightStyle style;
    bool operator==(const HighlightRun&) const = default;
};

/// The debug view's colour and weight for a style class; none for a class without an entry.
[[nodiscard]] std::optional<HighlightStyle> debugViewClassStyle(const QString& className);

/// The highlighter's nodes as runs in text order; a class's style applies to everything inside
/// it, an inner class's entries winning.
[[nodiscard]] std::vector<HighlightRun> convertHighlight(const std::vector<HighlightNode>& nodes);

/// The document JSON (two-space indent) as selectable, highlighted monospace text, with a
/// "Copy JSON" button in the top right corner.
class NoteDebugView : public QWidget
{
    Q_OBJECT
public:
    explicit NoteDebugView(QWidget* parent = nullptr);

    /// Shows `json`; nothing changes when it is the text shown already.
    void setJson(const QString& json);
    QString json() const { return m_json; }
    QTextEdit* textView() const { return m_text; }
    QWidget* copyButton() const;
    /// Renders the text again in the colours of the current theme.
    void restyle() { render(); }

Q_SIGNALS:
    void copyRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    QString m_json;
    QTextEdit* m_text;
    IconButton* m_copy;
};

} // namespace varnel
