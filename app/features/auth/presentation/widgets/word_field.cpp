/*
 * Implements one entry box of the phrase together with its popup of suggested words. Each text
 * change is copied to the holder and renews the suggestions; a pick or an accepting key fills in
 * the word, closes the popup and calls the advance callback. Leaving the box starts a short timer,
 * after which the word is checked against the list, except in verify mode, where the verdict comes
 * from outside through setCorrect. The popup lives in an overlay host and not inside the field, so
 * the field has to place it, follow its own movements and remove it.
 */
#include "features/auth/presentation/widgets/word_field.h"

#include "core/crypto/bip39_service.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/widgets/focus_marks.h"
#include "core/widgets/themed_widgets.h"
#include "list_and_overlay/overlay_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

namespace varnel {

namespace {

/// Drops every character that is not an ASCII letter, typed or pasted.
class LettersOnlyValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the input in place and reports it as acceptable, so pasting "apple pear" leaves
    // "applepear". The caret moves back by the number of characters dropped before it: "ab1c" with
    // the caret at 3 becomes "abc" with the caret at 2.
    State validate(QString& input, int& pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int newPos = 0;
        for (int i = 0; i < input.size(); ++i) {
            const QChar ch = input.at(i);
            const bool letter = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
            if (letter) {
                kept.append(ch);
                if (i < pos) {
                    ++newPos;
                }
            }
        }
        input = kept;
        pos = newPos;
        return Acceptable;
    }
};

/// The first 5 words of the list that start with `q`, in list order.
QStringList wordSuggestions(const QString& q)
{
    QStringList result;
    // The comparison is case-sensitive, so the caller passes lower-cased text. An empty prefix
    // would match every word; onTextChanged returns before it gets here with one.
    for (const auto& word : Bip39Service::wordList()) {
        if (word.startsWith(q)) {
            result.append(word);
            if (result.size() == 5) {
                break;
            }
        }
    }
    return result;
}

// One clickable line of the popup. It refuses the focus, so that a click leaves the caret in the
// word box.
class SuggestionRow : public QWidget
{
public:
    SuggestionRow(QString word, std::function<void(QString)> onPick, QWidget* parent)
        : QWidget(parent), m_word(std::move(word)), m_onPick(std::move(onPick))
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse test in
        // paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(QFontMetrics(AppFonts::font(AppFonts::body(), 14)).height() + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        if (underMouse()) {
            p.fillRect(rect(), c.hoverOverlay());
        }
        p.setFont(AppFonts::font(AppFonts::body(), 14));
        p.setPen(c.textPrimary);
        p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, m_word);
    }
    // Accepted so that the press does not travel on to the parent widgets.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Letting go outside the row cancels the pick.
        if (rect().contains(e->position().toPoint())) {
            // Picking a word removes the popup and may destroy this row during the call, so
            // callback and word are copied to locals and no member is used afterwards.
            auto pick = m_onPick;
            const auto word = m_word;
            pick(word);
        }
    }

private:
    QString m_word;
    std::function<void(QString)> m_onPick;
};

} // namespace

WordSuggestionPopup::WordSuggestionPopup(QStringList words, std::function<void(QString)> onPick,
                                         QWidget* parent)
    : QWidget(parent), m_words(std::move(words))
{
    setObjectName(QStringLiteral("wordSuggestions"));
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (const auto& w : m_words) {
        auto* row = new SuggestionRow(w, onPick, this);
        m_rows.append(row);
        column->addWidget(row);
    }
}

QWidget* WordSuggestionPopup::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

QSize WordSuggestionPopup::sizeHint() const
{
    // Starts with the column's 4 px margins at top and bottom. WordField uses only the height of
    // this hint and sets the width itself.
    int h = 8;
    for (auto* r : m_rows) {
        h += r->height();
    }
    return {180, h};
}

void WordSuggestionPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, AppColorsContext::colors(this).surfaceLight);
}

