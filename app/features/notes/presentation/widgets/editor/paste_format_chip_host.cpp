/*
 * Shows the chip for the latest rich paste, times it out and swaps it for the next one. Showing
 * and dismissing both settle the host's state first and then go through showChipFor, which fades
 * the old chip out and, given data, builds a new one. The new chip's callbacks report hover and
 * list changes back to the host, where two flags decide whether the countdown may run. A chosen
 * option ends in _reparseAs, which works on whichever editor is current at that moment.
 */
#include "features/notes/presentation/widgets/editor/paste_format_chip_host.h"

#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"
#include "extensions/clipboard/clipboard_commands.h"
#include "features/notes/presentation/widgets/editor/shortcuts/markdown_paste.h"
#include "infra/pure/timer_source.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace varnel {

namespace {

constexpr int kChipLifetimeMs = 5000;
constexpr int kChipFadeMs = 350;

} // namespace

PasteFormatChipHost::PasteFormatChipHost(scrivlet::TimerSource& timers, QWidget* slot,
                                         std::function<scrivlet::EditorState*()> editorState,
                                         std::function<void()> relayout, QObject* parent)
    : QObject(parent), m_timers(timers), m_slot(slot), m_editorState(std::move(editorState)),
      m_relayout(std::move(relayout))
{}

PasteFormatChipHost::~PasteFormatChipHost()
{
    // The timer source is only referenced, so a pending countdown has to be withdrawn before the
    // host goes.
    _pauseChipTimer();
}

void PasteFormatChipHost::_showPasteFormatChip(QString format, std::optional<QString> html,
                                               QString plainText)
{
    _pauseChipTimer();
    m_pasteFormat = PasteFormatData{std::move(format), std::move(html), std::move(plainText)};
    // A new chip starts unhovered and closed, even when it appears under the pointer.
    m_chipHovered = false;
    m_chipListOpen = false;
    showChipFor(m_pasteFormat);
    _resumeChipTimer();
}

// Each start gives the full lifetime: a pointer that leaves after 4000 ms buys another 5000 ms.
// Closing the list while the pointer still rests on the chip starts nothing.
void PasteFormatChipHost::_resumeChipTimer()
{
    if (m_chipHovered || m_chipListOpen) {
        return;
    }
    _pauseChipTimer();
    QPointer<PasteFormatChipHost> self(this);
    m_chipTimer = m_timers.startTimer(kChipLifetimeMs, [self] {
        if (self) {
            // The timer has fired, so its id is dropped before the dismissal, whose pause would
            // otherwise cancel a spent one.
            self->m_chipTimer = 0;
            self->_dismissPasteFormatChip();
        }
    });
}

void PasteFormatChipHost::_pauseChipTimer()
{
    if (m_chipTimer != 0) {
        m_timers.cancelTimer(m_chipTimer);
        m_chipTimer = 0;
    }
}

void PasteFormatChipHost::_dismissPasteFormatChip()
{
    _pauseChipTimer();
    m_chipHovered = false;
    m_chipListOpen = false;
    m_pasteFormat.reset();
    showChipFor(std::nullopt);
}

void PasteFormatChipHost::showChipFor(const std::optional<PasteFormatData>& data)
{
    const auto fade = [](QWidget* chip, double from, double to) {
        auto* effect = new QGraphicsOpacityEffect(chip);
        effect->setOpacity(from);
        chip->setGraphicsEffect(effect);
        auto* animation = new QPropertyAnimation(effect, "opacity", chip);
        animation->setDuration(kChipFadeMs);
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return animation;
    };
    if (PasteFormatChip* old = m_pasteChip) {
        m_pasteChip = nullptr;
        old->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Deletion waits for the fade and then for the event loop, because a dismissal can come
        // from a callback the chip itself is still running.
        QObject::connect(fade(old, 1, 0), &QAbstractAnimation::finished, old,
                         &QObject::deleteLater);
    }
    if (data) {
        QPointer<PasteFormatChipHost> self(this);
        PasteFormatChip::Callbacks callbacks;
        // The text is copied into the callback, since the dismissal that precedes a re-parse
        // clears m_pasteFormat.
        callbacks.onReparse = [self, text = data->plainText](const QString& option) {
            if (self) {
                self->_reparseAs(option, text);
            }
        };
        callbacks.onDismiss = [self] {
            if (self) {
                self->_dismissPasteFormatChip();
            }
        };
        callbacks.onListOpenChanged = [self](bool open) {
            if (!self) {
                return;
            }
            // Set before the timer call, because _resumeChipTimer reads it.
            self->m_chipListOpen = open;
            if (open) {
                self->_pauseChipTimer();
            } else {
                self->_resumeChipTimer();
            }
            self->m_relayout();
        };
        callbacks.onHoverChanged = [self](bool hovered) {
            if (!self) {
                return;
            }
            self->m_chipHovered = hovered;
            if (hovered) {
                self->_pauseChipTimer();
            } else {
                self->_resumeChipTimer();
            }
        };
        m_pasteChip = new PasteFormatChip(data->format, pasteFormatChipOptions(data->format),
                                          std::move(callbacks), m_timers, m_slot);
        m_pasteChip->show();
        fade(m_pasteChip, 0, 1);
    }
    m_relayout();
}

void PasteFormatChipHost::_reparseAs(const QString& option, const QString& plainText)
{
    auto* state = m_editorState();
    if (!state) {
        return;
    }
    // Takes back the newest undo step, so the paste has to be that step.
    state->undoManager().undo();
    // Undoing can run code that changes the current editor. The old pointer is only compared here,
    // and used further on only if it is still the current one.
    if (m_editorState() != state) {
        return;
    }
    if (option == u"Markdown") {
        pasteMarkdown(*state, plainText);
    } else if (option == u"Plain text") {
        scrivlet::NodeList paragraphs;
        for (QString line : plainText.split(QLatin1Char('\n'))) {
            // Windows line ends leave a carriage return behind: "a\r\nb" splits into "a\r" and
            // "b", which become the paragraphs "a" and "b".
            line.remove(QLatin1Char('\r'));
            paragraphs.push_back(scrivlet::paragraphNode({.text = line}));
        }
        // The split gives at least one part, so empty text arrives here as one empty paragraph and
        // front() is valid.
        if (paragraphs.size() == 1) {
            scrivlet::EditorCopyPaste::pasteSingleLineNode(*state, paragraphs.front());
        } else {
            scrivlet::EditorCopyPaste::pasteMultiLineNodes(*state, paragraphs);
        }
    }
}

} // namespace varnel
