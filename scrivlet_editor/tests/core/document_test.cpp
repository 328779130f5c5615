/*
 * Covers the document tree and its stored form: loading and saving JSON, limits on nesting,
 * structural edits on nodes, paths, attribute maps, and walking and comparing nodes. Loading is
 * strict and reports bad input as a TypeError, while lookups and edits on a tree in memory answer
 * with null, false or a clamped position. Nodes are shared pointers that know their parent, so
 * paths are checked again after the tree changes. The tests on attributes follow one value through
 * copying, composing and inverting, the steps an undoable edit relies on.
 */
#include "editor_harness.h"
#include "scrivlet/core/document.h"
#include "scrivlet/core/type_error.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

using namespace scrivlet;

namespace {
// The braces matter: the outer pair is the array's element list, the next makes one object, the
// inner one its key and value. An empty text still stores one insert operation, unlike the empty
// array a blank document has.
NodePtr paragraph(const char* text = "")
{
    return Node::create("paragraph", Attributes{{"delta", Json::array({{{"insert", text}}})}});
}

Document docOf(NodeList blocks)
{
    return Document(Node::create("page", {}, std::move(blocks)));
}

// The optional delta is dereferenced unchecked, so pass only nodes that hold a readable text.
QString textOf(const NodePtr& node)
{
    return node->delta()->toPlainText();
}
} // namespace

TEST(DocumentJsonTest, StoredTextRoundTripsByteForByte)
{
    // The rows cover what a rewrite could disturb: children written ahead of data, 160.0 beside
    // 90, 2.0 inside an array, keys in unsorted order, text outside ASCII, and a node with neither
    // children nor data, which must not gain empty ones.
    const char* cases[] = {
        R"({"document":{"type":"page"}})",
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})",
        R"({"document":{"type":"page","children":[{"type":"heading","data":{"level":2,"delta":[{"insert":"Title","attributes":{"bold":true,"font_color":"0xffff0000"}}]}},{"type":"image","data":{"url":"a.png","width":160.0,"height":90,"align":"center"}},{"type":"bulleted_list","children":[{"type":"paragraph","data":{"delta":[{"insert":"nested ü 👍🏽"}]}}],"data":{"delta":[{"insert":"x"}]}}]}})",
        R"({"document":{"type":"page","children":[{"type":"table","children":[{"type":"table/cell","data":{"colPosition":0,"rowPosition":0,"width":80.5}}],"data":{"colsLen":1,"rowsLen":1,"config":{"b":[1,2.0,"x"],"a":{}}}}]}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const Document doc = Document::fromJsonText(QByteArray(text));
        EXPECT_EQ(doc.toJsonText(), QByteArray(text));
    }
}

// The one-pass read of a stored text builds what the parsed JSON builds, value for value: the
// note pane takes it in place of parsing first.
TEST(DocumentJsonTest, TextReadsAsItsParsedJson)
{
    // The first row mixes whitespace, escapes, a surrogate pair, integers at and beyond the signed
    // 64-bit range, doubles near both ends of their range, and members a node does not use. In the
    // second, the page's own children are given twice, so the last list wins as a whole and only
    // the "q" block is left.
    const char* cases[] = {
        R"( {"document" : {"children":[{"data":{"delta":[{"insert":"a\u00e9\ud83d\ude00\n\t\"q\"\\\/"}],"n":[0,-0,1,-1,1.0,-1.5e3,1E-7,12345678901234567890,-9223372036854775808,9223372036854775807,1e308,4.9e-324,1e-400],"b":[true,false,null],"o":{"z":{},"a":[[],{}]}},"type":"paragraph","x":[1,{"y":2}]}],"type":"page","extra":[null]}, "version":null} )",
        // A member given twice keeps its last value, where it first stood.
        R"({"document":{"type":"page","children":[{"type":"p","data":{"a":1,"b":2,"a":3}},{"type":"p","type":"heading","data":{"delta":[]},"data":{"level":1}}],"children":[{"type":"q"}]}})",
        R"({"document":{"type":"x"},"document":{"type":"page","children":[]}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const Document direct = Document::fromJsonText(QByteArray(text));
        const Document parsed = Document::fromJson(Json::parse(text));
        // Both comparisons are needed: JSON values treat 1 and 1.0 as equal, while the written
        // text tells them apart.
        EXPECT_EQ(direct.toJsonText(), parsed.toJsonText());
        EXPECT_EQ(direct.toJson(), parsed.toJson());
    }
}