// `holder` and `onAdvance` may both be empty; a given holder must stay valid for as long as the
// text can change. The label and the trailing icon exist only in verify mode and the number only
// in the other kinds, which is why later code tests these pointers.
WordField::WordField(Kind kind, int position, QString* holder, std::function<void()> onAdvance,
                     QWidget* parent)
    : QWidget(parent), m_kind(kind), m_position(position), m_holder(holder),
      m_onAdvance(std::move(onAdvance)), m_focusLossTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("wordField%1").arg(position));
    m_focusLossTimer->setSingleShot(true);
    // Focus that comes back within 200 ms stops the timer, so a brief loss neither closes the
    // popup nor marks the word.
    m_focusLossTimer->setInterval(200);
    connect(m_focusLossTimer, &QTimer::timeout, this, &WordField::runFocusLossCheck);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setValidator(new LettersOnlyValidator(m_edit));
    m_edit->setFont(AppFonts::font(AppFonts::body(), 15, 500));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                         "padding: 0px; }"));
    // Phrase words stay out of every clipboard and menu.
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    // The filter sees key presses before the box does, which is what lets it take over Tab and
    // Enter.
    m_edit->installEventFilter(this);
    if (kind == Kind::verify) {
        row->addWidget(new IconView(AppIcons::tag, 20, ColorRoles::textSecondary(), this));
        auto* inner = new QVBoxLayout;
        inner->setSpacing(0);
        m_label = new ThemedLabel(QStringLiteral("Word #") + QString::number(position), 12, 500,
                                  ColorRoles::textSecondary(), this);
        inner->addWidget(m_label);
        inner->addWidget(m_edit);
        row->addLayout(inner, 1);
        m_trailing = new IconView({}, 20, ColorRoles::success(), this);
        row->addWidget(m_trailing);
        setMinimumHeight(56);
    } else {
        m_number = new ThemedLabel(
            QString::number(position), 13, 600,
            [this](const AppColors& c) {
                return AppColors::withOpacity(showsErrorLook() ? c.error : c.primary, 0.7);
            },
            this);
        // A fixed width lines up the boxes of one-digit and two-digit positions.
        m_number->setFixedWidth(22);
        row->addWidget(m_number);
        row->addWidget(m_edit, 1);
        setMinimumHeight(48);
    }
    // Also fires when code sets the text, so selectWord and acceptAndAdvance pass through
    // onTextChanged as well.
    connect(m_edit, &QLineEdit::textChanged, this, &WordField::onTextChanged);
    // A click anywhere on the field lands in its box; the field is marked as a whole.
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_edit);
    FocusMarks::setRadius(this, 8);
}

void WordField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_edit->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

WordField::~WordField()
{
    // The popup is not a child of the field and would otherwise stay behind in the host.
    removeOverlay();
}

QString WordField::text() const
{
    return m_edit->text();
}

QString WordField::normalizedText() const
{
    return m_edit->text().toLower().trimmed();
}

QString WordField::labelText() const
{
    return m_label ? m_label->text() : m_number->text();
}

bool WordField::showsErrorLook() const
{
    // The error look waits until the box is left and never applies to an empty box or to verify
    // mode.
    return m_kind != Kind::verify && !m_valid && !m_edit->hasFocus() && !m_edit->text().isEmpty();
}

void WordField::setCorrect(std::optional<bool> correct)
{
    // An empty value means no verdict yet and clears the icon; paintEvent uses the same value for
    // the border.
    m_correct = correct;
    if (m_trailing) {
        if (!correct) {
            m_trailing->setIcon({}, ColorRoles::success());
        } else if (*correct) {
            m_trailing->setIcon(AppIcons::checkCircle, ColorRoles::success());
        } else {
            m_trailing->setIcon(AppIcons::cancel, ColorRoles::error());
        }
    }
    update();
}

