/*
 * Turns stored JSON into a node tree in one pass over parse events. Text arrives through
 * readJsonText() and parsed values through walk(), and both drive the same NodeTreeBuilder. Its
 * stack of frames mirrors the containers still open: an event is judged by the newest frame, and a
 * closing container hands its result to the frame beneath. The first fault is kept and stops the
 * reading by returning false. result() must come last: it throws that fault or gives up the root.
 */
#include "scrivlet/core/stored_document_reader.h"

#include "scrivlet/core/document.h"
#include "scrivlet/core/json_reader.h"
#include "scrivlet/core/type_error.h"

#include <variant>
#include <vector>

namespace scrivlet {

namespace {

// How deep an attribute value ("data" and everything in it) may nest; a delta needs four.
constexpr int maxAttributeValueDepth = 32;

const QString notJson = QStringLiteral("stored document is not valid JSON");

QString tooDeep()
{
    return QStringLiteral("stored document is nested deeper than %1 levels")
        .arg(Document::maxNestingDepth);
}

// Builds the tree from parse events (nlohmann's SAX interface), one frame per open container.
// Node objects become nodes directly; only attribute values are built as JSON.
class NodeTreeBuilder
{
public:
    using string_t = Json::string_t;

    // With `wrapped` the input is {"document": node}, else a bare node object.
    explicit NodeTreeBuilder(bool wrapped) : m_wrapped(wrapped) {}

    // The tree read; throws the first fault met.
    NodePtr result()
    {
        if (!m_error.isEmpty())
            throw TypeError(m_error);
        if (!m_root)
            throw TypeError(m_wrapped ? QStringLiteral("\"document\" must be an object")
                                      : QStringLiteral("node must be an object"));
        // The root is moved out, so a builder yields its tree once.
        return std::move(m_root);
    }

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const string_t&) { return scalar(Json(value)); }
    bool string(string_t& value)
    {
        // Text is taken directly only as a node's "type". Under "data" or "children" it goes on to
        // scalar(), which refuses it. A repeated "type" overwrites the earlier one.
        if (auto* node = top<NodeFrame>(); node && node->slot == Slot::type) {
            node->type = internedType(value);
            return true;
        }
        return scalar(Json(std::move(value)));
    }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& key)
    {
        if (auto* wrapper = top<WrapperFrame>()) {
            // Set again for each key, so in {"version":1,"document":{...}} the first member is
            // passed over and the second is read.
            wrapper->isDocument = key == "document";
        } else if (auto* node = top<NodeFrame>()) {
            node->slot = key == "type"       ? Slot::type
                         : key == "data"     ? Slot::data
                         : key == "children" ? Slot::children
                                             : Slot::other;
            // Kept so that scalar() can name the member when its value is null.
            node->key = std::move(key);
        } else if (auto* value = top<ValueFrame>()) {
            value->key = std::move(key);
        }
        return true;
    }

    // The text stopped being JSON (unless this builder stopped the reading itself).
    void textFailed() { fail(notJson); }

private:
    // Which member of the node the latest key named, and so what kind of value may come next.
    enum class Slot { none, type, data, children, other };

    struct WrapperFrame {
        bool isDocument = false;
        bool sawDocument = false;
    };
    struct NodeFrame {
        int depth = 0; // the node's path length
        // Stays empty until a text "type" is read, which lets closeNode() tell a missing type from
        // an empty one.
        std::optional<QString> type;
        Attributes attributes;
        NodeList children;
        Slot slot = Slot::none;
        std::string key;
    };
    // The array of a node's children.
    struct ChildrenFrame {
        NodeList children;
    };
    // The "data" object being built. `open` holds the containers inside it not yet closed; the
    // newest is filled next. (Their places never move: a container only grows at its end, and
    // only the newest one grows.)
    struct ValueFrame {
        Json root = Json::object();
        std::vector<Json*> open;
        // One key serves all levels: open() places a nested container under it before that
        // container's own keys overwrite it.
        std::string key;

        // The "data" object itself counts as level 1, so two containers open inside it give 3.
        [[nodiscard]] int depth() const { return int(open.size()) + 1; }
        // Puts a value into the newest open container and returns where it now lives, so that
        // open() can go on filling it. An array appends and ignores `key`.
        Json* place(Json value)
        {
            Json& parent = open.empty() ? root : *open.back();
            if (parent.is_array()) {
                parent.push_back(std::move(value));
                return &parent.back();
            }
            // A repeated key finds the existing member, so the last value wins.
            Json& slot = parent[key];
            slot = std::move(value);
            return &slot;
        }
    };
    // A member this reader does not use: its value is passed over.
    struct SkipFrame {
        // Containers still open in the skipped value, counting the one that started it. For
        // {"a":[]} it goes 1, 2, 1, 0, and the frame is popped at 0.
        int depth = 1;
    };
    using Frame = std::variant<WrapperFrame, NodeFrame, ChildrenFrame, ValueFrame, SkipFrame>;