TEST(DocumentJsonTest, NullAttributesAreLeftOutOnWrite)
{
    const Document doc = Document::fromJsonText(QByteArray(
        R"({"document":{"type":"page","children":[{"type":"todo_list","data":{"checked":null}},{"type":"paragraph","data":{"a":1,"b":null,"c":2}}]}})"));
    EXPECT_EQ(
        doc.toJsonText(),
        QByteArray(
            R"({"document":{"type":"page","children":[{"type":"todo_list","data":{}},{"type":"paragraph","data":{"a":1,"c":2}}]}})"));
    // Null values stay in memory.
    EXPECT_TRUE(doc.nodeAtPath({0})->attributes().contains("checked"));
}

TEST(DocumentJsonTest, MalformedDocumentsFailWithTypeError)
{
    // A member may be missing, apart from document and type, but one that is present must have the
    // right kind: null does not stand for absent data or children. The last row is not JSON at all
    // and must surface as the same exception, so a caller needs just one catch.
    const char* cases[] = {
        R"({})",
        R"({"document":null})",
        R"({"document":[]})",
        R"({"document":{"children":[]}})",
        R"({"document":{"type":3}})",
        R"({"document":{"type":"page","data":null}})",
        R"({"document":{"type":"page","data":[]}})",
        R"({"document":{"type":"page","children":null}})",
        R"({"document":{"type":"page","children":{}}})",
        R"({"document":{"type":"page","children":[1]}})",
        R"({"document":{"type":"page","children":[{"type":"p","data":null}]}})",
        R"({"document":{"type":"page","children":[{"type":"p","data":{"delta":[{"insert":"a","attributes":1}]}}]}})",
        // A bad delta deep in the tree fails the load itself, not a later read in a view.
        R"({"document":{"type":"page","children":[{"type":"p","data":{"delta":[]},"children":[{"type":"p","data":{"delta":[{"retain":1,"attributes":[]}]}}]}]}})",
        R"(not json)",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)Document::fromJsonText(QByteArray(text)), TypeError);
    }
}

// Bad lengths are treated more mildly than bad attributes: the operation is dropped and the load
// goes on. Here a negative length, 2^53 and 2^64 - 1 go, and they are not clamped or wrapped into
// an int; the insert and the retain of 2 stay.
TEST(DocumentJsonTest, TextLengthsNoTextCanHaveAreDropped)
{
    const Document doc = Document::fromJsonText(QByteArray(
        R"({"document":{"type":"page","children":[{"type":"p","data":{"delta":[{"retain":-4},{"insert":"a"},{"delete":9007199254740992},{"retain":18446744073709551615},{"retain":2}]}}]}})"));
    const auto delta = doc.nodeAtPath({0})->delta();
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->toJson().dump(), R"([{"insert":"a"},{"retain":2}])");
}

// Node::create takes the attributes as they are, so the same kind of fault that stops a load is
// only met when the text is read. delta() then answers with no value instead of throwing.
TEST(NodeTest, ABadDeltaBuiltInMemoryReadsAsNoText)
{
    const auto node = Node::create(
        "paragraph", Attributes{{"delta", Json::array({{{"insert", "a"}, {"attributes", 1}}})}});
    EXPECT_EQ(node->delta(), std::nullopt);
}

