/*
 * Draws the sync section of the settings screen and carries out its commands through the notifier
 * and the sync service. The panel keeps its own copy of the sync state plus the device list, and
 * rebuild() recreates the widgets from these whenever one of them changes. Between rebuilds a
 * one-second timer rewrites just the status line. The commands are static coroutines that hold the
 * panel by QPointer, because it can be destroyed while they wait; after each wait they test the
 * pointer before they touch the panel again. The texts come from static functions of a state and a
 * time, so they need no widget.
 */
#include "features/sync/presentation/sync_panel.h"

#include "core/storage/secure_storage_service.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/time_functions.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/app_button.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/editor_timers.h"
#include "core/widgets/themed_widgets.h"
#include "features/sync/data/sync_notifier.h"
#include "features/sync/data/sync_service.h"
#include "infra/pure/timer_source.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(syncPanelLog, "varnel.sync.panel")

QString counted(qint64 n, const QString& unit)
{
    // Just 1 takes the singular: 1 gives "1 minute", 5 gives "5 minutes".
    return QString::number(n) + QLatin1Char(' ') + unit +
           (n == 1 ? QString() : QStringLiteral("s"));
}

/// The header of the device list: a tap expands or collapses it.
class DeviceListHeader : public QAbstractButton
{
public:
    DeviceListHeader(const QString& subtitle, QWidget* trailing, QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("devicesHeader"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 10, 0, 10);
        row->setSpacing(14);
        row->addWidget(new IconView(AppIcons::devices, 22, ColorRoles::textSecondary(), this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ThemedLabel(QStringLiteral("Linked devices"), 14, 600,
                                         ColorRoles::textPrimary(), this));
        auto* sub = new ThemedLabel(subtitle, 12, 400, ColorRoles::textMuted(), this);
        sub->setObjectName(QStringLiteral("devicesSubtitle"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        if (trailing) {
            // The caller creates the trailing widget without a parent, so the header adopts it
            // here and it is destroyed with the header. A null one leaves the row without a
            // control.
            trailing->setParent(this);
            row->addWidget(trailing);
        }
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override is required. It draws nothing
    // because the icon and labels are child widgets that paint themselves.
    void paintEvent(QPaintEvent*) override {}
};

/// A 1 px line between device rows.
class RowDivider : public QWidget
{
public:
    explicit RowDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppColorsContext::colors(this).surfaceLight);
    }
};

/// The small "this device" badge.
class CurrentDeviceBadge : public QWidget
{
public:
    explicit CurrentDeviceBadge(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("thisDeviceBadge"));
        setFont(AppFonts::font(AppFonts::body(), 11, 600));
        // The text is measured in the font set just above, so that order matters. The extra 16 px
        // leave 8 px on each side of the centred text.
        setFixedSize(fontMetrics().horizontalAdvance(text()) + 16, 22);
    }
    static QString text() { return QStringLiteral("this device"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(c.primary, 0.15));
        // A radius of 11 is half of the fixed height of 22, which makes the ends full half
        // circles.
        p.drawRoundedRect(rect(), 11, 11);
        p.setPen(c.primary);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Builds one row, whose right side depends on the device. The test for the current device comes
// first, so this device shows a badge and gets no button to revoke itself. The device being
// revoked shows a spinner in place of its button.
QWidget* deviceRow(const DeviceInfo& device, bool revoking, const QDateTime& now,
                   std::function<void()> onRevoke, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("deviceRow"));
    row->setProperty("deviceId", device.deviceId);
    auto* line = new QHBoxLayout(row);
    // The left margin of 36 is the header's icon width of 22 plus its spacing of 14, so device
    // names line up under "Linked devices".
    line->setContentsMargins(36, 8, 0, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString name =
        device.deviceName.isEmpty() ? QStringLiteral("Unknown device") : device.deviceName;
    auto* title = new ThemedLabel(name, 14, 500, ColorRoles::textPrimary(), row);
    title->setObjectName(QStringLiteral("deviceName"));
    texts->addWidget(title);
    QString dates = QStringLiteral("Added ") + SyncPanel::deviceDateText(device.registeredAt, now);
    // Both the flag and the date are needed: a revoked device without a date shows just when it
    // was added.
    if (device.isRevoked && device.revokedAt) {
        dates += QStringLiteral(" · Revoked ") + SyncPanel::deviceDateText(*device.revokedAt, now);
    }
    auto* sub = new ThemedLabel(dates, 12, 400, ColorRoles::textMuted(), row);
    sub->setObjectName(QStringLiteral("deviceDates"));
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    if (device.isCurrent) {
        line->addWidget(new CurrentDeviceBadge(row));
    } else if (revoking) {
        line->addWidget(new SpinnerView(14, 2, ColorRoles::textSecondary(), row));
    } else {
        auto* button = new AppButton(
            AppButton::Variant::outlined,
            device.isRevoked ? QStringLiteral("Revoked") : QStringLiteral("Revoke"), row);
        button->setObjectName(QStringLiteral("revokeButton"));
        // A revoked device keeps its button as a disabled "Revoked" label.
        button->setEnabled(!device.isRevoked);
        // With the row as context, the connection ends when a rebuild destroys the row.
        QObject::connect(button, &QPushButton::clicked, row, std::move(onRevoke));
        line->addWidget(button);
    }
    return row;
}

} // namespace

// The state is copied and the body and its layout are made before the first rebuild(), which uses
// them. The device list is requested after that; loadDevices returns at once while sync is off.
SyncPanel::SyncPanel(ProviderContainer& container, QWidget* parent)
    : SettingsColumn(parent), m_container(container), m_notifier(container.read(syncStateProvider)),
      m_timers(container.read(editorTimerSourceProvider))
{
    setObjectName(QStringLiteral("syncPanel"));
    m_state = m_notifier->state();
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);
    add(m_body);
    connect(m_notifier.get(), &SyncNotifier::changed, this, &SyncPanel::onStateChanged);
    rebuild();
    runDetached(loadDevices(this), QStringLiteral("Loading the device list"));
    // Each timer covers one tick, and tick() starts the next.
    m_tick = m_timers->startTimer(kTickMs, [this] { tick(); });
}

SyncPanel::~SyncPanel()
{
    // The pending timer's callback holds a plain pointer to this panel, so it must be cancelled
    // before the panel is gone.
    m_timers->cancelTimer(m_tick);
}

void SyncPanel::tick()
{
    // Storing the new id keeps m_tick on the pending timer, the one the destructor has to cancel.
    m_tick = m_timers->startTimer(kTickMs, [this] { tick(); });
    // The countdown changes every second, so its label is updated in place rather than through a
    // full rebuild. The label pointer is null while sync is off.
    if (isVisible() && m_state.isEnabled && m_state.nextSyncAt && m_statusSubtitle) {
        m_statusSubtitle->setText(statusSubtitle(m_state, nowMs()));
    }
}

void SyncPanel::onStateChanged()
{
    // The old value must be read before the copy is replaced. The device list is loaded on the
    // step from off to on; a change such as running to idle with sync still on keeps the list
    // already held.
    const bool wasEnabled = m_state.isEnabled;
    m_state = m_notifier->state();
    rebuild();
    if (m_state.isEnabled && !wasEnabled) {
        runDetached(loadDevices(this), QStringLiteral("Loading the device list"));
    }
}

QString SyncPanel::shownStatusSubtitle() const
{
    return m_statusSubtitle ? m_statusSubtitle->text() : QString();
}

// Empties the body and fills it again from the members. Whatever must survive a redraw, such as
// the expanded list or the device being revoked, therefore belongs in a member and not in a
// widget.
void SyncPanel::rebuild()
{
    auto* column = static_cast<QVBoxLayout*>(m_body->layout());
    clearLayout(column);
    // The old label goes with the cleared layout and the branch for disabled sync makes no new
    // one, so the pointer is reset here. Without this, tick() could write to a label that is no
    // longer shown.
    m_statusSubtitle = nullptr;
    const bool running = m_state.activity == SyncActivityStatus::running;
    // A function rather than a widget, so that a spinner is created just in the branch that places
    // it.
    const auto spinner = [this] { return new SpinnerView(20, 2, ColorRoles::primary(), m_body); };
    column->addWidget(new SectionHeader(QStringLiteral("Sync server"), m_body));
    if (m_state.isEnabled) {
        QWidget* syncNowControl = nullptr;
        if (running) {
            syncNowControl = spinner();
        } else {
            auto* button = new AppButton(AppButton::Variant::outlined, QStringLiteral("Sync now"));
            connect(button, &QPushButton::clicked, this,
                    [this] { runDetached(syncNow(this), QStringLiteral("Sync now")); });
            syncNowControl = button;
        }
        auto* status = new SettingRow(AppIcons::sync, QStringLiteral("Sync status"),
                                      statusSubtitle(m_state, nowMs()), syncNowControl, m_body);
        m_statusSubtitle = status->description();
        column->addWidget(status);
        auto* disable = new AppButton(AppButton::Variant::danger, QStringLiteral("Disable"));
        // Sync cannot be switched off from here while a pass is running.
        disable->setEnabled(!running);
        connect(disable, &QPushButton::clicked, this,
                [this] { runDetached(switchOff(this), QStringLiteral("Disabling sync")); });
        column->addWidget(new SettingRow(AppIcons::cloudOff, QStringLiteral("Sync enabled"),
                                         QStringLiteral("Connected to Varnel Sync server"), disable,
                                         m_body));
    } else {
        QWidget* control = nullptr;
        if (running) {
            control = spinner();
        } else {
            auto* button = new AppButton(AppButton::Variant::primary, QStringLiteral("Enable"));
            connect(button, &QPushButton::clicked, this,
                    [this] { runDetached(switchOn(this), QStringLiteral("Enabling sync")); });
            control = button;
        }
        column->addWidget(
            new SettingRow(AppIcons::cloud, QStringLiteral("Sync disabled"),
                           QStringLiteral("Connect to a Varnel sync server to keep notes in sync."),
                           control, m_body));
    }
    // Unlike the two banners below, this one does not require sync to be on, so a failure while
    // enabling it can be shown too.
    if (m_state.activity == SyncActivityStatus::error && m_state.errorMessage) {
        auto* banner = new NoticeBox(AppIcons::errorOutline, ColorRoles::error(),
                                     errorDisplayText(*m_state.errorMessage), m_body);
        banner->setObjectName(QStringLiteral("syncErrorBanner"));
        column->addWidget(banner);
    }
    if (m_state.isEnabled && m_state.conflictCount > 0) {
        auto* banner = new NoticeBox(AppIcons::warningAmber, ColorRoles::warning(),
                                     conflictText(m_state.conflictCount), m_body);
        banner->setObjectName(QStringLiteral("syncConflictBanner"));
        column->addWidget(banner);
    }
    if (m_state.isEnabled && m_state.unopenedCount > 0) {
        auto* banner = new NoticeBox(
            AppIcons::warningAmber, ColorRoles::warning(),
            m_state.unopenedCount == 1
                ? QStringLiteral("1 item could not be opened")
                : QStringLiteral("%1 items could not be opened").arg(m_state.unopenedCount),
            m_body);
        banner->setObjectName(QStringLiteral("syncUnopenedBanner"));
        column->addWidget(banner);
    }
    if (m_state.isEnabled) {
        column->addWidget(new SectionHeader(QStringLiteral("Devices"), m_body));
        addDevicesSection(column);
    }
}

// Adds the header and, when expanded, one row per device. A load error puts "Retry" in the header
// even if an earlier list is held; otherwise a held list gives "Show" or "Hide", and before the
// first answer there is no control. An earlier list survives a failed reload, so its rows can
// still be shown.
void SyncPanel::addDevicesSection(QVBoxLayout* column)
{
    QWidget* trailing = nullptr;
    if (m_loadError) {
        auto* retry = new LinkButton(QStringLiteral("Retry"));
        connect(retry, &QPushButton::clicked, this, [this] {
            runDetached(loadDevices(this), QStringLiteral("Loading the device list"));
        });
        trailing = retry;
    } else if (m_devices) {
        trailing = new ThemedLabel(m_expanded ? QStringLiteral("Hide") : QStringLiteral("Show"), 13,
                                   600, ColorRoles::primary());
        trailing->setObjectName(QStringLiteral("devicesToggle"));
    }
    auto* header =
        new DeviceListHeader(devicesSubtitle(m_devices, m_loading, m_loadError), trailing, m_body);
    connect(header, &QAbstractButton::clicked, this, [this] {
        // A tap does nothing while there is no list to show or a load is running.
        if (!m_devices || m_loading) {
            return;
        }
        m_expanded = !m_expanded;
        rebuild();
    });
    column->addWidget(header);
    if (!m_expanded || !m_devices) {
        return;
    }
    // One time for the whole loop, so that the rows measure their ages from the same moment.
    const QDateTime now = nowMs();
    bool first = true;
    for (const auto& device : orderedDevices(*m_devices)) {
        if (!first) {
            column->addWidget(new RowDivider(m_body));
        }
        first = false;
        // An empty m_revoking equals no id, so without a running revocation no row shows a
        // spinner.
        const bool revoking = m_revoking == device.deviceId;
        column->addWidget(deviceRow(
            device, revoking, now,
            [this, device] {
                // The device is copied into the callback because the sorted list lives just as
                // long as the loop. While one revocation runs, the buttons of the other rows do
                // nothing.
                if (!device.isRevoked && !m_revoking) {
                    runDetached(revoke(this, device), QStringLiteral("Revoking a device"));
                }
            },
            m_body));
    }
}

// Fetches the device list and redraws before and after the request. The list is replaced on
// success alone; a failure sets the error text and leaves the earlier list in place.
QCoro::Task<void> SyncPanel::loadDevices(QPointer<SyncPanel> self)
{
    if (!self->m_state.isEnabled) {
        co_return;
    }
    // The old error is cleared before the redraw, so "Retry" disappears while the new request
    // runs.
    self->m_loading = true;
    self->m_loadError.reset();
    self->rebuild();
    try {
        auto service = self->m_container.read(syncServiceProvider);
        auto devices = co_await service->listDevices();
        if (!self) {
            co_return;
        }
        self->m_devices = std::move(devices);
    } catch (const std::exception& e) {
        // Logged before the pointer test, so the failure is recorded even if the panel has been
        // closed meanwhile.
        qCWarning(syncPanelLog) << "Loading the device list failed:" << errorText(e);
        if (!self) {
            co_return;
        }
        self->m_loadError = errorDisplayText(e);
    }
    // Success and failure both arrive here, so the loading flag cannot stay set and block the
    // header's tap.
    self->m_loading = false;
    self->rebuild();
}

QCoro::Task<void> SyncPanel::syncNow(QPointer<SyncPanel> self)
{
    // This copy of the shared pointer keeps the notifier alive during the pass even if the panel
    // and its own reference go away.
    auto notifier = self->m_notifier;
    co_await notifier->syncNow();
    if (!self) {
        co_return;
    }
    // The awaited call returns no result, so the message is chosen from the activity the notifier
    // holds afterwards.
    switch (notifier->state().activity) {
    case SyncActivityStatus::error:
        showTransientMessage(self,
                             QStringLiteral("Sync failed — check your connection and retry."));
        break;
    case SyncActivityStatus::throttled:
        showTransientMessage(
            self, QStringLiteral("Sync limit reached — sync will continue in a moment."));
        break;
    default:
        showTransientMessage(self, QStringLiteral("Sync completed."));
        break;
    }
}

// Uses the device name from secure storage if there is one and asks for it otherwise, then enables
// sync and reports the outcome from the notifier's state.
QCoro::Task<void> SyncPanel::switchOn(QPointer<SyncPanel> self)
{
    auto notifier = self->m_notifier;
    std::optional<QString> name;
    try {
        auto store = self->m_container.read(secureStorageServiceProvider);
        name = co_await store->getDeviceName();
    } catch (const std::exception& e) {
        // A failed read is not fatal: the name stays unset and the dialog below asks for it.
        qCWarning(syncPanelLog) << "Reading the device name failed:" << errorText(e);
    }
    if (!self) {
        co_return;
    }
    if (!name || name->isEmpty()) {
        name = co_await showDeviceNameDialog(self);
        // "Cancel" gives no name and ends the command before anything is enabled.
        if (!name || !self) {
            co_return;
        }
    }
    co_await notifier->enableSync(*name);
    if (!self) {
        co_return;
    }
    switch (notifier->state().activity) {
    case SyncActivityStatus::error:
        showTransientMessage(self, QStringLiteral("Sync setup failed — you can retry later."));
        break;
    case SyncActivityStatus::throttled:
        showTransientMessage(self, QStringLiteral("Sync enabled — sync limit reached, remaining "
                                                  "changes will continue in a moment."));
        break;
    default:
        showTransientMessage(self, QStringLiteral("Sync enabled — notes synced successfully."));
        break;
    }
}

QCoro::Task<void> SyncPanel::switchOff(QPointer<SyncPanel> self)
{
    const auto confirmed = co_await showConfirmDialog(
        self, QStringLiteral("Disable"),
        QStringLiteral("This device will stop syncing. Your notes remain on this device. The "
                       "server copy is not deleted."),
        AppIcons::cloudOff, QStringLiteral("Disable Sync"));
    // Anything but an explicit yes leaves sync on.
    if (confirmed != true || !self) {
        co_return;
    }
    auto notifier = self->m_notifier;
    // There is no rebuild() here, as the redraw comes through onStateChanged when the notifier
    // signals a change.
    co_await notifier->disableSync();
}

// The device is taken by value, because the coroutine still reads it after its waits, when a
// referenced object could be gone.
QCoro::Task<void> SyncPanel::revoke(QPointer<SyncPanel> self, DeviceInfo device)
{
    const auto confirmed = co_await showConfirmDialog(
        self, QStringLiteral("Revoke"),
        QStringLiteral("Sync will be blocked on this device. Local notes stay on it and remain "
                       "readable, but no new changes will sync. To reconnect it again, use the "
                       "reset & restore flow on that device."),
        AppIcons::phonelinkErase, revokeTitle(device.deviceName));
    if (confirmed != true || !self) {
        co_return;
    }
    // Set after the confirmation, so the row shows its spinner while the request runs and not
    // while the dialog is open.
    self->m_revoking = device.deviceId;
    self->rebuild();
    try {
        auto service = self->m_container.read(syncServiceProvider);
        co_await service->revokeDevice(device.deviceId);
        if (self) {
            // Waiting for the reload keeps the spinner until the new list is in. loadDevices
            // handles a failed request itself and offers "Retry", so that is not reported as a
            // failed revocation.
            co_await loadDevices(self);
        }
    } catch (const std::exception& e) {
        if (self) {
            showTransientMessage(self,
                                 QStringLiteral("Failed to revoke device: ") + errorDisplayText(e));
        }
    }
    // Runs after success and failure alike. If m_revoking stayed set, the row would keep its
    // spinner and the other buttons would stay without effect.
    if (self) {
        self->m_revoking.reset();
        self->rebuild();
    }
}

QString SyncPanel::relativeTime(const QDateTime& at, const QDateTime& now)
{
    // The absolute value lets a time slightly ahead of this clock read like a past one: 30 seconds
    // ahead gives "just now".
    const qint64 seconds = std::llabs(at.secsTo(now));
    if (seconds < 60) {
        return QStringLiteral("just now");
    }
    if (seconds < 3600) {
        // Division drops the remainder, so 119 seconds give "1 minute ago"; the hours and days
        // below work the same way, with 7199 seconds giving "1 hour ago".
        return counted(seconds / 60, QStringLiteral("minute")) + QStringLiteral(" ago");
    }
    if (seconds < 86400) {
        return counted(seconds / 3600, QStringLiteral("hour")) + QStringLiteral(" ago");
    }
    return counted(seconds / 86400, QStringLiteral("day")) + QStringLiteral(" ago");
}

// Joins the last sync and what comes next, as in "Last synced 5 minutes ago · next sync in 12s". A
// running pass takes precedence over the countdown, and with neither the second part is left out.
QString SyncPanel::statusSubtitle(const SyncState& state, const QDateTime& now)
{
    QString text = state.lastSyncAt
                       ? QStringLiteral("Last synced ") + relativeTime(*state.lastSyncAt, now)
                       : QStringLiteral("Never synced — tap to sync now");
    std::optional<QString> countdown;
    if (state.activity == SyncActivityStatus::running) {
        countdown = QStringLiteral("syncing now…");
    } else if (state.nextSyncAt) {
        // Whole seconds, rounded toward zero: 1999 ms left shows "1s", while 999 ms or a time
        // already past shows "next sync due…".
        const qint64 seconds = now.msecsTo(*state.nextSyncAt) / 1000;
        countdown = seconds > 0 ? QStringLiteral("next sync in ") + QString::number(seconds) +
                                      QLatin1Char('s')
                                : QStringLiteral("next sync due…");
    }
    if (countdown) {
        text += QStringLiteral(" · ") + *countdown;
    }
    return text;
}

QString SyncPanel::conflictText(qint64 count)
{
    const QString head = count == 1
                             ? QStringLiteral("1 unresolved conflict")
                             : QString::number(count) + QStringLiteral(" unresolved conflicts");
    return head + QStringLiteral(" — open the affected notes to review and resolve.");
}

QString SyncPanel::devicesSubtitle(const std::optional<std::vector<DeviceInfo>>& devices,
                                   bool loading, const std::optional<QString>& loadError)
{
    // The error is tested first, so a failed reload is reported even when an earlier list is held.
    if (loadError) {
        return QStringLiteral("Failed to load");
    }
    if (!devices) {
        return QStringLiteral("Loading…");
    }
    // The flag does not alter the text: during a reload the counts of the held list stay, and
    // "Loading…" appears just while there is none.
    Q_UNUSED(loading);
    const auto revoked =
        std::count_if(devices->begin(), devices->end(), [](const auto& d) { return d.isRevoked; });
    // The size is unsigned, so it is made signed before the subtraction. Three devices with one
    // revoked give "2 active · 1 revoked".
    const auto active = qint64(devices->size()) - revoked;
    if (revoked == 0) {
        return QString::number(active) + QStringLiteral(" active");
    }
    return QString::number(active) + QStringLiteral(" active · ") + QString::number(revoked) +
           QStringLiteral(" revoked");
}

QString SyncPanel::deviceDateText(const QDateTime& at, const QDateTime& now)
{
    // Days are full spans of 86400 seconds, not calendar days: 23 hours give "today" and 47 hours
    // give "yesterday".
    const qint64 days = std::llabs(at.secsTo(now)) / 86400;
    if (days == 0) {
        return QStringLiteral("today");
    }
    if (days == 1) {
        return QStringLiteral("yesterday");
    }
    if (days < 30) {
        return QString::number(days) + QStringLiteral(" days ago");
    }
    // From 30 days on the date itself is shown, in local time as day/month/year without leading
    // zeros, such as 5/3/2024.
    const QDate date = at.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

std::vector<DeviceInfo> SyncPanel::orderedDevices(std::vector<DeviceInfo> devices)
{
    // The current device is tested first, so it stays on top even if it is marked as revoked.
    const auto group = [](const DeviceInfo& d) { return d.isCurrent ? 0 : d.isRevoked ? 2 : 1; };
    // The group decides first and the registration time breaks ties. The sort is stable, so
    // devices with equal times keep the order they came in. It works on a copy, which leaves the
    // panel's list as it was.
    std::stable_sort(devices.begin(), devices.end(), [&](const auto& a, const auto& b) {
        if (group(a) != group(b)) {
            return group(a) < group(b);
        }
        return a.registeredAt < b.registeredAt;
    });
    return devices;
}

QString SyncPanel::revokeTitle(const QString& deviceName)
{
    // A name of 30 characters is kept whole; one of 31 is cut to its first 30 plus the ellipsis,
    // which keeps the dialog title short.
    const QString name = deviceName.size() > kRevokeNameLength
                             ? deviceName.left(kRevokeNameLength) + QStringLiteral("…")
                             : deviceName;
    return QStringLiteral("Revoke \"") + name + QStringLiteral("\"?");
}

DeviceNameDialog::DeviceNameDialog(QWidget* parent) : ModalDialog(460, parent)
{
    setObjectName(QStringLiteral("deviceNameDialog"));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    column->addWidget(new ThemedLabel(QStringLiteral("Name this device"), 18, 700,
                                      ColorRoles::textPrimary(), body));
    auto* text =
        new ThemedLabel(QStringLiteral("Give this device a name so you can identify it later."), 13,
                        400, ColorRoles::textSecondary(), body);
    text->setWordWrap(true);
    column->addWidget(text);
    m_field = new AuthTextField(QStringLiteral("Device name"), AppIcons::devices, false, body);
    m_field->setPlaceholder(QStringLiteral("e.g. Work laptop, Samsung phone"));
    column->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new AppButton(AppButton::Variant::text, QStringLiteral("Cancel"), body);
    auto* enable = new AppButton(AppButton::Variant::primary, QStringLiteral("Enable sync"), body);
    buttons->addWidget(cancel);
    buttons->addWidget(enable);
    column->addLayout(buttons);
    setContent(body);
    // Focus given to the dialog goes to the text field, so the user can type at once.
    setFocusProxy(m_field->lineEdit());
    // "Cancel" closes without writing a result, and that empty result is how the caller recognises
    // it.
    connect(cancel, &QPushButton::clicked, this, &ModalDialog::finish);
    connect(enable, &QPushButton::clicked, this, &DeviceNameDialog::accept);
    connect(m_field->lineEdit(), &QLineEdit::returnPressed, this, &DeviceNameDialog::accept);
}

void DeviceNameDialog::accept()
{
    // The result is written before finish() closes the dialog, since the waiting caller reads it
    // afterwards. A field holding just spaces counts as empty after trimming.
    const QString name = m_field->lineEdit()->text().trimmed();
    *m_result = name.isEmpty() ? QStringLiteral("Unknown device") : name;
    finish();
}

QCoro::Task<std::optional<QString>> showDeviceNameDialog(QWidget* context)
{
    auto* dialog = new DeviceNameDialog();
    // The shared result is fetched before the dialog runs, so it can be read afterwards without
    // touching the dialog, which may be gone by then.
    const auto result = dialog->result();
    co_await execModalDialog(context, dialog, true);
    co_return *result;
}

} // namespace varnel