    template <class T> T* top()
    {
        // Null both for an empty stack and for a newest frame of another kind, so callers can
        // probe one kind after another.
        return m_frames.empty() ? nullptr : std::get_if<T>(&m_frames.back());
    }

    bool fail(const QString& message)
    {
        // Only the first message is kept. When the builder stops the parser, textFailed() is still
        // called afterwards, and must not replace the real reason with "not valid JSON".
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    // The type texts of one document are few: each distinct one is made once and shared.
    QString internedType(const std::string& type)
    {
        for (const auto& [text, shared] : m_types) {
            if (text == type)
                return shared;
        }
        m_types.emplace_back(type, QString::fromStdString(type));
        return m_types.back().second;
    }

    bool openNode(int depth)
    {
        // The root has depth 0 and a node exactly at the limit is still accepted; the check comes
        // before a frame is pushed.
        if (depth > Document::maxNestingDepth)
            return fail(tooDeep());
        NodeFrame frame;
        frame.depth = depth;
        m_frames.emplace_back(std::move(frame));
        return true;
    }

    bool open(bool object)
    {
        // No frame is open yet, so this container is the whole input.
        if (m_frames.empty()) {
            if (!object)
                return fail(m_wrapped ? QStringLiteral("stored document must be an object")
                                      : QStringLiteral("node must be an object"));
            if (m_wrapped) {
                m_frames.emplace_back(WrapperFrame{});
                return true;
            }
            return openNode(0);
        }
        // Pushing a frame may reallocate m_frames and leave this reference dangling, so each
        // branch below returns straight after its push.
        Frame& frame = m_frames.back();
        if (auto* wrapper = std::get_if<WrapperFrame>(&frame)) {
            if (!wrapper->isDocument) {
                m_frames.emplace_back(SkipFrame{});
                return true;
            }
            if (!object)
                return fail(QStringLiteral("\"document\" must be an object"));
            // Must be set before openNode(), whose push may invalidate `wrapper`.
            wrapper->sawDocument = true;
            return openNode(0);
        }
        if (auto* node = std::get_if<NodeFrame>(&frame)) {
            switch (node->slot) {
            case Slot::type:
                return fail(QStringLiteral("node \"type\" must be text"));
            case Slot::data:
                if (!object)
                    return fail(QStringLiteral("node \"data\" must be an object"));
                m_frames.emplace_back(ValueFrame{});
                return true;
            case Slot::children:
                if (object)
                    return fail(QStringLiteral("node \"children\" must be an array"));
                m_frames.emplace_back(ChildrenFrame{});
                return true;
            case Slot::none:
            case Slot::other:
                m_frames.emplace_back(SkipFrame{});
                return true;
            }
        }
        if (std::holds_alternative<ChildrenFrame>(frame)) {
            if (!object)
                return fail(QStringLiteral("node children must be objects"));
            // The children array sits right above its node.
            const int depth = std::get<NodeFrame>(m_frames[m_frames.size() - 2]).depth + 1;
            return openNode(depth);
        }
        if (auto* value = std::get_if<ValueFrame>(&frame)) {
            // With 31 containers open inside "data" the depth is 32 and one more is refused, so
            // "data" and its contents span at most 32 levels.
            if (value->depth() >= maxAttributeValueDepth)
                return fail(tooDeep());
            // The empty container is placed in its parent first and then filled through the
            // pointer, so closing it needs no further copying.
            value->open.push_back(value->place(object ? Json::object() : Json::array()));
            return true;
        }
        // Only a skipped value is left here; its nested containers are counted, not stored.
        ++std::get<SkipFrame>(frame).depth;
        return true;
    }

    bool close()
    {
        // Popping destroys the frame this refers to, so whatever is needed from it is moved or
        // copied out before each pop below.
        Frame& frame = m_frames.back();
        if (auto* skip = std::get_if<SkipFrame>(&frame)) {
            if (--skip->depth == 0)
                m_frames.pop_back();
            return true;
        }
        if (auto* value = std::get_if<ValueFrame>(&frame)) {
            if (!value->open.empty()) {
                // The finished container already sits in its parent, so only the pointer to it is
                // dropped.
                value->open.pop_back();
                return true;
            }
            Attributes attributes = Attributes::fromJson(std::move(value->root));
            m_frames.pop_back();
            // A value frame is pushed only from a node frame, so the node is directly beneath. A
            // second "data" member replaces the attributes of the first.
            std::get<NodeFrame>(m_frames.back()).attributes = std::move(attributes);
            return true;
        }
        if (auto* children = std::get_if<ChildrenFrame>(&frame)) {
            NodeList list = std::move(children->children);
            m_frames.pop_back();
            std::get<NodeFrame>(m_frames.back()).children = std::move(list);
            return true;
        }
        if (auto* wrapper = std::get_if<WrapperFrame>(&frame)) {
            const bool sawDocument = wrapper->sawDocument;
            m_frames.pop_back();
            // A wrapper that never had a "document" object is found out only here, at its closing
            // brace, because members may come in any order.
            return sawDocument || fail(QStringLiteral("\"document\" must be an object"));
        }
        return closeNode();
    }

    // Finishes the newest node and hands it to the children list beneath, or makes it the root.
    // Children close before their parent, so the tree is built from the leaves up.
    bool closeNode()
    {
        NodeFrame& frame = std::get<NodeFrame>(m_frames.back());
        // Checked at the end because "type" may follow "data" and "children" in the text.
        if (!frame.type)
            return fail(QStringLiteral("node \"type\" must be text"));
        // Every delta is checked now: a bad one fails the load here, never later in a view.
        if (const Json* delta = frame.attributes.find("delta"); delta && !Delta::isReadable(*delta))
            return fail(QStringLiteral("text operation attributes must be an object"));
        NodePtr node =
            Node::create(*frame.type, std::move(frame.attributes), std::move(frame.children));
        m_frames.pop_back();
        if (auto* children = top<ChildrenFrame>())
            children->children.push_back(std::move(node));
        else
            m_root = std::move(node);
        return true;
    }

    // Handles each plain value except a node's type text: it is stored inside "data", ignored in
    // unused members, and refused where a container or type text is required.
    bool scalar(Json value)
    {
        if (m_frames.empty())
            return fail(m_wrapped ? QStringLiteral("stored document must be an object")
                                  : QStringLiteral("node must be an object"));
        Frame& frame = m_frames.back();
        // A plain value is fine under any key but "document".
        if (auto* wrapper = std::get_if<WrapperFrame>(&frame))
            return !wrapper->isDocument || fail(QStringLiteral("\"document\" must be an object"));
        if (auto* node = std::get_if<NodeFrame>(&frame)) {
            // Null is refused even for members the reader does not use: "extra":null fails where
            // "extra":1 is passed over.
            if (value.is_null())
                return fail(QStringLiteral("node member \"%1\" is null")
                                .arg(QString::fromStdString(node->key)));
            switch (node->slot) {
            case Slot::type:
                return fail(QStringLiteral("node \"type\" must be text"));
            case Slot::data:
                return fail(QStringLiteral("node \"data\" must be an object"));
            case Slot::children:
                return fail(QStringLiteral("node \"children\" must be an array"));
            case Slot::none:
            case Slot::other:
                return true;
            }
        }
        if (std::holds_alternative<ChildrenFrame>(frame))
            return fail(QStringLiteral("node children must be objects"));
        if (auto* built = std::get_if<ValueFrame>(&frame))
            built->place(std::move(value));
        return true;
    }

    bool m_wrapped;
    std::vector<Frame> m_frames;
    std::vector<std::pair<std::string, QString>> m_types;
    NodePtr m_root;
    QString m_error;
};

// Sends the events of a parsed value to `sax`, as the parser would for its text; walks without
// recursing.
template <class Sax> bool walk(const Json& root, Sax& sax)
{
    struct Level {
        const Json* container;
        Json::const_iterator next;
    };
    std::vector<Level> levels;
    const auto visit = [&](const Json& value) -> bool {
        switch (value.type()) {
        case Json::value_t::object:
            levels.push_back({&value, value.begin()});
            return sax.start_object(value.size());
        case Json::value_t::array:
            levels.push_back({&value, value.begin()});
            return sax.start_array(value.size());
        case Json::value_t::string: {
            // A copy, because the handler takes a non-const reference and may move the text away.
            Json::string_t text = value.get<Json::string_t>();
            return sax.string(text);
        }
        case Json::value_t::boolean:
            return sax.boolean(value.get<bool>());
        case Json::value_t::number_integer:
            return sax.number_integer(value.get<Json::number_integer_t>());
        case Json::value_t::number_unsigned:
            return sax.number_unsigned(value.get<Json::number_unsigned_t>());
        case Json::value_t::number_float:
            return sax.number_float(value.get<Json::number_float_t>(), {});
        // Null, and also the library's binary and discarded kinds, which JSON text cannot produce.
        default:
            return sax.null();
        }
    };
    if (!visit(root))
        return false;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.container->end()) {
            // Read before the pop, which destroys `level`.
            const bool object = level.container->is_object();
            levels.pop_back();
            if (!(object ? sax.end_object() : sax.end_array()))
                return false;
            continue;
        }
        // Advanced before visit(), which may push onto `levels` and leave `level` dangling.
        const auto at = level.next++;
        if (level.container->is_object()) {
            Json::string_t key = at.key();
            if (!sax.key(key))
                return false;
        }
        if (!visit(*at))
            return false;
    }
    return true;
}

} // namespace

NodePtr readStoredNode(const Json& object)
{
    NodeTreeBuilder builder(false);
    // The result can be ignored: walk() returns false only when the builder did, and the builder
    // has then kept the fault that result() throws.
    walk(object, builder);
    return builder.result();
}

NodePtr readStoredDocumentText(QByteArrayView text)
{
    NodeTreeBuilder builder(true);
    // False means either broken text or a stop by the builder; in the second case the builder's
    // own message stays.
    if (!readJsonText(text.begin(), text.end(), builder))
        builder.textFailed();
    return builder.result();
}

} // namespace scrivlet