namespace {
// A stored document whose first block holds blocks nested `depth` levels deep in all; the
// deepest level holds `leaves` paragraphs.
QByteArray nestedDocumentText(int depth, int leaves = 1)
{
    std::string text = R"({"document":{"type":"page","children":[)";
    // Starts at 1 because the paragraphs are themselves a level: depth 3 opens two lists and puts
    // the leaves at paths such as {0, 0, 0}.
    for (int i = 1; i < depth; ++i)
        text += R"({"type":"bulleted_list","data":{"delta":[]},"children":[)";
    for (int i = 0; i < leaves; ++i)
        text += std::string(i ? "," : "") +
                R"({"type":"paragraph","data":{"delta":[{"insert":"deep"}]}})";
    // Must run as often as the opening loop, closing one children array and one block each time;
    // the last append closes the page's array, the page and the outer object.
    for (int i = 1; i < depth; ++i)
        text += "]}";
    text += "]}}";
    return QByteArray::fromStdString(text);
}
} // namespace

TEST(DocumentJsonTest, DocumentsNestedPastTheLimitAreRefused)
{
    // Written as try and catch to check the message as well. The explicit failure is needed
    // because a load that threw nothing would otherwise pass. The expected text spells out 1000,
    // so it has to change along with Document::maxNestingDepth.
    try {
        (void)Document::fromJsonText(nestedDocumentText(100000));
        ADD_FAILURE() << "a 100,000-level document loaded";
    } catch (const TypeError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("stored document is nested deeper than 1000 levels"));
    }
    // One level over must fail, and the next test loads exactly the limit, so together they fix
    // the boundary.
    EXPECT_THROW((void)Document::fromJsonText(nestedDocumentText(Document::maxNestingDepth + 1)),
                 TypeError);
    // An attribute value nested without end is refused as well, before anything copies it.
    std::string deepValue(100000, '[');
    deepValue += std::string(100000, ']');
    const QByteArray deepAttribute = QByteArray::fromStdString(
        R"({"document":{"type":"page","children":[{"type":"p","data":{"x":)" + deepValue + "}}]}}");
    // Both ways in have to refuse the value: reading the text directly, and taking JSON that has
    // already been parsed.
    EXPECT_THROW((void)Document::fromJsonText(deepAttribute), TypeError);
    EXPECT_THROW((void)Document::fromJson(Json::parse(deepAttribute.toStdString())), TypeError);
}

TEST(DocumentJsonTest, ADocumentAtTheLimitLoadsEditsAndSaves)
{
    using test::EditorHarness;
    EditorHarness h(nestedDocumentText(Document::maxNestingDepth, 2));
    // One zero per level leads to the first of the two leaves. The parentheses matter: braces
    // would make a vector of two numbers.
    const Path deepest(std::vector<int>(std::size_t(Document::maxNestingDepth), 0));
    ASSERT_TRUE(h.node(deepest));
    // Offset 4 is the end of "deep", so typing "er" gives "deeper".
    h.setCaret(deepest, 4);
    h.type(QStringLiteral("er"));
    EXPECT_EQ(h.node(deepest)->delta()->toPlainText(), QStringLiteral("deeper"));
    // Tab would nest the second leaf past the limit: consumed, nothing moves.
    const Path second = deepest.withLast(1);
    // Tab would make this leaf a child of the one before it, one level past the limit. The key
    // must still report handled, so that nothing else acts on it.
    h.setCaret(second, 0);
    EXPECT_EQ(h.press(QStringLiteral("tab")), KeyEventResult::handled);
    EXPECT_TRUE(h.node(second));
    // One level out and back in again is allowed.
    h.press(QStringLiteral("shift+tab"));
    // Moving out leaves only the first leaf in the deepest list, so the old path finds nothing
    // until the next tab brings the block back.
    EXPECT_FALSE(h.node(second));
    h.press(QStringLiteral("tab"));
    ASSERT_TRUE(h.node(second));

    const QByteArray saved = h.documentJsonText();
    EXPECT_TRUE(saved.contains("deeper"));
    // The saved text is compared with its own reload, not with the input, which had other text and
    // put data before children.
    EXPECT_EQ(Document::fromJsonText(saved).toJsonText(), saved);
}

