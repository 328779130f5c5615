/*
 * Puts a yes-or-no question in a small panel on the window's overlay and returns at once; the
 * answer arrives later through the callback. The buttons and the layer's dismissal share one
 * handler, which takes the panel away and then answers. That handler's copies share ownership of a
 * single answer object, so when the last copy is destroyed without a choice, for instance with the
 * window, the object's destructor reports false.
 */
#include "list_and_overlay/open_links_confirmation.h"

#include "extensions/services/keep_editor_focus_notifier.h"
#include "infra/pure/scrivlet_editor_log.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/overlay_utils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivlet {

namespace {

// The one answer of one question, given at most once; no answer by the time it goes is "no".
class Answer
{
public:
    explicit Answer(std::function<void(bool)> done) : m_done(std::move(done)) {}
    // A copy would carry the callback too and could give a second answer.
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() { give(false); }

    void give(bool yes)
    {
        m_hold.release();
        // Emptying m_done before the call makes every later give(), the destructor's included, do
        // nothing, even one made from inside done.
        if (auto done = std::exchange(m_done, {}))
            done(yes);
    }

private:
    std::function<void(bool)> m_done;
    // The panel takes the focus; the editor keeps its selection meanwhile.
    KeepEditorFocusHold m_hold;
};

} // namespace

void showOpenLinksConfirmation(const OpenLinksConfirmation& question,
                               std::function<void(bool)> done, QWidget* window)
{
    if (!window)
        window = QApplication::activeWindow();
    if (!window) {
        ScrivletEditorLog::editor().info(QStringLiteral("no window to ask: links not opened"));
        if (done)
            done(false);
        return;
    }
    auto answer = std::make_shared<Answer>(std::move(done));

    auto* panel = new OverlayPanel(buildOverlayDecoration(window));
    panel->setObjectName(QStringLiteral("open_links_confirmation"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(16);
    auto* message = new EditorOverlayTitle(question.message, panel);
    message->setIndent(0);
    column->addWidget(message);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(question.cancelLabel, panel);
    auto* open = new QPushButton(question.confirmLabel, panel);
    open->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(open);
    column->addLayout(row);
    // A hint of 240 by 110 becomes a fixed 280 by 110.
    panel->setFixedSize(panel->sizeHint().expandedTo(QSize(280, 0)));

    OverlayHost* host = OverlayHost::of(window);
    const QPointer<QWidget> content(panel);
    const auto answerWith = [answer, host = QPointer<OverlayHost>(host), content](bool yes) {
        // Removed first: the host hands the focus back while the hold is still raised, and done
        // then runs with the panel already hidden.
        if (host && content)
            host->remove(content);
        answer->give(yes);
    };
    QObject::connect(cancel, &QPushButton::clicked, panel, [answerWith] { answerWith(false); });
    QObject::connect(open, &QPushButton::clicked, panel, [answerWith] { answerWith(true); });

    OverlayHost::Options options;
    options.barrierColor = QColor(0, 0, 0, 80);
    options.onDismiss = [answerWith] { answerWith(false); };
    host->insert(
        panel,
        [](const QSize& hostSize, QWidget* widget) {
            const QSize size = widget->size();
            // A third of the spare height goes above: a panel 150 high in a host of 900 starts at
            // y 250.
            return QRect(QPoint((hostSize.width() - size.width()) / 2,
                                (hostSize.height() - size.height()) / 3),
                         size);
        },
        std::move(options));
    open->setFocus(Qt::PopupFocusReason);
}

} // namespace scrivlet