void WordField::onTextChanged()
{
    if (m_holder) {
        *m_holder = m_edit->text();
    }
    // Typing withdraws an earlier error at once; the word is judged again only after the next loss
    // of focus.
    if (!m_valid) {
        m_valid = true;
        update();
    }
    const QString q = normalizedText();
    if (q.isEmpty()) {
        m_suggestions.clear();
        removeOverlay();
        return;
    }
    m_suggestions = wordSuggestions(q);
    // A single suggestion equal to the text has nothing to add. If longer words share the prefix,
    // say "act" with "action" also suggested, the popup stays open.
    if (m_suggestions.isEmpty() || (m_suggestions.size() == 1 && m_suggestions.first() == q)) {
        removeOverlay();
    } else {
        showOverlay();
    }
}

void WordField::showOverlay()
{
    // The popup is built anew for each change of text, so the old one goes first.
    removeOverlay();
    auto* host = scrivlet::OverlayHost::of(this);
    // The host keeps both callbacks, which may therefore run after the field is gone; the guarded
    // pointer turns that into a null check.
    QPointer<WordField> self(this);
    auto* popup = new WordSuggestionPopup(
        m_suggestions,
        [self](QString word) {
            if (self) {
                self->selectWord(word);
            }
        },
        host);
    m_popup = popup;
    // Equals the minimum height set for each kind in the constructor, which puts the popup
    // directly under a field of that height.
    const int offset = m_kind == Kind::verify ? 56 : 48;
    const int fallbackWidth = m_kind == Kind::verify ? 300 : 180;
    // A field that is not yet shown or laid out has no usable width, hence the fallback. The width
    // holds until the next text change opens a new popup.
    const int fixedWidth = width() > 0 && isVisible() ? width() : fallbackWidth;
    scrivlet::OverlayHost::Options options;
    options.modal = false;
    options.dismissible = false;
    options.elevation = 8;
    options.radius = 8;
    options.shadowColor = AppColorsContext::colors(this).shadowDark;
    host->insert(
        popup,
        [self, offset, fixedWidth](const QSize&, QWidget* content) {
            // An empty rectangle stands for no place on screen.
            if (!self || !self->isVisible()) {
                return QRect();
            }
            QWidget* win = self->window();
            const QPoint topLeft = self->mapTo(win, QPoint(0, offset));
            // Hidden while the field is scrolled out of its viewport.
            QWidget* clip = self->parentWidget();
            QRect visible = self->rect();
            // Cuts the field's rectangle down by each ancestor below the window, shifting it into
            // the parent's coordinates at every step. A field 48 px tall at y = −60 in its parent
            // covers −60 to −12 there, so nothing is left after the cut and the popup gets no
            // place.
            for (QWidget* w = self; w && w != win; w = w->parentWidget()) {
                visible = visible.intersected(w->rect());
                if (w->parentWidget()) {
                    visible.translate(w->pos());
                }
            }
            Q_UNUSED(clip);
            if (visible.isEmpty()) {
                return QRect();
            }
            return QRect(topLeft, QSize(fixedWidth, content->sizeHint().height()));
        },
        std::move(options));
    trackAncestors();
}

void WordField::trackAncestors()
{
    // Scrolling moves an ancestor and not the field itself, so the whole chain below the window is
    // watched. The list prevents a widget from being registered twice when the popup is reopened.
    for (QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) {
        if (!m_trackedAncestors.contains(w)) {
            w->installEventFilter(this);
            m_trackedAncestors.append(w);
        }
    }
}

void WordField::removeOverlay()
{
    if (m_popup) {
        // A popup that no host holds any more is deleted directly. Clearing the pointer afterwards
        // makes a second call harmless.
        if (auto* host = scrivlet::OverlayHost::find(m_popup)) {
            host->remove(m_popup);
        } else {
            m_popup->deleteLater();
        }
        m_popup = nullptr;
    }
}

void WordField::setTextWithCaretAtEnd(const QString& word)
{
    m_edit->setText(word);
    m_edit->setCursorPosition(static_cast<int>(word.size()));
}