TEST(NodeTest, ADeepTreeIsDestroyedWithoutRecursing)
{
    NodePtr root = Node::create("page");
    // A raw pointer is enough here: once inserted, a child is kept alive by its parent, and the
    // whole chain by root. Holding shared pointers to the nodes would keep them from being
    // destroyed below.
    Node* leaf = root.get();
    for (int i = 0; i < 200000; ++i) {
        auto child = Node::create("bulleted_list");
        leaf->insert(child);
        leaf = child.get();
    }
    // A subtree someone still holds survives, detached.
    NodePtr kept = root->children().front()->children().front();
    // If each node's destructor destroyed its children in turn, 200,000 nested calls could exhaust
    // the stack. The node held two levels down must lose its parent pointer, which would otherwise
    // dangle, but keep its own child.
    root.reset();
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept->children().size(), 1u);
}

TEST(DocumentJsonTest, BlankDocuments)
{
    // Only the form with true adds a paragraph, and its delta is an empty array. The plain form
    // writes neither data nor children, and the same bare page loads back with both empty.
    EXPECT_EQ(
        Document::blank(true).toJsonText(),
        QByteArray(
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})"));
    EXPECT_EQ(Document::blank().toJsonText(), QByteArray(R"({"document":{"type":"page"}})"));
    const Document doc = Document::fromJsonText(QByteArray(R"({"document":{"type":"page"}})"));
    EXPECT_TRUE(doc.root()->children().empty());
    EXPECT_TRUE(doc.root()->attributes().isEmpty());
}

