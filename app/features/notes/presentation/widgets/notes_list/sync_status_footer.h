#pragma once

#include "core/providers/provider_container.h"
#include "features/sync/data/sync_state.h"

#include <QColor>
#include <QWidget>

#include <memory>

class QTimer;

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class WorkspaceSyncBridge;

/// The last row of the notes tree panel while sync is on: one sync icon whose spin, colour and
/// tooltip tell what sync does; a tap asks for a sync at once. Takes no space while sync is off.
class SyncStatusFooter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr int kTurnMs = 900;

    SyncStatusFooter(ProviderContainer& container, QWidget* parent = nullptr);
    ~SyncStatusFooter() override;

    QString statusText() const;
    bool isSpinning() const { return m_running || m_windingDown; }
    bool isWindingDown() const { return m_windingDown; }
    bool justSynced() const { return m_justSynced; }
    /// Position of the icon within its turn, 0 to 1.
    double spinnerPosition() const;
    /// The length of the last wind-down, in ms.
    int lastWindDownMs() const { return m_lastWindDownMs; }
    /// The colour the icon moves to.
    QColor targetColor() const { return m_toColor; }
    /// Whether the row shows the sync-problem icon, the sync icon, or nothing.
    enum class Icon { none, sync, problem };
    Icon icon() const;

    QSize sizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    /// What a tap does: a sync at once, unless one runs or has just ended.
    void syncNow();
    void onStateChanged();
    void onActivityChanged(SyncActivityStatus previous, SyncActivityStatus next);
    void onLastSyncChanged(const std::optional<QDateTime>& previous,
                           const std::optional<QDateTime>& next);
    void updateColor();
    /// The icon's colour on its way from the previous colour to the target.
    QColor currentColor() const;
    void updateTicker();

    std::shared_ptr<WorkspaceSyncBridge> m_sync;
    scrivlet::TimerSource* m_timers;
    SyncState m_state;
    bool m_running = false;
    qint64 m_spinStartMs = 0;
    bool m_windingDown = false;
    double m_windFrom = 0;
    double m_windTo = 0;
    qint64 m_windStartMs = 0;
    int m_lastWindDownMs = 0;
    double m_restPosition = 0;
    quint64 m_windTimer = 0;
    bool m_justSynced = false;
    quint64 m_justSyncedTimer = 0;
    QColor m_fromColor;
    QColor m_toColor;
    qint64 m_colorStartMs = 0;
    /// Repaints while the icon turns or changes colour.
    QTimer* m_ticker;
};

} // namespace varnel
