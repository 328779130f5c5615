#pragma once

#include "extensions/character/character_shortcut_event.h"
#include "extensions/input/text_editing_value.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivlet {

class EditorState;

enum class TextInputAction { newline, done };

// What the editor asks of the platform's text input.
struct TextInputConfiguration {
    bool multiline = true;
    TextInputAction inputAction = TextInputAction::newline;
    bool sentenceCapitalization = true;
    bool enableSuggestions = true;
    bool smartDashes = true;
    bool smartQuotes = true;
    bool darkKeyboard = false;
    qint64 viewId = 0;
};

// One open connection to the platform's text input (the widget library implements it).
class TextInputConnection
{
public:
    virtual ~TextInputConnection() = default;
    // Whether this is the platform's current connection.
    [[nodiscard]] virtual bool isCurrent() const = 0;
    virtual void setEditingState(const TextEditingValue& value) = 0;
    virtual void show() = 0;
    // The caret block's size and its top-left corner on the screen.
    virtual void setEditableSizeAndTransform(const QSizeF& size, const QPointF& origin) = 0;
    virtual void setCaretRect(const QRectF& rect) = 0;
    virtual void setComposingRect(const QRectF& rect) = 0;
    virtual void close() = 0;
};

class NonDeltaTextInputService;

class TextInputPlatform
{
public:
    virtual ~TextInputPlatform() = default;
    [[nodiscard]] virtual std::unique_ptr<TextInputConnection>
    attach(NonDeltaTextInputService* client, const TextInputConfiguration& configuration) = 0;
};

// The bridge the keyboard service talks to; each boolean callback answers true when the change
// was applied and false when an interceptor took it.
class TextInputService
{
public:
    struct Callbacks {
        std::function<bool(const TextEditingDeltaInsertion&)> onInsert;
        std::function<bool(const TextEditingDeltaDeletion&)> onDelete;
        std::function<bool(const TextEditingDeltaReplacement&)> onReplace;
        std::function<bool(const TextEditingDeltaNonTextUpdate&)> onNonTextUpdate;
        std::function<void(TextInputAction)> onPerformAction;
    };

    explicit TextInputService(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}
    virtual ~TextInputService() = default;

    [[nodiscard]] virtual std::optional<TextRange> composingTextRange() const = 0;
    virtual void attach(const TextEditingValue& value,
                        const TextInputConfiguration& configuration) = 0;
    virtual void updateCaretPosition(const QSizeF& size, const QPointF& origin,
                                     const QRectF& caretRect) = 0;
    // True when every change was applied.
    virtual bool apply(const std::vector<TextEditingDelta>& deltas) = 0;
    virtual void close() = 0;

protected:
    Callbacks m_callbacks;
};

// The platform's text-input client: it sends the caret's text in platform form (one leading
// space), turns every value the platform sends back into one change and dispatches it.
class NonDeltaTextInputService : public TextInputService
{
public:
    NonDeltaTextInputService(Callbacks callbacks, TextInputPlatform* platform);

    [[nodiscard]] std::optional<TextRange> composingTextRange() const override
    {
        return m_composingTextRange;
    }
    [[nodiscard]] const std::optional<TextEditingValue>& currentTextEditingValue() const
    {
        return m_currentTextEditingValue;
    }
    [[nodiscard]] bool isAttached() const { return m_connection != nullptr; }

    // `value` is in document form.
    void attach(const TextEditingValue& value,
                const TextInputConfiguration& configuration) override;
    void updateCaretPosition(const QSizeF& size, const QPointF& origin,
                             const QRectF& caretRect) override;
    bool apply(const std::vector<TextEditingDelta>& deltas) override;
    void close() override;

    // Called by the platform. `value` is in platform form.
    void updateEditingValue(const TextEditingValue& value);
    void performAction(TextInputAction action);
    void performSelector(const QString& selectorName);

private:
    TextInputPlatform* m_platform;
    std::unique_ptr<TextInputConnection> m_connection;
    std::optional<TextRange> m_composingTextRange;
    std::optional<TextEditingValue> m_currentTextEditingValue;
    // The text last attached in platform form and in document form (the same text without its
    // leading space), both shared: a change from it needs no copy of the document's text.
    QString m_attachedPlatformText;
    QString m_attachedDocumentText;
};

// The editing value of the current selection in document form: the texts of the selected
// blocks that have text, joined by "\n"; none when no block has text.
[[nodiscard]] std::optional<TextEditingValue>
textEditingValueOfSelection(const EditorState& editorState,
                            const std::optional<TextRange>& composing);

// The handlers of the five callbacks.
void onInsert(const TextEditingDeltaInsertion& insertion, EditorState& editorState,
              const std::vector<CharacterShortcutEvent>& characterShortcutEvents);
void onDelete(const TextEditingDeltaDeletion& deletion, EditorState& editorState);
void onReplace(const TextEditingDeltaReplacement& replacement, EditorState& editorState,
               const std::vector<CharacterShortcutEvent>& characterShortcutEvents);
void onNonTextUpdate(const TextEditingDeltaNonTextUpdate& update, EditorState& editorState);
void onPerformAction(TextInputAction action);

// Takes input events before the editor does; answering true keeps them from the document.
class ScrivletKeyboardServiceInterceptor
{
public:
    virtual ~ScrivletKeyboardServiceInterceptor() = default;
    virtual bool interceptInsert(const TextEditingDeltaInsertion&, EditorState&) { return false; }
    virtual bool interceptDelete(const TextEditingDeltaDeletion&, EditorState&) { return false; }
    virtual bool interceptReplace(const TextEditingDeltaReplacement&, EditorState&)
    {
        return false;
    }
    virtual bool interceptNonTextUpdate(const TextEditingDeltaNonTextUpdate&, EditorState&)
    {
        return false;
    }
    virtual bool interceptPerformAction(TextInputAction, EditorState&) { return false; }
    [[nodiscard]] virtual QString toString() const
    {
        return QStringLiteral("ScrivletKeyboardServiceInterceptor");
    }
};

// The callbacks the keyboard service gives the bridge: interceptors first (in order), then the
// handlers. `interceptors` and `characterShortcutEvents` are read at each event.
[[nodiscard]] TextInputService::Callbacks
editorTextInputCallbacks(EditorState& editorState,
                         const std::vector<CharacterShortcutEvent>* characterShortcutEvents,
                         const std::vector<ScrivletKeyboardServiceInterceptor*>* interceptors);

} // namespace scrivlet