TEST(NodeTest, InsertPositionsAreClamped)
{
    struct Case {
        const char* name;
        int position;
        int expectedIndex;
    };
    // The page starts with two blocks, so position 9 lands at index 2, the first free one, and -3
    // at index 0.
    const Case cases[] = {{"negative goes first", -3, 0},
                          {"zero goes first", 0, 0},
                          {"middle", 1, 1},
                          {"beyond end goes last", 9, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = Node::create("page", {}, {paragraph("a"), paragraph("b")});
        auto node = paragraph("new");
        root->insert(node, c.position);
        EXPECT_EQ(node->path(), Path{c.expectedIndex});
        EXPECT_EQ(node->parent(), root.get());
        // Checks the siblings too, since an insert at 0 moves "a" from index 0 to 1 and its path
        // must follow.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(root->children()[std::size_t(i)]->path(), Path{i});
    }
}

TEST(NodeTest, MovingANodeNotifiesBothParents)
{
    auto a = Node::create("page", {}, {paragraph("x")});
    auto b = Node::create("page");
    int aNotified = 0, bNotified = 0;
    a->addListener([&] { ++aNotified; });
    b->addListener([&] { ++bNotified; });
    // Holds its own shared pointer, because moving the node empties the list that front() refers
    // to.
    NodePtr moved = a->children().front();
    // No unlink comes first: insert itself takes the node out of its old parent, which is why both
    // listeners fire once. A node never has two parents.
    b->insert(moved);
    EXPECT_TRUE(a->children().empty());
    EXPECT_EQ(moved->parent(), b.get());
    EXPECT_EQ(aNotified, 1);
    EXPECT_EQ(bNotified, 1);
    // The result tells whether there was a parent to leave, so a second call is harmless and
    // returns false.
    EXPECT_TRUE(moved->unlink());
    EXPECT_FALSE(moved->unlink());
    EXPECT_EQ(moved->parent(), nullptr);
}

TEST(NodeTest, PathsNeighboursAndLookups)
{
    auto doc = docOf({paragraph("a"), Node::create("quote", {}, {paragraph("b"), paragraph("c")})});
    NodePtr c = doc.nodeAtPath({1, 1});
    ASSERT_TRUE(c);
    EXPECT_EQ(textOf(c), "c");
    EXPECT_EQ(c->path(), (Path{1, 1}));
    EXPECT_EQ(textOf(c->previous()), "b");
    EXPECT_EQ(c->next(), nullptr);
    // The empty path means the root itself. An index that is negative or past the end gives null
    // at any level, so callers test the result instead of checking the range first.
    EXPECT_EQ(doc.nodeAtPath({}), doc.root());
    EXPECT_EQ(doc.nodeAtPath({1, 2}), nullptr);
    EXPECT_EQ(doc.nodeAtPath({-1}), nullptr);
    EXPECT_EQ(doc.root()->childAtIndexOrNull(2), nullptr);
    // Paths follow structural changes.
    doc.root()->insert(paragraph("z"), 0);
    EXPECT_EQ(c->path(), (Path{2, 1}));
}

TEST(DocumentTest, InsertAtPaths)
{
    struct Case {
        const char* name;
        Path path;
        bool inserted;
        int expectedIndex;
    };
    // With two blocks present, index 3 is pulled back to 2, so the new nodes get 2 and 3 without a
    // gap. Clamping applies only to the last index: a parent that does not exist is refused, and
    // so is the empty path, as nothing can stand beside the root. The -1 values are placeholders
    // that are not read.
    const Case cases[] = {{"before an existing node", {1}, true, 1},
                          {"just past the end appends", {2}, true, 2},
                          {"two past the end appends", {3}, true, 2},
                          {"missing parent", {5, 0}, false, -1},
                          {"empty path", {}, false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = docOf({paragraph("a"), paragraph("b")});
        auto n1 = paragraph("n1");
        auto n2 = paragraph("n2");
        EXPECT_EQ(doc.insert(c.path, {n1, n2}), c.inserted);
        if (c.inserted) {
            EXPECT_EQ(n1->path(), Path{c.expectedIndex});
            EXPECT_EQ(n2->path(), Path{c.expectedIndex + 1});
        } else {
            // A refused insert must not half attach the nodes, so the caller can still place them
            // elsewhere.
            EXPECT_EQ(n1->parent(), nullptr);
        }
    }
    auto doc = docOf({});
    // An empty list reports false even though the path is valid: true means something was
    // inserted.
    EXPECT_FALSE(doc.insert({0}, {}));
}

TEST(NodeTest, CopyWithIsDeepWithFreshIds)
{
    auto source = Node::create("quote", Attributes{{"level", 1}}, {paragraph("a")});
    auto copy = source->copyWith();
    EXPECT_NE(copy->id(), source->id());
    EXPECT_NE(copy->children().front()->id(), source->children().front()->id());
    EXPECT_NE(copy->children().front(), source->children().front());
    // Equal although the ids differ, so the JSON form does not carry ids.
    EXPECT_EQ(copy->toJson(), source->toJson());
    copy->updateAttributes(Attributes{{"level", 2}});
    EXPECT_EQ(source->attributes().value("level"), 1);
    EXPECT_EQ(source->id().size(), 6);
    // Reading attributes gives a copy.
    Attributes read = source->attributes();
    read.set("level", 9);
    EXPECT_EQ(source->attributes().value("level"), 1);
}

TEST(NodeTest, UpdateAttributesComposes)
{
    // The null stored in x matters: composing drops it too, although the update names only
    // checked.
    auto node = Node::create("todo_list", Attributes{{"checked", true}, {"x", nullptr}, {"y", 1}});
    int notified = 0;
    node->addListener([&] { ++notified; });
    node->updateAttributes(Attributes{{"checked", nullptr}});
    EXPECT_FALSE(node->attributes().contains("checked"));
    EXPECT_FALSE(node->attributes().contains("x"));
    EXPECT_EQ(node->attributes().value("y"), 1);
    // An empty update changes nothing but still notifies, hence the count of 2. Listeners cannot
    // take a notification as proof of a change.
    node->updateAttributes({});
    EXPECT_EQ(notified, 2);
}

TEST(AttributesTest, ComposeAndInvert)
{
    // A null in the second map removes the key, and a result with nothing left is no value, not an
    // empty map. Passing true keeps the null, for a change that will be applied to something else
    // later.
    EXPECT_EQ(composeAttributes(Attributes{{"a", 1}}, Attributes{{"a", nullptr}}), std::nullopt);
    EXPECT_EQ(composeAttributes(Attributes{{"a", 1}}, Attributes{{"a", nullptr}}, true),
              (Attributes{{"a", nullptr}}));
    const auto composed =
        composeAttributes(Attributes{{"a", 1}, {"b", 2}}, Attributes{{"c", 3}, {"a", 4}});
    // Overwriting keeps a key in its place and new keys go to the end: a stays first with 4, then
    // b, then c.
    EXPECT_EQ(composed->toJson().dump(), R"({"a":4,"b":2,"c":3})");

    const Json d = Json::array({{{"insert", "D"}}});
    const Json e = Json::array({{{"insert", "E"}}});
    // The inverse holds the old text and also level, which the change never touched, so it can be
    // more than the changed keys. A key the change added inverts to null, which removes it when
    // composed back.
    EXPECT_EQ(invertAttributes(Attributes{{"delta", d}, {"level", 2}}, Attributes{{"delta", e}}),
              (Attributes{{"delta", d}, {"level", 2}}));
    EXPECT_EQ(invertAttributes(Attributes{}, Attributes{{"checked", true}}),
              (Attributes{{"checked", nullptr}}));
    // Order does not matter for equality; 1 and 1.0 stay apart when written.
    EXPECT_EQ((Attributes{{"a", 1}, {"b", 2}}), (Attributes{{"b", 2}, {"a", 1}}));
    EXPECT_EQ(Attributes({{"w", 160.0}}).toJson().dump(), R"({"w":160.0})");
}

// A text kept parsed (an edit's new text) is the same value as its JSON to every reader, and
// stays one when the map is copied, composed onto a node or inverted.
TEST(AttributesTest, AKeptTextReadsAsItsJson)
{
    const Json json = Json::array(
        {{{"insert", "bold"}, {"attributes", {{"bold", true}}}}, {{"insert", " plain \"q\"\n"}}});
    const auto text = std::make_shared<const Delta>(Delta::fromJson(json));
    // Each call builds a new map around the same shared text, so the pointer comparison at the end
    // can tell sharing from an equal copy.
    const auto kept = [&] {
        Attributes a{{"level", 2}};
        a.setDelta("delta", text);
        return a;
    };
    const Attributes written{{"level", 2}, {"delta", json}};
    struct Read {
        const char* name;
        std::function<std::string(const Attributes&)> read;
    };
    // One row per way of reading. Each runs on the map with the parsed text and on the one with
    // plain JSON, and must give the same string; a new reader of Attributes belongs here too.
    const std::vector<Read> reads = {
        {"value", [](const Attributes& a) { return a.value("delta").dump(); }},
        {"find", [](const Attributes& a) { return a.find("delta")->dump(); }},
        {"toJson", [](const Attributes& a) { return a.toJson().dump(); }},
        {"toJsonWithoutNulls", [](const Attributes& a) { return a.toJsonWithoutNulls().dump(); }},
        {"items",
         [](const Attributes& a) {
             std::string out;
             for (const auto& [key, value] : a.items())
                 out += key + "=" + value.dump() + ";";
             return out;
         }},
        {"toString", [](const Attributes& a) { return a.toString().toStdString(); }},
        {"a copy's value", [](const Attributes& a) { return Attributes(a).value("delta").dump(); }},
        {"after removeNulls",
         [](const Attributes& a) {
             Attributes b = a;
             b.removeNulls();
             return b.toJson().dump();
         }},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.read(kept()), r.read(written));
    }
    // Compared both ways round, since either operand may be the one holding the parsed text.
    EXPECT_EQ(kept(), written);
    EXPECT_EQ(written, kept());
    EXPECT_EQ(kept().size(), 2);
    EXPECT_EQ(kept().keys(), written.keys());

    // Written over and removed like any value.
    Attributes replaced = kept();
    replaced.set("delta", Json::array());
    EXPECT_EQ(replaced.value("delta"), Json::array());
    // Once plain JSON is set over it, the old parsed text must not be handed out any more, or the
    // two forms would disagree.
    EXPECT_EQ(replaced.sharedDelta("delta"), nullptr);
    Attributes removed = kept();
    EXPECT_TRUE(removed.remove("delta"));
    EXPECT_FALSE(removed.contains("delta"));

    // A node given the kept text holds it as text and stores its JSON.
    const auto node = Node::create("heading", written);
    node->updateAttributes(Attributes{{"delta", Json::array()}});
    // Taken before the update, as attributesRef shows the node's current values. The text was just
    // emptied, so the inverse holds an empty array.
    const Attributes old = invertAttributes(node->attributesRef(), kept());
    node->updateAttributes(kept());
    EXPECT_EQ(node->delta()->toPlainText(), QStringLiteral("bold plain \"q\"\n"));
    EXPECT_EQ(node->toJson(), Node::create("heading", written)->toJson());
    EXPECT_EQ(old.value("delta"), Json::array());
    // Its inverse against a later text gives the kept text back.
    Attributes later;
    later.setDelta("delta", std::make_shared<const Delta>());
    const Attributes back = invertAttributes(node->attributesRef(), later);
    // Compares pointers: undo data shares the very same text object and does not rebuild it from
    // JSON.
    EXPECT_EQ(back.sharedDelta("delta"), text);
    EXPECT_EQ(back.value("delta"), json);
}

TEST(NodeIteratorTest, WalksInDocumentOrderPastTheStartSubtree)
{
    // page: a, q(b, c(d)), e
    auto doc =
        docOf({paragraph("a"),
               Node::create(
                   "quote", Attributes{{"delta", Json::array({{{"insert", "q"}}})}},
                   {paragraph("b"),
                    Node::create("quote", Attributes{{"delta", Json::array({{{"insert", "c"}}})}},
                                 {paragraph("d")})}),
               paragraph("e")});
    auto texts = [](NodeList nodes) {
        QStringList out;
        for (const auto& n : nodes)
            out << n->delta()->toPlainText();
        return out.join(',');
    };
    // Starting at b, the walk goes through its later siblings and their children, then climbs to
    // e; it does not visit q, the parent. The end node is included, but its children are not:
    // ending at c leaves out d.
    EXPECT_EQ(texts(NodeIterator(doc.nodeAtPath({1, 0})).toList()), "b,c,d,e");
    EXPECT_EQ(texts(NodeIterator(doc.nodeAtPath({0}), doc.nodeAtPath({1, 1})).toList()), "a,q,b,c");
    EXPECT_EQ(texts(NodeIterator(doc.nodeAtPath({1, 1, 0}), doc.nodeAtPath({1, 1, 0})).toList()),
              "d");
}

TEST(NodeEqualityTest, ComparesTypesAndChildIdentity)
{
    auto child = paragraph("x");
    auto a = Node::create("quote", Attributes{{"z", 1}}, {child});
    const NodeList same{a};
    EXPECT_TRUE(NodeEquality::equals({a}, same));
    // Attributes take no part: quotes without any and with z set to 2 count as equal. A change of
    // attributes alone therefore goes unnoticed by this comparison.
    EXPECT_TRUE(NodeEquality::equals({Node::create("quote")},
                                     {Node::create("quote", Attributes{{"z", 2}})}));
    EXPECT_FALSE(NodeEquality::equals({Node::create("quote")}, {Node::create("heading")}));
    // A copy has other child objects.
    EXPECT_FALSE(NodeEquality::equals({a}, {a->copyWith()}));
    // Lists of different length differ, even when they repeat the same node.
    EXPECT_FALSE(NodeEquality::equals({a}, {a, a}));
}