void WordField::selectWord(const QString& word)
{
    // Set before the focus moves on, so that the check after the loss of focus skips the picked
    // word.
    m_justPicked = true;
    setTextWithCaretAtEnd(word);
    if (m_holder) {
        *m_holder = word;
    }
    // Has to follow the change of text, which can reopen the popup through onTextChanged.
    removeOverlay();
    m_valid = true;
    update();
    if (m_onAdvance) {
        // The callback may rebuild the page and delete this field, so a local copy is called and
        // nothing is touched afterwards.
        auto advance = m_onAdvance;
        advance();
    }
}

void WordField::acceptAndAdvance()
{
    // Without suggestions the text stays as typed and the focus still moves on.
    if (!m_suggestions.isEmpty()) {
        const QString q = normalizedText();
        // A word typed in full wins over the first suggestion; a mere beginning such as "aba" is
        // completed to the first one in list order.
        const QString word = m_suggestions.contains(q) ? q : m_suggestions.first();
        // Verify mode does not check words on loss of focus, so it has no use for the flag.
        if (m_kind != Kind::verify) {
            m_justPicked = true;
        }
        setTextWithCaretAtEnd(word);
        if (m_holder) {
            *m_holder = word;
        }
        removeOverlay();
        m_valid = true;
        update();
    }
    if (m_onAdvance) {
        auto advance = m_onAdvance;
        advance();
    }
}

void WordField::runFocusLossCheck()
{
    if (m_edit->hasFocus()) {
        return;
    }
    removeOverlay();
    if (m_kind != Kind::verify) {
        // The exemption for a picked word lasts for one check; the flag is dropped below, and
        // later edits are judged normally. An empty box counts as valid.
        if (!m_justPicked) {
            const QString q = normalizedText();
            m_valid = q.isEmpty() || Bip39Service::wordList().contains(q);
        }
        m_justPicked = false;
    }
    update();
    // The number is a separate widget whose colour depends on the verdict just reached.
    if (m_number) {
        m_number->update();
    }
}

bool WordField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            const bool tab = key->key() == Qt::Key_Tab;
            // In recovery mode Enter moves on without completing the word, and Tab is left to Qt's
            // normal focus order.
            if (enter && m_kind == Kind::recovery) {
                if (m_onAdvance) {
                    auto advance = m_onAdvance;
                    advance();
                }
                // The last field has no successor, so it gives up the focus, which also starts its
                // word check.
                if (m_position == 12) {
                    m_edit->clearFocus();
                }
                return true;
            }
            // In the other kinds both keys accept a suggestion. Returning true keeps Tab from
            // moving the focus a second time.
            if ((enter || tab) && m_kind != Kind::recovery) {
                acceptAndAdvance();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            m_focusLossTimer->stop();
            update();
            if (m_number) {
                m_number->update();
            }
            break;
        case QEvent::FocusOut:
            m_focusLossTimer->start();
            update();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Reached for the field itself and its tracked ancestors. Any of these events can shift or
    // cover the field, so the host is asked to place the open popup again.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Hide || event->type() == QEvent::Show) &&
        m_popup) {
        if (auto* host = scrivlet::OverlayHost::find(this)) {
            host->relayout(m_popup);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WordField::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPalette pal = m_edit->palette();
    const QColor textColor = showsErrorLook() ? c.error : c.textPrimary;
    // Applied only when the colour differs, because setting a palette causes another repaint and
    // would otherwise do so on every paint.
    if (pal.color(QPalette::Text) != textColor) {
        pal.setColor(QPalette::Text, textColor);
        m_edit->setPalette(pal);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Insetting by half of the widest border, 1.5 px, keeps the stroke inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    p.fillPath(path, c.inputFill);
    QColor border = m_edit->hasFocus() ? c.primary : c.border();
    qreal widthPx = m_edit->hasFocus() ? 1.5 : 1;
    // A verdict in verify mode outranks the focus colour. The error look cannot clash with focus,
    // since showsErrorLook is false while the box has it.
    if (m_kind == Kind::verify && m_correct) {
        border = *m_correct ? c.success : c.error;
        widthPx = 1.5;
    } else if (showsErrorLook()) {
        border = c.error;
        widthPx = 1.5;
    }
    p.setPen(QPen(border, widthPx));
    p.drawPath(path);
}

} // namespace varnel
