#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace scrivlet {

class MarkdownNode;
using MarkdownNodePtr = std::shared_ptr<MarkdownNode>;
using MarkdownNodes = std::vector<MarkdownNodePtr>;

// One node of a parsed Markdown tree: an element (tag, ordered text attributes, children) or a
// text (plain characters, references decoded).
class MarkdownNode
{
public:
    using Attribute = std::pair<QString, QString>;

    static MarkdownNodePtr element(QString tag, std::vector<Attribute> attributes = {},
                                   MarkdownNodes children = {});
    static MarkdownNodePtr text(QString text);

    [[nodiscard]] bool isElement() const { return m_element; }
    [[nodiscard]] const QString& tag() const { return m_value; }
    [[nodiscard]] const QString& textValue() const { return m_value; }
    [[nodiscard]] const std::vector<Attribute>& attributes() const { return m_attributes; }
    [[nodiscard]] const QString* attribute(QStringView name) const;
    void setAttribute(const QString& name, const QString& value);
    [[nodiscard]] MarkdownNodes& children() { return m_children; }
    [[nodiscard]] const MarkdownNodes& children() const { return m_children; }

    // Text that came from raw inline HTML (still text; the underline pass looks at it).
    bool rawHtml = false;

    [[nodiscard]] QString textContent() const;
    [[nodiscard]] QString toString() const;

    ~MarkdownNode();

private:
    MarkdownNode(bool element, QString value) : m_element(element), m_value(std::move(value)) {}

    bool m_element;
    QString m_value;
    std::vector<Attribute> m_attributes;
    MarkdownNodes m_children;
};

} // namespace scrivlet
