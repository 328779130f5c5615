/*
 * Keeps a copy of the edited text between Qt's input methods and the text input client. Typed text
 * and input method events are each built into a complete new value, which is stored, passed to the
 * client and announced to Qt; values set through the connection are stored without calling the
 * client back. The stored text starts with one extra leading character, so offsets shift by one
 * when they cross to Qt. One connection is current at a time, and calls on an outdated one do
 * nothing.
 */
#include "service/qt_text_input_platform.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

namespace scrivlet {

// The caller owns the connection while the platform keeps a raw pointer to it, so each side clears
// the other's pointer when it goes: close() from here, detach() from the platform's destructor.
class QtTextInputConnection : public TextInputConnection
{
public:
    QtTextInputConnection(QtTextInputPlatform* platform, NonDeltaTextInputService* client)
        : m_platform(platform), client(client)
    {}
    ~QtTextInputConnection() override { close(); }

    [[nodiscard]] bool isCurrent() const override
    {
        // False after detach(), and also once a later attach() has made another connection
        // current.
        return m_platform && m_platform->m_current == this;
    }
    void setEditingState(const TextEditingValue& value) override
    {
        if (!isCurrent())
            return;
        // Stored without going through send(), so the client does not get its own value back as an
        // update.
        m_platform->m_value = value;
        m_platform->notifyInputMethod(Qt::ImQueryInput);
    }
    void show() override {}
    void setEditableSizeAndTransform(const QSizeF& size, const QPointF& origin) override
    {
        if (!isCurrent())
            return;
        m_platform->m_editableSize = size;
        m_platform->m_origin = origin;
    }
    void setCaretRect(const QRectF& rect) override
    {
        if (!isCurrent())
            return;
        m_platform->m_caretRect = rect;
        m_platform->notifyInputMethod(Qt::ImCursorRectangle);
    }
    // Candidate windows follow the cursor rectangle; Qt has no separate composing rectangle.
    void setComposingRect(const QRectF&) override {}
    void close() override
    {
        // An old connection destroyed after a new attach() stops here; otherwise it would wipe the
        // new connection's value.
        if (!isCurrent())
            return;
        // Cleared before reset(), so an input method event that the reset causes finds no
        // connection and is refused.
        m_platform->m_current = nullptr;
        m_platform->m_value = {};
        if (m_platform->m_widget && m_platform->m_widget->hasFocus())
            QGuiApplication::inputMethod()->reset();
    }
    void detach() { m_platform = nullptr; }

private:
    QtTextInputPlatform* m_platform;

public:
    NonDeltaTextInputService* client;
};

QtTextInputPlatform::QtTextInputPlatform(QWidget* widget) : m_widget(widget) {}

QtTextInputPlatform::~QtTextInputPlatform()
{
    if (m_current)
        m_current->detach();
}

std::unique_ptr<TextInputConnection> QtTextInputPlatform::attach(NonDeltaTextInputService* client,
                                                                 const TextInputConfiguration&)
{
    auto connection = std::make_unique<QtTextInputConnection>(this, client);
    // The previous connection is not told; it simply stops being current. The held value stays
    // empty until the client sets its state.
    m_current = connection.get();
    m_value = {};
    return connection;
}

void QtTextInputPlatform::send(const TextEditingValue& value)
{
    if (!m_current || value == m_value)
        return;
    // Stored before the client is called: if the client answers by setting a corrected state, that
    // later value stays in place.
    m_value = value;
    NonDeltaTextInputService* client = m_current->client;
    client->updateEditingValue(value);
    notifyInputMethod(Qt::ImQueryInput);
}

bool QtTextInputPlatform::typeText(const QString& text, bool keepSelectedText)
{
    if (!m_current)
        return false;
    const TextEditingValue& old = m_value;
    const int length = int(old.text.size());
    // With " abc" and selection 2 to 3, typing "x" gives " axc" and the caret at 3. With
    // keepSelectedText the range is empty, and the result is " axbc".
    int start = old.selection.start();
    int end = keepSelectedText ? start : old.selection.end();
    // Text being composed takes precedence over the selection and is replaced even when
    // keepSelectedText is set.
    if (old.composing.isValid()) {
        start = old.composing.start;
        end = old.composing.end;
    }
    // Start is bounded first because it is the lower bound for end; first() and sliced() below
    // need positions inside the text.
    start = qBound(0, start, length);
    end = qBound(start, end, length);
    TextEditingValue next;
    // One copy of the (possibly long) text, not one per piece.
    next.text.reserve(length - (end - start) + text.size());
    next.text.append(QStringView(old.text).first(start));
    next.text.append(text);
    next.text.append(QStringView(old.text).sliced(end));
    next.selection = TextSelection::collapsed(start + int(text.size()));
    next.composing = TextRange::empty();
    send(next);
    return true;
}

bool QtTextInputPlatform::inputMethodEvent(const QInputMethodEvent& event)
{
    if (!m_current)
        return false;
    const TextEditingValue& old = m_value;
    const int length = int(old.text.size());
    const QString preedit = event.preeditString();
    const QString commit = event.commitString();
    // The leading space of the platform form is never part of what an input method edits.
    int start = qMax(1, old.selection.start());
    int end = qMax(start, old.selection.end());
    // The range of the last preedit is replaced as a whole, so successive preedit strings take
    // each other's place instead of piling up.
    if (old.composing.isValid()) {
        start = old.composing.start;
        end = old.composing.end;
    } else if (event.replacementLength() > 0 || event.replacementStart() != 0) {
        // The replacement start counts from the cursor. In " teh" with the cursor at 4, start -3
        // and length 3 select 1 to 4, so committing "the" gives " the".
        start = qBound(1, old.selection.extentOffset + event.replacementStart(), length);
        end = qBound(start, start + event.replacementLength(), length);
    }
    // With an empty text and no replacement, start is still 1 here, past the end; this brings it
    // back to 0.
    start = qBound(0, start, length);
    end = qBound(start, end, length);

    TextEditingValue next;
    // Committed text goes before the new preedit. In " ab" with the caret at 3, commit "x" and
    // preedit "yz" give " abxyz" with composing range 4 to 6.
    next.text = old.text.left(start) + commit + preedit + old.text.mid(end);
    const int preeditStart = start + int(commit.size());
    int caret = preeditStart + int(preedit.size());
    std::optional<TextSelection> selection;
    for (const auto& attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor && !preedit.isEmpty())
            caret = preeditStart + qBound(0, attribute.start, int(preedit.size()));
        // Selection attributes count in the surrounding (document) text.
        if (attribute.type == QInputMethodEvent::Selection && preedit.isEmpty())
            selection = TextSelection{attribute.start + 1, attribute.start + attribute.length + 1};
    }
    // A selection attribute wins over the computed caret. Its offsets come from the input method,
    // so both ends are bounded to the new text.
    next.selection = selection.value_or(TextSelection::collapsed(caret));
    const int nextLength = int(next.text.size());
    next.selection.baseOffset = qBound(0, next.selection.baseOffset, nextLength);
    next.selection.extentOffset = qBound(0, next.selection.extentOffset, nextLength);
    next.composing = preedit.isEmpty()
                         ? TextRange::empty()
                         : TextRange{preeditStart, preeditStart + int(preedit.size())};
    send(next);
    return true;
}

