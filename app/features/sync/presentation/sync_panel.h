#pragma once

#include "core/providers/provider_container.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/settings_rows.h"
#include "features/sync/data/device_info.h"
#include "features/sync/data/sync_state.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class AuthTextField;
class SyncNotifier;
class ThemedLabel;

/// The Sync section of the settings screen: switches sync on and off, shows when the vault
/// last synced and syncs next, runs "Sync now", shows the error and conflict banners, and
/// lists the account's devices with a way to revoke the others. It never talks to the server
/// itself: the sync state notifier and the sync engine do.
class SyncPanel : public SettingsColumn
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kRevokeNameLength = 30;

    explicit SyncPanel(ProviderContainer& container, QWidget* parent = nullptr);
    ~SyncPanel() override;

    // The texts, from a state and the time now.
    static QString relativeTime(const QDateTime& at, const QDateTime& now);
    static QString statusSubtitle(const SyncState& state, const QDateTime& now);
    static QString conflictText(qint64 count);
    static QString devicesSubtitle(const std::optional<std::vector<DeviceInfo>>& devices,
                                   bool loading, const std::optional<QString>& loadError);
    static QString deviceDateText(const QDateTime& at, const QDateTime& now);
    /// This device first, then the active ones, then the revoked ones; the oldest first in each.
    static std::vector<DeviceInfo> orderedDevices(std::vector<DeviceInfo> devices);
    static QString revokeTitle(const QString& deviceName);

    /// The subtitle of "Sync status" as shown (empty while sync is off).
    QString shownStatusSubtitle() const;
    bool devicesExpanded() const { return m_expanded; }
    const std::optional<std::vector<DeviceInfo>>& devices() const { return m_devices; }

private:
    void rebuild();
    void addDevicesSection(QVBoxLayout* column);
    void tick();
    void onStateChanged();
    static QCoro::Task<void> loadDevices(QPointer<SyncPanel> self);
    static QCoro::Task<void> syncNow(QPointer<SyncPanel> self);
    static QCoro::Task<void> switchOn(QPointer<SyncPanel> self);
    static QCoro::Task<void> switchOff(QPointer<SyncPanel> self);
    static QCoro::Task<void> revoke(QPointer<SyncPanel> self, DeviceInfo device);

    ProviderContainer& m_container;
    std::shared_ptr<SyncNotifier> m_notifier;
    scrivlet::TimerSource* m_timers;
    quint64 m_tick = 0;
    SyncState m_state;
    std::optional<std::vector<DeviceInfo>> m_devices;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_revoking;
    bool m_expanded = false;
    QWidget* m_body;
    QPointer<ThemedLabel> m_statusSubtitle;
};

/// "Name this device": the trimmed name, "Unknown device" for an empty field, or none for
/// "Cancel".
class DeviceNameDialog : public ModalDialog
{
    Q_OBJECT
public:
    explicit DeviceNameDialog(QWidget* parent = nullptr);
    AuthTextField* field() const { return m_field; }
    std::shared_ptr<std::optional<QString>> result() const { return m_result; }

private:
    void accept();

    AuthTextField* m_field;
    std::shared_ptr<std::optional<QString>> m_result = std::make_shared<std::optional<QString>>();
};

QCoro::Task<std::optional<QString>> showDeviceNameDialog(QWidget* context);

} // namespace varnel
