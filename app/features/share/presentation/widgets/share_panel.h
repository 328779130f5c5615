#pragma once

#include "core/providers/provider_container.h"
#include "core/widgets/app_button.h"
#include "features/notes/domain/note_entity.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class NoticeBox;
class SpinnerView;

/// A bordered box with a value in a monospace face and a copy button; with an open action the
/// value is a link that opens on a click, otherwise it is selectable text.
class ShareValueRow : public QWidget
{
    Q_OBJECT
public:
    ShareValueRow(const QString& value, std::function<void()> onCopy, std::function<void()> onOpen,
                  QWidget* parent = nullptr);
    QString value() const { return m_value; }
    QLabel* valueLabel() const { return m_label; }
    QWidget* copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();

    QString m_value;
    std::function<void()> m_onOpen;
    QLabel* m_label;
    QWidget* m_copy;
};

/// Where one note is published: creates or updates its public share (title, key, view limit,
/// update mode), shows the link and the key to pass on, and revokes the share. Works through
/// the share controller and the note's share record; `onClose` ends it.
class SharePanel : public QWidget
{
    Q_OBJECT
public:
    enum class Phase { form, result };

    SharePanel(ProviderContainer& container, NoteEntity note, std::function<void()> onClose,
               QWidget* parent = nullptr);
    ~SharePanel() override;

    const QString& noteId() const { return m_note.id; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    Phase phase() const { return m_phase; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& updateMode() const { return m_updateMode; }
    bool linkChanged() const { return m_linkChanged; }

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* keyField() const { return m_key; }
    QLineEdit* maxViewsField() const { return m_maxViews; }
    QWidget* generateKeyButton() const { return m_generateKey; }
    QWidget* closeButton() const { return m_close; }
    AppButton* mainButton() const { return m_main; }
    AppButton* revokeButton() const { return m_revoke; }
    AppButton* cancelButton() const { return m_cancel; }
    QWidget* manualSegment() const { return m_manual; }
    QWidget* autoSegment() const { return m_auto; }
    /// The form's row of the recorded share's link; null while the note is not shared.
    ShareValueRow* currentLinkRow() const { return m_currentLink.data(); }
    /// The result's rows and buttons; null in the form.
    ShareValueRow* resultLinkRow() const { return m_resultLink.data(); }
    ShareValueRow* resultKeyRow() const { return m_resultKey.data(); }
    AppButton* backButton() const { return m_back.data(); }
    AppButton* doneButton() const { return m_done.data(); }
    /// The result's heading ("Share created" or "Share URL changed").
    QString resultHeading() const;

    QCoro::Task<void> _submit();
    QCoro::Task<void> _revoke();

Q_SIGNALS:
    /// The panel's state changed (loaded, busy, error, phase).
    void stateChanged();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> _init();
    void buildForm();
    void showResult();
    void refresh();
    void restyleFields();
    void setUpdateMode(const QString& mode);
    std::optional<QString> linkFor(const QString& shareId) const;
    void _copyValue(const QString& value, const QString& label);
    void _openLink(const QString& link);

    ProviderContainer& m_container;
    NoteEntity m_note;
    std::function<void()> m_onClose;
    ProviderSubscription m_recordWatch;

    QString m_updateMode = QStringLiteral("manual");
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    Phase m_phase = Phase::form;
    std::optional<QString> m_resultShareId;
    std::optional<QString> m_resultKeyText;
    bool m_linkChanged = false;
    std::optional<QString> m_previousShareId;
    /// The share page base address as last read from the settings.
    QString m_baseUrl;

    QWidget* m_close;
    SpinnerView* m_spinner;
    QWidget* m_form;
    QVBoxLayout* m_currentLinkSlot;
    QPointer<ShareValueRow> m_currentLink;
    QWidget* m_currentLinkLabel;
    NoticeBox* m_errorBox;
    QLineEdit* m_title;
    QLineEdit* m_key;
    QWidget* m_generateKey;
    QLineEdit* m_maxViews;
    QWidget* m_manual;
    QWidget* m_auto;
    QLabel* m_modeHelp;
    AppButton* m_revoke;
    AppButton* m_cancel;
    AppButton* m_main;
    SpinnerView* m_mainSpinner;
    QPointer<QWidget> m_result;
    QPointer<ShareValueRow> m_resultLink;
    QPointer<ShareValueRow> m_resultKey;
    QPointer<AppButton> m_back;
    QPointer<AppButton> m_done;
    QPointer<QLabel> m_heading;
    QVBoxLayout* m_body;
};

/// Places the share panel of `sharePanelNoteProvider` over `parent`: a 380-wide side panel at
/// the right edge, or a bottom sheet with a scrim behind it. It slides in and out in 220 ms on
/// the editor's timer source, and another note always gets a fresh panel.
class SharePanelHost : public QObject
{
    Q_OBJECT
public:
    enum class Placement { side, sheet };
    static constexpr int kSideWidth = 380;

    SharePanelHost(ProviderContainer& container, Placement placement, QWidget* parent);
    ~SharePanelHost() override;

    SharePanel* panel() const { return m_panel.data(); }
    /// The box the panel sits in (there while closed too, out of view).
    QWidget* slot() const { return m_slot; }
    QWidget* scrim() const { return m_scrim; }
    /// Where the box rests once the slide has ended.
    QRect restingGeometry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void place();
    void tick();

    ProviderContainer& m_container;
    scrivlet::TimerSource& m_timers;
    Placement m_placement;
    QWidget* m_parent;
    ProviderSubscription m_watch;
    QWidget* m_slot;
    QWidget* m_scrim = nullptr;
    QPointer<SharePanel> m_panel;
    /// 0 closed, 1 open; the slide runs from `m_slideFrom` since `m_slideStartMs`.
    double m_shown = 0;
    double m_slideFrom = 0;
    qint64 m_slideStartMs = 0;
    quint64 m_tick = 0;
    bool m_open = false;
};

} // namespace varnel