QRectF QtTextInputPlatform::lastCaretRectInWidget() const
{
    if (!m_widget || m_caretRect.isNull())
        return {};
    // Origin plus caret position is a point on the screen, which is then mapped into the widget.
    const QPointF screen = m_origin + m_caretRect.topLeft();
    return QRectF(m_widget->mapFromGlobal(screen), m_caretRect.size());
}

QVariant QtTextInputPlatform::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The document's text without the platform's leading space and without the text still
    // being composed, as input methods expect.
    const TextEditingValue value = m_current ? m_value : TextEditingValue{};
    QString text = value.text.mid(1);
    int anchor = qMax(0, value.selection.baseOffset - 1);
    int cursor = qMax(0, value.selection.extentOffset - 1);
    // For " abcd" composing 3 to 5, the text answered is "ab" with cursor and anchor at 2, where
    // the composition began.
    if (value.composing.isValid() && value.composing.start >= 1) {
        const int composingStart = value.composing.start - 1;
        text.remove(composingStart, value.composing.end - value.composing.start);
        anchor = cursor = composingStart;
    }
    anchor = qBound(0, anchor, int(text.size()));
    cursor = qBound(0, cursor, int(text.size()));
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
        std::optional<QRectF> rect = caretRectProvider ? caretRectProvider() : std::nullopt;
        return rect.value_or(lastCaretRectInWidget());
    }
    case Qt::ImInputItemClipRectangle:
        return m_widget ? QRectF(m_widget->rect()) : QRectF();
    case Qt::ImFont:
        return m_widget ? m_widget->font() : QFont();
    case Qt::ImSurroundingText:
        return text;
    case Qt::ImCursorPosition:
        return cursor;
    case Qt::ImAnchorPosition:
        return anchor;
    case Qt::ImCurrentSelection:
        // The anchor may lie after the cursor when selecting backwards, hence the minimum and the
        // absolute length.
        return text.mid(qMin(anchor, cursor), qAbs(cursor - anchor));
    case Qt::ImTextBeforeCursor:
        return text.left(cursor);
    case Qt::ImTextAfterCursor:
        return text.mid(cursor);
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QVariant();
    }
}

void QtTextInputPlatform::notifyInputMethod(Qt::InputMethodQueries queries) const
{
    // Qt's input method queries the focus object, so an update sent without focus would make it
    // ask some other object.
    if (m_widget && m_widget->hasFocus())
        QGuiApplication::inputMethod()->update(queries);
}

} // namespace scrivlet
