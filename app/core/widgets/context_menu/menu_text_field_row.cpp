/*
 * Builds a menu row around a line edit and decides when its text is handed to the entry's
 * callback. Enter goes through submit(), which calls back at once and then closes the menu; any
 * other departure goes through discard(), which calls back later and only for a changed text. Two
 * flags keep these paths from reporting the same edit twice. Up and Down are intercepted before
 * the field sees them, moving the caret first and the menu's focus only from the text's edge.
 */
#include "core/widgets/context_menu/menu_text_field_row.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_action_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace varnel {

namespace {

/// The row's icon slot.
class IconSlot : public QWidget
{
public:
    IconSlot(AppIcon icon, QWidget* parent) : QWidget(parent), m_icon(icon) { setFixedWidth(15); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_icon.paint(p, rect(), 15, AppColorsContext::colors(this).textMuted);
    }

private:
    AppIcon m_icon;
};

} // namespace

MenuTextFieldRow::MenuTextFieldRow(ContextMenuPanel* menu, MenuTextField entry, QWidget* parent)
    : MenuRow(menu, parent), m_entry(std::move(entry))
{
    setMinimumWidth(200);
    setMaximumWidth(500);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Leading actions take the place of the icon: when there are any, the entry's icon is not
    // shown.
    if (!m_entry.leadingActions.empty()) {
        for (const auto& a : m_entry.leadingActions) {
            layout->addWidget(new MenuActionButton(menu, a, this));
            layout->addWidget(makeMenuRowSeparator(this));
        }
    } else {
        layout->addSpacing(8);
        if (!m_entry.icon.isNull()) {
            layout->addWidget(new IconSlot(m_entry.icon, this));
            layout->addSpacing(5);
        }
    }
    m_field = new QLineEdit(m_entry.text, this);
    m_field->setObjectName(QStringLiteral("menuTextField"));
    m_field->setPlaceholderText(m_entry.hint);
    m_field->setFont(AppFonts::font(AppFonts::body(), 15));
    m_field->setFrame(false);
    // Lets eventFilter() see the arrow keys before the line edit handles them.
    m_field->installEventFilter(this);
    const auto& c = AppColorsContext::colors(menu);
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: none;"
                       " border-radius: 0; padding: 8px; }")
            .arg(c.inputFill.name(QColor::HexArgb), c.textPrimary.name(QColor::HexArgb)));
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::PlaceholderText, c.textMuted);
    m_field->setPalette(pal);
    layout->addWidget(m_field, 1);
    for (const auto& a : m_entry.trailingActions) {
        layout->addWidget(makeMenuRowSeparator(this));
        layout->addWidget(new MenuActionButton(menu, a, this));
    }
    connect(m_field, &QLineEdit::returnPressed, this, &MenuTextFieldRow::submit);
    if (m_entry.onChanged) {
        // Also runs when only the caret or selection moves, so the callback must expect the same
        // text several times; typing one letter changes both text and caret.
        auto changed = [this] {
            if (m_entry.onChanged) {
                m_entry.onChanged(m_field->text());
            }
        };
        connect(m_field, &QLineEdit::textChanged, this, changed);
        connect(m_field, &QLineEdit::cursorPositionChanged, this, changed);
        connect(m_field, &QLineEdit::selectionChanged, this, changed);
    }
}

// Covers a row destroyed without an earlier discard(). The field is a child widget, deleted only
// later by the base destructor, so its text can still be read here.
MenuTextFieldRow::~MenuTextFieldRow()
{
    discard();
}

QSize MenuTextFieldRow::sizeHint() const
{
    const QFontMetrics fm(m_field->font());
    const int actions =
        static_cast<int>(m_entry.leadingActions.size() + m_entry.trailingActions.size()) * 41;
    // Measures the initial text and the hint, not what is typed later, so the row does not grow
    // while editing. Two actions and 150 px of text give 82 + 8 + 20 + 150 + 16 = 276; an empty
    // field without actions gives 44, raised to 200.
    const int text = std::max(textWidth(m_field->font(), m_entry.text),
                              textWidth(m_field->font(), m_entry.hint));
    return {std::clamp(actions + 8 + 20 + text + 16, 200, 500), fm.height() + 16};
}

void MenuTextFieldRow::afterFirstFrame()
{
    m_field->setFocus(Qt::OtherFocusReason);
    // With everything selected, the first typed character replaces the old text.
    m_field->selectAll();
}

void MenuTextFieldRow::submit()
{
    if (m_discarded) {
        return;
    }
    // Set before the callback and the close, so that the discard() that follows does not submit
    // again.
    m_submitted = true;
    const QString text = m_field->text().trimmed();
    if (m_entry.onSubmit) {
        m_entry.onSubmit(text);
    }
    if (menu()) {
        menu()->closeMenu(std::nullopt);
    }
}

void MenuTextFieldRow::discard()
{
    if (m_discarded) {
        return;
    }
    // Set before the early return below, so the destructor's call finds the work done.
    m_discarded = true;
    if (m_submitted || !m_entry.onSubmit) {
        return;
    }
    const QString text = m_field->text().trimmed();
    if (text != m_entry.text) {
        // The row may be gone when this runs, so the lambda owns copies of the callback and the
        // text, and the timer is bound to the application rather than to the row.
        QTimer::singleShot(0, qApp, [onSubmit = m_entry.onSubmit, text] { onSubmit(text); });
    }
}

bool MenuTextFieldRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress) {
        return MenuRow::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) {
        return false;
    }
    const bool up = key->key() == Qt::Key_Up;
    // The selection's base: where the selection was started (the anchor), else the caret.
    const int base =
        m_field->hasSelectedText()
            ? (m_field->cursorPosition() == m_field->selectionStart() ? m_field->selectionEnd()
                                                                      : m_field->selectionStart())
            : m_field->cursorPosition();
    const int length = static_cast<int>(m_field->text().size());
    if (up && base > 0) {
        m_field->setCursorPosition(0);
        m_field->deselect();
    } else if (!up && base < length) {
        m_field->setCursorPosition(length);
        m_field->deselect();
    } else if (menu()) {
        menu()->moveFocusFrom(m_field, !up);
    }
    // Both arrows are consumed even if nothing moved, so the line edit never acts on them.
    return true;
}

void MenuTextFieldRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Gives the icon slot and the gaps beside the field the same background as the field.
    p.fillRect(rect(), AppColorsContext::colors(this).inputFill);
}

} // namespace varnel
