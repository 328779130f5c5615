#pragma once

#include "features/notes/presentation/widgets/editor/code/syntax_highlighter.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QTextEdit;

namespace varnel {

class IconButton;

/// What a style class of the debug view sets.
struct HighlightStyle {
    std::optional<QColor> color;
    std::optional<int> weight;
    bool italic = false;
    bool operator==(const HighlightStyle&) const = default;
};

/// A run of highlighted text with its class's style.
struct HighlightRun {
    QString text;
    HighlightStyle style;
    bool operator==(const HighlightRun&) const = default;
};

/// The debug view's colour and weight for a style class; none for a class without an entry.
[[nodiscard]] std::optional<HighlightStyle> debugViewClassStyle(const QString& className);

/// The highlighter's nodes as styled runs, in order; untagged nodes and classes without an
/// entry take no style of their own.
[[nodiscard]] std::vector<HighlightRun> convertHighlight(const std::vector<HighlightNode>& nodes);

/// The document JSON (two-space indent) as selectable monospace text coloured by the code
/// block's highlighter (language "json"), with a "Copy JSON" button in the top right corner.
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
    /// The code block's highlighter: a new text is parsed from its first changed line.
    SyntaxHighlighter m_highlighter;
};

} // namespace varnel
