#pragma once

#include "extensions/input/text_input_service.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

class QInputMethodEvent;

namespace scrivlet {

class QtTextInputConnection;

// The platform side of the text-input bridge for one focus widget: it holds the text the bridge
// last attached (platform form), turns typed text and QInputMethodEvents into new editing values
// for the bridge, and answers the widget's input-method queries.
class QtTextInputPlatform : public TextInputPlatform
{
public:
    explicit QtTextInputPlatform(QWidget* widget);
    ~QtTextInputPlatform() override;

    [[nodiscard]] std::unique_ptr<TextInputConnection>
    attach(NonDeltaTextInputService* client, const TextInputConfiguration& configuration) override;

    [[nodiscard]] bool hasConnection() const { return m_current != nullptr; }
    // The value the platform holds (platform form); meaningful only while connected.
    [[nodiscard]] const TextEditingValue& value() const { return m_value; }

    // Types `text` over the composing range, else over the selection (or, with
    // `keepSelectedText`, at its start, leaving the selected text to the bridge). False while
    // nothing is attached.
    bool typeText(const QString& text, bool keepSelectedText = false);
    // Preedit and commit strings of an input method. False while nothing is attached.
    bool inputMethodEvent(const QInputMethodEvent& event);
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const;

    // The caret rectangle in the widget's coordinates; the keyboard service answers it from the
    // live layout, else the last rectangle the bridge reported is used.
    std::function<std::optional<QRectF>()> caretRectProvider;

private:
    friend class QtTextInputConnection;
    void send(const TextEditingValue& value);
    void notifyInputMethod(Qt::InputMethodQueries queries) const;
    [[nodiscard]] QRectF lastCaretRectInWidget() const;

    QPointer<QWidget> m_widget;
    QtTextInputConnection* m_current = nullptr;
    TextEditingValue m_value;
    QSizeF m_editableSize;
    QPointF m_origin;
    QRectF m_caretRect;
};

} // namespace scrivlet
