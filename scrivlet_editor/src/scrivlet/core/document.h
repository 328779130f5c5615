#pragma once

#include "scrivlet/core/node.h"

#include <QByteArray>

namespace scrivlet {

// A document tree hanging from one root node of type "page". Move-only; the document owns the
// root. Its stored form is the JSON text {"document": node}.
class Document
{
public:
    // The deepest path a stored document may hold. Loading refuses deeper documents, and the
    // editor never nests blocks deeper, so everything it saves loads again.
    static constexpr int maxNestingDepth = 1000;

    explicit Document(NodePtr root);
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // An empty page, or with initial text one paragraph {"delta": []}.
    [[nodiscard]] static Document blank(bool withInitialText = false);

    [[nodiscard]] const NodePtr& root() const { return m_root; }
    // The empty path gives the root; none when the path leads nowhere.
    [[nodiscard]] NodePtr nodeAtPath(const Path& path) const;
    // Inserts `nodes` at `path` in order; false for an empty path, no nodes or a missing parent.
    bool insert(const Path& path, const NodeList& nodes);

    [[nodiscard]] Json toJson() const;
    // Throws TypeError when "document" is missing or malformed anywhere (a bad delta, nesting
    // deeper than maxNestingDepth); nothing is loaded then.
    [[nodiscard]] static Document fromJson(const Json& json);
    // The stored JSON text.
    [[nodiscard]] QByteArray toJsonText() const;
    // Throws TypeError also for text that is not JSON.
    [[nodiscard]] static Document fromJsonText(QByteArrayView text);

    // Drops every listener of every node; the tree stays.
    void dispose();

private:
    NodePtr m_root;
};

// The pre-order walk from `start` to `end` (both included), or to the end of the document.
// It is not confined to start's subtree.
class NodeIterator
{
public:
    explicit NodeIterator(NodePtr start, NodePtr end = nullptr);

    bool moveNext();
    [[nodiscard]] const NodePtr& current() const { return m_current; }
    [[nodiscard]] NodeList toList();

private:
    NodePtr m_start;
    NodePtr m_end;
    NodePtr m_current;
    bool m_started = false;
};

// Rules run after each transaction; none exists, so the editor state's list stays empty.
class EditorState;
class Transaction;
using DocumentRule = std::function<void(EditorState&, const Transaction&)>;

} // namespace scrivlet
