/*
 * Builds the link popup's column of controls and turns what happens in them into calls on the
 * callbacks its opener supplied; nothing here edits the document. Typing runs the link check,
 * which shows or hides the error line and has the overlay host place the resized panel again.
 * Enter hands over the text as typed, without checking it first, so the receiver has to do that.
 * Escape in the field and clicks on the optional rows are passed on in the same way, and an empty
 * callback is skipped.
 */
#include "list_and_overlay/link_menu.h"

#include "infra/pure/url_utils.h"
#include "infra/qt/editor_svg.h"
#include "l10n/scrivlet_editor_localizations.h"
#include "list_and_overlay/overlay_host.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace scrivlet {

namespace {

QPixmap iconPixmap(const QString& name, int size, const QColor& color, qreal ratio)
{
    return EditorSvg(name, size, size, color).pixmap(ratio);
}

} // namespace

LinkMenu::LinkMenu(std::optional<QString> linkText, Callbacks callbacks, QWidget* parent)
    : OverlayPanel(buildOverlayDecoration(parent), parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("link_menu"));
    const auto& l10n = ScrivletEditorL10n::current();
    const OverlayTheme theme = OverlayTheme::of(parent ? parent : this);
    setFixedWidth(menuWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(0);
    column->addWidget(new EditorOverlayTitle(l10n.addYourLink(), this));
    column->addSpacing(16);

    m_field = new QLineEdit(linkText.value_or(QString()), this);
    m_field->setPlaceholderText(l10n.urlHint());
    m_field->setMinimumHeight(36);
    auto* clear = new QAction(
        QIcon(iconPixmap(QStringLiteral("clear"), 24, theme.iconColor, devicePixelRatioF())),
        QString(), m_field);
    m_field->addAction(clear, QLineEdit::TrailingPosition);
    connect(clear, &QAction::triggered, m_field, [this] {
        // clear() changes the text without emitting textEdited, so the check must be run by hand;
        // the empty text then counts as invalid and the error appears.
        m_field->clear();
        validate();
    });
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, &LinkMenu::validate);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_callbacks.onSubmitted)
            m_callbacks.onSubmitted(m_field->text());
    });
    column->addWidget(m_field);

    m_error = new QLabel(l10n.incorrectLink(), this);
    QFont errorFont = m_error->font();
    errorFont.setPixelSize(12);
    m_error->setFont(errorFont);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, theme.errorColor);
    m_error->setPalette(errorPalette);
    m_error->setContentsMargins(12, 4, 0, 0);
    m_error->hide();
    column->addWidget(m_error);
    column->addSpacing(16);

    if (linkText) {
        const OverlayButtonStyle style = buildOverlayButtonStyle(parent ? parent : this);
        const struct {
            const char* icon;
            QString label;
            std::function<void()>* callback;
        } rows[] = {{"link", l10n.openLink(), &m_callbacks.onOpenLink},
                    {"copy", l10n.copyLink(), &m_callbacks.onCopyLink},
                    {"delete", l10n.removeLink(), &m_callbacks.onRemoveLink}};
        for (const auto& row : rows) {
            auto* icon = new EditorSvg(QString::fromLatin1(row.icon), 20, 20, theme.labelColor);
            auto* button = new OverlayButton(icon, row.label, style, this);
            button->setFixedHeight(36);
            // Taken out of the row because the array ends with this block, while the pointer goes
            // on pointing into m_callbacks, which lives as long as the menu.
            auto* callback = row.callback;
            connect(button, &QAbstractButton::clicked, this, [callback] {
                if (*callback)
                    (*callback)();
            });
            m_buttons << button;
            column->addWidget(button);
        }
    }
    adjustSize();
}

void LinkMenu::validate()
{
    const QString text = m_field->text();
    const bool valid = !text.isEmpty() && isUri(text);
    // isHidden() reports the explicit hide flag, so the test holds even before the menu is on
    // screen. With a hidden error and a valid text it is true == true and nothing moves; emptying
    // the field gives true == false and the error is shown.
    if (m_error->isHidden() == valid)
        return;
    m_error->setVisible(!valid);
    adjustSize();
    if (OverlayHost* host = OverlayHost::find(this))
        host->relayout(this);
}

bool LinkMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (m_callbacks.onDismiss)
            m_callbacks.onDismiss();
        // Consumed here, so Escape does not travel on to the overlay layer and dismiss the popup a
        // second time.
        return true;
    }
    return OverlayPanel::eventFilter(watched, event);
}

} // namespace scrivlet
