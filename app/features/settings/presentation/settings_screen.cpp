/*
 * Builds the settings page and its panels. SettingsScreen chooses a body by width: a navigation
 * column beside the selected panel, or a list whose rows push a SettingsSectionPage. Either way
 * createSettingsPanel makes the panel and wraps it in a scroll area. General and Security write
 * changes through AppSettingsNotifier and bring their controls back in line from provider
 * subscriptions. Longer actions are static coroutines started with runDetached; they hold their
 * panel as a QPointer and test it before touching it again after a wait, because a rebuilt body
 * deletes the panel while they are suspended.
 */
#include "features/settings/presentation/settings_screen.h"

#include "core/app_state.h"
#include "core/providers/app_settings_notifier.h"
#include "core/providers/settings_file.h"
#include "core/storage/secure_storage_service.h"
#include "core/theme/app_colors_context.h"
#include "core/theme/app_fonts.h"
#include "core/utils/detached_task.h"
#include "core/utils/exceptions.h"
#include "core/utils/platform_name.h"
#include "core/widgets/alert_dialogs.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_top_bar.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/page_stack.h"
#include "core/widgets/settings_rows.h"
#include "core/widgets/themed_widgets.h"
#include "features/auth/presentation/reveal_seed_screen.h"
#include "features/notes/data/vault_maintenance.h"
#include "features/settings/presentation/import_export_panel.h"
#include "features/settings/presentation/security_dialogs.h"
#include "features/sync/data/sync_server_config.h"
#include "features/sync/presentation/sync_panel.h"
#include "varnel_version.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>

namespace varnel {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "varnel.settings")

constexpr int kMessageMs = 4000;
// The position in this array is the dropdown index, so the order here is the order the user sees.
// Picking index 3 stores 15.
constexpr std::array kAutoLockChoices{0, 1, 5, 15, 30, 60};

// Only a count of exactly 1 takes the singular; 0 reads "files".
QString filesWord(int count)
{
    return count == 1 ? QStringLiteral("file") : QStringLiteral("files");
}

/// Appearance (theme) and Storage (the image clean-up).
class GeneralPanel : public SettingsColumn
{
public:
    explicit GeneralPanel(ProviderContainer& container, QWidget* parent)
        : SettingsColumn(parent), m_container(container)
    {
        setObjectName(QStringLiteral("generalPanel"));
        add(new SectionHeader(QStringLiteral("Appearance"), this));
        m_themeRow = new SettingRow(AppIcons::palette, QStringLiteral("Theme"),
                                    QStringLiteral("App color scheme"), themeDropdown(), this);
        add(m_themeRow);
        add(new SectionHeader(QStringLiteral("Storage"), this));
        m_cleanUpRow = new SettingRow(
            AppIcons::imageOutline, QStringLiteral("Clean up image files"),
            QStringLiteral("Remove encrypted image files no longer referenced by any note."),
            cleanUpButton(), this);
        add(m_cleanUpRow);
        // Subscribed after the rows exist, because the callback reads m_themeRow. The dropdown is
        // replaced only when its text differs from the stored theme, so a change that it already
        // shows leaves it in place.
        m_watch = ProviderSubscription(&container.get(appSettingsProvider), this, [this] {
            // The cast holds because themeDropdown() is the sole source of this row's control. The
            // clean-up row gives no such guarantee, as its control alternates between a button and
            // a spinner.
            const auto* shown = static_cast<StyledDropdown*>(m_themeRow->control());
            if (shown->currentText() !=
                themeLabel(m_container.read(appSettingsProvider).themeMode)) {
                m_themeRow->setControl(themeDropdown());
            }
        });
    }

private:
    // The texts must match the entries in themeDropdown() exactly, since the subscription compares
    // them as strings. The system case leaves the switch and shares the final return with values
    // outside the enumeration.
    static QString themeLabel(AppThemeMode mode)
    {
        switch (mode) {
        case AppThemeMode::dark:
            return QStringLiteral("Dark");
        case AppThemeMode::light:
            return QStringLiteral("Light");
        case AppThemeMode::system:
            break;
        }
        return QStringLiteral("System default");
    }

    // Makes a new dropdown for the current theme on each call, as the text it starts with is fixed
    // at construction here.
    QWidget* themeDropdown()
    {
        return new StyledDropdown(
            themeLabel(m_container.read(appSettingsProvider).themeMode),
            {QStringLiteral("System default"), QStringLiteral("Dark"), QStringLiteral("Light")},
            [this](int index) {
                // The list index is cast straight to the enum, so the three labels above must stay
                // in the order of AppThemeMode's values. Reordering either one alone would store a
                // different theme from the one picked.
                AppSettingsNotifier(m_container).setThemeMode(static_cast<AppThemeMode>(index));
            });
    }

    QWidget* cleanUpButton()
    {
        auto* button = new AppButton(AppButton::Variant::outlined, QStringLiteral("Clean up"));
        connect(button, &QPushButton::clicked, this,
                [this] { runDetached(cleanUp(this), QStringLiteral("Image clean-up")); });
        return button;
    }

    // Swaps the whole control instead of disabling the button, so no second scan can be started
    // from this row while the spinner is there. Leaving the busy state builds a new button with
    // its own click connection.
    void setBusy(bool busy)
    {
        if (busy) {
            m_cleanUpRow->setControl(new SpinnerView(20, 2, ColorRoles::primary()));
        } else {
            m_cleanUpRow->setControl(cleanUpButton());
        }
    }

    // Runs in two stages, a scan that only counts and a sweep that deletes, with a confirmation
    // between them. The QPointer is a parameter, so it lives in the coroutine's frame and turns
    // null if the panel is destroyed during a wait.
    static QCoro::Task<void> cleanUp(QPointer<GeneralPanel> self)
    {
        self->setBusy(true);
        // Declared outside the try block because the sweep uses it again. The shared pointer keeps
        // the service alive even when the panel that asked for it has gone.
        std::shared_ptr<VaultMaintenance> maintenance;
        OrphanScanResult scan;
        try {
            maintenance = self->m_container.read(vaultMaintenanceProvider);
            scan = co_await maintenance->scanOrphanedImages();
        } catch (const std::exception& e) {
            qCWarning(settingsLog) << "Orphaned image scan failed:" << errorText(e);
            // The failure is logged either way, but the row and the message need a living panel.
            if (self) {
                self->setBusy(false);
                showTransientMessage(self, QStringLiteral("Scan failed. Try again."), kMessageMs);
            }
            co_return;
        }
        if (!self) {
            co_return;
        }
        // The spinner ends before the question is asked, so it covers only the scan. It returns
        // for the sweep once the user has agreed.
        self->setBusy(false);
        if (scan.count == 0) {
            showTransientMessage(self, QStringLiteral("Nothing to clean up."), kMessageMs);
            co_return;
        }
        // Made from the scan result and kept for the success message after the sweep. A count of 1
        // begins "1 file (", a count of 3 "3 files (", each followed by the formatted size.
        const QString what = QString::number(scan.count) + QLatin1Char(' ') +
                             filesWord(scan.count) + QStringLiteral(" (") +
                             formatByteSize(scan.totalBytes) + QLatin1Char(')');
        const auto confirmed = co_await showConfirmDialog(
            self, QStringLiteral("Delete"),
            QStringLiteral("Found ") + QString::number(scan.count) + QStringLiteral(" orphaned ") +
                filesWord(scan.count) + QStringLiteral(" (") + formatByteSize(scan.totalBytes) +
                QStringLiteral("). Delete them permanently?"),
            AppIcons::deleteSweep, QStringLiteral("Clean Up Image Files"));
        // Anything but an explicit true counts as a refusal, which includes a dialog that returns
        // no answer. The panel is tested here too, since it may have gone while the dialog was
        // open.
        if (confirmed != true || !self) {
            co_return;
        }
        self->setBusy(true);
        try {
            // From here the deletion no longer depends on the panel: if the panel disappears, the
            // sweep goes on and only the messages and the spinner reset are skipped.
            co_await maintenance->sweepOrphanedImages();
            if (self) {
                showTransientMessage(self, QStringLiteral("Deleted ") + what + QLatin1Char('.'));
            }
        } catch (const std::exception& e) {
            qCWarning(settingsLog) << "Orphaned image sweep failed:" << errorText(e);
            if (self) {
                showTransientMessage(self, QStringLiteral("Clean-up failed. Try again."),
                                     kMessageMs);
            }
        }
        // Placed after the try block so that success and a caught failure both bring the button
        // back.
        if (self) {
            self->setBusy(false);
        }
    }

    ProviderContainer& m_container;
    SettingRow* m_themeRow;
    SettingRow* m_cleanUpRow;
    ProviderSubscription m_watch;
};

/// Session (auto-lock, lock on background), Device (PIN) and Recovery (the phrase).
class SecurityPanel : public SettingsColumn
{
public:
    explicit SecurityPanel(ProviderContainer& container, QWidget* parent)
        : SettingsColumn(parent), m_container(container)
    {
        setObjectName(QStringLiteral("securityPanel"));
        add(new SectionHeader(QStringLiteral("Session"), this));
        m_autoLockRow = new SettingRow(AppIcons::timer, QStringLiteral("Auto-lock"),
                                       QStringLiteral("Lock the app after a period of inactivity."),
                                       autoLockDropdown(), this);
        add(m_autoLockRow);
        m_lockOnBackground = new SettingsSwitch(settings().lockOnBackground);
        // Connected to clicked rather than toggled. refresh() calls setChecked, which emits
        // toggled but not clicked, so showing a stored value never writes it back.
        connect(m_lockOnBackground, &QAbstractButton::clicked, this,
                [this](bool on) { AppSettingsNotifier(m_container).setLockOnBackground(on); });
        add(new SettingRow(
            AppIcons::lockOutline, QStringLiteral("Lock on background"),
            QStringLiteral("Lock immediately when the app is minimised or switched away from."),
            m_lockOnBackground, this));

        add(new SectionHeader(QStringLiteral("Device"), this));
        m_pin = new SettingsSwitch(false);
        connect(m_pin, &QAbstractButton::clicked, this, [this] {
            // The stored state decides between setting up and removing, not the switch position,
            // which the click has already flipped. It is read before refresh() and before either
            // flow starts.
            const bool pinSet = m_container.read(pinEnabledProvider);
            refresh(); // the switch shows the stored state until the flow has changed it
            runDetached(pinSet ? disablePin(this) : setUpPin(this),
                        QStringLiteral("PIN unlock switch"));
        });
        add(new SettingRow(AppIcons::dialpad, QStringLiteral("PIN unlock"),
                           QStringLiteral("Unlock with a 4–8 digit PIN on this device. Your master "
                                          "password still works and is needed to set this up."),
                           m_pin, this));
        m_autoConfirm = new SettingsSwitch(false);
        connect(m_autoConfirm, &QAbstractButton::clicked, this,
                [this](bool on) { AppSettingsNotifier(m_container).setPinAutoConfirm(on); });
        m_autoConfirmRow = new SettingRow(
            AppIcons::checkCircle, QStringLiteral("Auto-confirm PIN"),
            QStringLiteral("Unlock automatically once all PIN digits are entered, without tapping "
                           "confirm. This reveals the length of your PIN."),
            m_autoConfirm, this);
        add(m_autoConfirmRow);

        add(new SectionHeader(QStringLiteral("Recovery"), this));
        auto* reveal = new AppButton(AppButton::Variant::outlined, QStringLiteral("Reveal"));
        connect(reveal, &QPushButton::clicked, this,
                [this] { runDetached(revealPhrase(this), QStringLiteral("Recovery phrase")); });
        add(new SettingRow(AppIcons::key, QStringLiteral("Recovery phrase"),
                           QStringLiteral("View your 12-word recovery phrase to check it. Requires "
                                          "your master password."),
                           reveal, this));

        // Both subscriptions come after all rows are built, because refresh() uses every control
        // without a null test. The call that follows them sets the first state, as the two PIN
        // switches were created with a placeholder false.
        m_settingsWatch =
            ProviderSubscription(&container.get(appSettingsProvider), this, [this] { refresh(); });
        m_pinWatch =
            ProviderSubscription(&container.get(pinEnabledProvider), this, [this] { refresh(); });
        refresh();
    }

private:
    const AppSettings& settings() const { return m_container.read(appSettingsProvider); }

    // The current text comes from the stored minutes and not from the list, so a stored value
    // outside kAutoLockChoices is still shown, though it cannot be picked again.
    QWidget* autoLockDropdown()
    {
        QStringList labels;
        for (const int minutes : kAutoLockChoices) {
            labels << autoLockLabel(minutes);
        }
        return new StyledDropdown(
            autoLockLabel(settings().autoLockMinutes), labels, [this](int index) {
                AppSettingsNotifier(m_container).setAutoLockMinutes(kAutoLockChoices[index]);
            });
    }

    // The one place where provider state and m_busy reach the controls. It can be called at any
    // time and as often as needed, because it only reads the stores and sets the widgets to match.
    void refresh()
    {
        const bool pinSet = m_container.read(pinEnabledProvider);
        const auto& s = settings();
        auto* dropdown = static_cast<StyledDropdown*>(m_autoLockRow->control());
        // Both sides come from autoLockLabel, so equal text means there is nothing to redo.
        // Comparing first avoids replacing the dropdown on each unrelated settings or PIN change.
        if (dropdown->currentText() != autoLockLabel(s.autoLockMinutes)) {
            m_autoLockRow->setControl(autoLockDropdown());
        }
        m_lockOnBackground->setChecked(s.lockOnBackground);
        m_pin->setChecked(pinSet);
        m_pin->setEnabled(!m_busy);
        // Auto-confirm has no meaning without a PIN, so its row is hidden until one is stored. The
        // setting itself is left as it was.
        m_autoConfirmRow->setVisible(pinSet);
        m_autoConfirm->setChecked(s.pinAutoConfirm);
        m_autoConfirm->setEnabled(!m_busy);
    }

    // The flag is stored before refresh() reads it. Keeping it in a member means that a provider
    // change arriving in the middle of a flow does not enable the PIN switches early.
    void setBusy(bool busy)
    {
        m_busy = busy;
        refresh();
    }

    // Marks the panel busy for as long as the dialog is open. The dialog's result is not used: the
    // new PIN state arrives through pinEnabledProvider, which refresh() reads.
    static QCoro::Task<void> setUpPin(QPointer<SecurityPanel> self)
    {
        self->setBusy(true);
        co_await showPinSetupDialog(self, self->m_container);
        if (self) {
            self->setBusy(false);
        }
    }

    // Unlike setUpPin, this turns busy only after the user has confirmed. The switch needs no
    // reset on refusal, since the click handler had already put it back to the stored state.
    static QCoro::Task<void> disablePin(QPointer<SecurityPanel> self)
    {
        const auto confirmed = co_await showConfirmDialog(
            self, QStringLiteral("Disable"),
            QStringLiteral("You will need your master password to unlock on this device."),
            AppIcons::dialpad, QStringLiteral("Disable PIN unlock?"));
        if (confirmed != true || !self) {
            co_return;
        }
        self->setBusy(true);
        // Fetched before the wait, so the removal itself does not go through the panel once it has
        // started.
        auto state = self->m_container.read(appStateProvider);
        try {
            co_await state->disablePin();
        } catch (const std::exception& e) {
            qCWarning(settingsLog) << "Removing the PIN failed:" << errorText(e);
            if (self) {
                showTransientMessage(self, errorDisplayText(e));
            }
        }
        if (self) {
            self->setBusy(false);
        }
    }

    static QCoro::Task<void> revealPhrase(QPointer<SecurityPanel> self)
    {
        const auto words = co_await showRevealSeedDialog(self, self->m_container);
        // No words means the dialog ended without a phrase to show. In that case, or when the
        // panel has gone, no page is pushed.
        if (!words || !self) {
            co_return;
        }
        // A panel that is not inside a PageStack has nowhere to show the phrase, so nothing
        // happens then.
        if (auto* pages = PageStack::of(self)) {
            pages->push(new RevealSeedScreen(*words));
        }
    }

    ProviderContainer& m_container;
    SettingRow* m_autoLockRow;
    SettingsSwitch* m_lockOnBackground;
    SettingsSwitch* m_pin;
    SettingsSwitch* m_autoConfirm;
    SettingRow* m_autoConfirmRow;
    bool m_busy = false;
    ProviderSubscription m_settingsWatch;
    ProviderSubscription m_pinWatch;
};

/// Version, platform, sync server and the support identifiers.
class AboutPanel : public SettingsColumn
{
public:
    // The defaults are what the panel shows until load() finishes. An empty optional means "no
    // value known" and selects the fallback text in showValues().
    struct Values {
        QString version = QStringLiteral("…");
        QString serverUrl;
        std::optional<QString> userId;
        std::optional<QString> deviceId;
        std::optional<QString> deviceName;
    };

    explicit AboutPanel(ProviderContainer& container, QWidget* parent)
        : SettingsColumn(parent), m_container(container)
    {
        setObjectName(QStringLiteral("aboutPanel"));
        m_rows = new QWidget(this);
        add(m_rows);
        auto* layout = new QVBoxLayout(m_rows);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The order matters: showValues() needs the layout on m_rows, and load() starts running at
        // once, so it may reach showValues() before the constructor returns if none of its reads
        // has to wait.
        showValues(Values{});
        runDetached(load(this), QStringLiteral("About values"));
    }

private:
    // Collects everything into a local Values and shows it in one step at the end. If one read
    // throws, all the collected values are dropped, the version included, and the placeholders
    // stay.
    static QCoro::Task<void> load(QPointer<AboutPanel> self)
    {
        Values values;
        try {
            values.version = QString::fromLatin1(varnelVersion) + QStringLiteral(" (build ") +
                             QString::fromLatin1(varnelBuildNumber) + QLatin1Char(')');
            // Both services are taken from the container before the first wait, so the reads that
            // follow do not need the panel to exist.
            auto settingsFile = self->m_container.read(settingsFileProvider);
            auto store = self->m_container.read(secureStorageServiceProvider);
            values.serverUrl = co_await configuredSyncServerUrl(settingsFile);
            values.userId = co_await store->getUserId();
            values.deviceId = co_await store->getDeviceId();
            values.deviceName = co_await store->getDeviceName();
        } catch (const std::exception& e) {
            qCWarning(settingsLog) << "Reading the About values failed:" << errorText(e);
            co_return;
        }
        if (self) {
            self->showValues(values);
        }
    }

    void copy(const QString& label, const QString& value)
    {
        QGuiApplication::clipboard()->setText(value);
        showTransientMessage(this, label + QStringLiteral(" copied."));
    }

    // Rebuilds all rows from scratch, so it can run once with placeholders and again with the
    // loaded values without leaving duplicates.
    void showValues(const Values& v)
    {
        auto* layout = m_rows->layout();
        clearLayout(layout);
        layout->addWidget(new SectionHeader(QStringLiteral("Application"), m_rows));
        layout->addWidget(new AboutRow(QStringLiteral("Version"), v.version, {}, m_rows));
        layout->addWidget(new AboutRow(QStringLiteral("Platform"), platformName(), {}, m_rows));
        layout->addWidget(new AboutRow(QStringLiteral("Sync server"),
                                       v.serverUrl.isEmpty() ? QStringLiteral("—") : v.serverUrl,
                                       {}, m_rows));
        layout->addWidget(new SectionHeader(QStringLiteral("Support identifiers"), m_rows));
        auto* note = new ThemedLabel(
            QStringLiteral("Share these with support to locate your account and this device on the "
                           "sync server. They do not reveal your notes, password, or recovery "
                           "phrase."),
            12, 400, ColorRoles::textMuted(), m_rows);
        note->setWordWrap(true);
        layout->addWidget(note);
        const auto identifier = [this, layout](const QString& label,
                                               const std::optional<QString>& value,
                                               const QString& none) {
            std::function<void()> onCopy;
            // Only a present value gets a copy action; the fallback text is shown without one. The
            // text is captured by value because v belongs to the caller and is gone long before a
            // click.
            if (value) {
                onCopy = [this, label, text = *value] { copy(label, text); };
            }
            layout->addWidget(new AboutRow(label, value.value_or(none), onCopy, m_rows));
        };
        identifier(QStringLiteral("User ID"), v.userId, QStringLiteral("—"));
        identifier(QStringLiteral("Device ID"), v.deviceId,
                   QStringLiteral("Not registered (sync disabled)"));
        // This row is left out when there is no name or an empty one, whereas the two identifiers
        // above keep their place with a fallback.
        if (v.deviceName && !v.deviceName->isEmpty()) {
            layout->addWidget(
                new AboutRow(QStringLiteral("Device name"), *v.deviceName, {}, m_rows));
        }
    }

    ProviderContainer& m_container;
    QWidget* m_rows;
};

/// A narrow-layout row: icon, label and a right chevron.
class SectionListRow : public QAbstractButton
{
public:
    SectionListRow(SettingsSection section, QWidget* parent)
        : QAbstractButton(parent), m_section(section)
    {
        setText(settingsSectionLabel(section));
        setCursor(Qt::PointingHandCursor);
        setFont(AppFonts::font(AppFonts::body(), 15, 500));
        setFixedHeight(52);
        // Makes Qt repaint the row when the pointer enters or leaves. Without it the underMouse()
        // test in paintEvent could show an outdated hover state.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = AppColorsContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.fillRect(rect(), c.hoverOverlay());
        }
        settingsSectionIcon(m_section).paint(p, QRectF(20, 0, 24, height()), 22, c.textSecondary);
        p.setPen(c.textPrimary);
        p.setFont(font());
        // The margins keep the label clear of both icons. In a row 360 px wide the text runs from
        // 60 to 312, after the section icon that ends at 44 and before the chevron that starts at
        // 316.
        p.drawText(rect().adjusted(60, 0, -48, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        AppIcons::chevronRight.paint(p, QRectF(width() - 44, 0, 24, height()), 22, c.textMuted);
    }

private:
    SettingsSection m_section;
};

/// The 1 px line between the section list and the panel.
class VerticalDivider : public QWidget
{
public:
    explicit VerticalDivider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), AppColorsContext::colors(this).surfaceLight);
    }
};

} // namespace

QString settingsSectionLabel(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("General");
    case SettingsSection::importExport:
        return QStringLiteral("Import / Export");
    case SettingsSection::sync:
        return QStringLiteral("Sync");
    case SettingsSection::security:
        return QStringLiteral("Security");
    case SettingsSection::about:
        return QStringLiteral("About");
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new section lacks a label.
    return {};
}

AppIcon settingsSectionIcon(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return AppIcons::settings;
    case SettingsSection::importExport:
        return AppIcons::importExport;
    case SettingsSection::sync:
        return AppIcons::sync;
    case SettingsSection::security:
        return AppIcons::shield;
    case SettingsSection::about:
        return AppIcons::infoOutline;
    }
    return {};
}

// The section must be one of the enumerators, because the panel is used after the switch without a
// null test. A new section needs a case here as well as in the label and icon functions.
QWidget* createSettingsPanel(ProviderContainer& container, SettingsSection section, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("settingsPanel"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the page background through the viewport. The panel itself needs the same treatment
    // further down.
    scroll->viewport()->setAutoFillBackground(false);
    // The panels are made without a parent; setWidget() then reparents the chosen one, and the
    // scroll area owns it from there on.
    QWidget* panel = nullptr;
    switch (section) {
    case SettingsSection::general:
        panel = new GeneralPanel(container, nullptr);
        break;
    case SettingsSection::importExport:
        panel = new ImportExportPanel(container);
        break;
    case SettingsSection::sync:
        panel = new SyncPanel(container);
        break;
    case SettingsSection::security:
        panel = new SecurityPanel(container, nullptr);
        break;
    case SettingsSection::about:
        panel = new AboutPanel(container, nullptr);
        break;
    }
    scroll->setWidget(panel);
    // setWidget fills the panel with the window colour; the page's own background shows instead.
    panel->setAutoFillBackground(false);
    return scroll;
}

// A selected item starts at full tint and does not fade in. Selecting a section in the wide layout
// builds new items, so the highlight moves at once and only hovering is animated.
SettingsNavItem::SettingsNavItem(SettingsSection section, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_section(section), m_selected(selected), m_tint(selected ? 1 : 0),
      m_animation(new QVariantAnimation(this))
{
    setText(settingsSectionLabel(section));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    m_animation->setDuration(kTintMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_tint = value.toDouble();
        update();
    });
}

// Starts from the tint on screen rather than from a fixed end, so a fade that is interrupted does
// not jump. Leaving when the tint has reached 0.25 fades from 0.25 to 0, still over the full
// kTintMs.
void SettingsNavItem::animateTo(double tint)
{
    m_animation->stop();
    m_animation->setStartValue(m_tint);
    m_animation->setEndValue(tint);
    m_animation->start();
}

void SettingsNavItem::enterEvent(QEnterEvent*)
{
    // The selected item ignores the pointer. Otherwise entering it would fade its tint from 1 down
    // to 0.5, and leaving it would remove the highlight.
    if (!m_selected) {
        animateTo(0.5);
    }
}

void SettingsNavItem::leaveEvent(QEvent*)
{
    if (!m_selected) {
        animateTo(0);
    }
}

void SettingsNavItem::paintEvent(QPaintEvent*)
{
    const auto& c = AppColorsContext::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover fades towards a neutral tint, selection towards the primary one.
    QColor fill = m_selected ? AppColors::withOpacity(c.primary, 0.12 * m_tint)
                             : AppColors::withOpacity(c.textPrimary, 0.10 * m_tint);
    QPainterPath path;
    // The inset leaves a gap around the highlight: an item of 220 by 44 gets a rounded box of 204
    // by 40.
    path.addRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 8, 8);
    p.fillPath(path, fill);
    const QColor ink = m_selected ? c.primary : c.textSecondary;
    settingsSectionIcon(m_section).paint(p, QRectF(20, 0, 24, height()), 20, ink);
    p.setPen(m_selected ? c.primary : c.textPrimary);
    p.setFont(AppFonts::font(AppFonts::body(), 14, m_selected ? 600 : 400));
    p.drawText(rect().adjusted(56, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SettingsSectionPage::SettingsSectionPage(ProviderContainer& container, SettingsSection section,
                                         QWidget* parent)
    : ThemedPage(parent), m_section(section)
{
    setObjectName(QStringLiteral("settingsSectionPage"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_topBar = new AppTopBar(settingsSectionLabel(section), this);
    root->addWidget(m_topBar);
    root->addWidget(createSettingsPanel(container, section, this), 1);
    connect(m_topBar, &AppTopBar::backPressed, this, [this] {
        if (auto* pages = PageStack::of(this)) {
            pages->popPage(this);
        }
    });
}

SettingsScreen::SettingsScreen(ProviderContainer& container, QWidget* parent)
    : ThemedPage(parent), m_container(container)
{
    setObjectName(QStringLiteral("settingsScreen"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_topBar = new AppTopBar(QStringLiteral("Settings"), this);
    m_root->addWidget(m_topBar);
    connect(m_topBar, &AppTopBar::backPressed, this, [this] {
        if (auto* pages = PageStack::of(this)) {
            pages->popPage(this);
        }
    });
    // Builds even when the page is narrow. m_wide starts as false, so resizeEvent would see no
    // change on a narrow page and the body would stay empty. The width may still be provisional
    // here; later resizes correct it.
    build(width() >= kWideFrom);
}

void SettingsScreen::resizeEvent(QResizeEvent* event)
{
    ThemedPage::resizeEvent(event);
    const bool wide = width() >= kWideFrom;
    // Rebuilds only when the limit is crossed, as a rebuild replaces the panel and everything it
    // was showing. Going from 700 to 650 px keeps the body, going from 650 to 639 px changes it to
    // the list.
    if (wide != m_wide) {
        build(wide);
    }
}

void SettingsScreen::selectSection(SettingsSection section)
{
    m_selected = section;
    // In the narrow layout the choice is only remembered and takes effect at the next wide build.
    // In the wide layout the whole body is rebuilt, the navigation items included, since an item's
    // selected state is set in its constructor.
    if (m_wide) {
        build(true);
    }
}

QAbstractButton* SettingsScreen::sectionButton(SettingsSection section) const
{
    if (!m_body) {
        return nullptr;
    }
    for (auto* button : m_body->findChildren<QAbstractButton*>()) {
        // The search also finds the buttons inside the panel, which lack this property and read as
        // 0. Storing the section plus one keeps them apart from the first section: general has the
        // value 0 and is stored as 1.
        if (button->property("settingsSection").toInt() == int(section) + 1) {
            return button;
        }
    }
    return nullptr;
}

// Replaces everything below the top bar and records the layout in m_wide, which resizeEvent and
// selectSection rely on.
void SettingsScreen::build(bool wide)
{
    m_wide = wide;
    if (m_body) {
        // Hidden first so that the old body takes no room beside the new one. Deletion waits for
        // the event loop, because this call can come from the click of a navigation item inside
        // that very body.
        m_body->hide();
        m_body->deleteLater();
    }
    auto* body = new QWidget(this);
    m_body = body;
    // Cleared here so that currentPanel() gives null in the narrow layout, where no panel is
    // built.
    m_panel = nullptr;
    if (wide) {
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* nav = new QWidget(body);
        nav->setObjectName(QStringLiteral("settingsNav"));
        nav->setFixedWidth(kNavWidth);
        auto* navColumn = new QVBoxLayout(nav);
        navColumn->setContentsMargins(0, 12, 0, 12);
        navColumn->setSpacing(2);
        for (const auto section : kSettingsSections) {
            auto* item = new SettingsNavItem(section, section == m_selected, nav);
            item->setProperty("settingsSection", int(section) + 1);
            connect(item, &QAbstractButton::clicked, this,
                    [this, section] { selectSection(section); });
            navColumn->addWidget(item);
        }
        navColumn->addStretch(1);
        row->addWidget(nav);
        row->addWidget(new VerticalDivider(body));
        m_panel = createSettingsPanel(m_container, m_selected, body);
        row->addWidget(m_panel, 1);
    } else {
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
        for (const auto section : kSettingsSections) {
            auto* row = new SectionListRow(section, body);
            row->setProperty("settingsSection", int(section) + 1);
            // Opening a page from the list does not go through selectSection, so m_selected keeps
            // its value and a later wide build shows the section chosen before.
            connect(row, &QAbstractButton::clicked, this, [this, section] {
                if (auto* pages = PageStack::of(this)) {
                    pages->push(new SettingsSectionPage(m_container, section));
                }
            });
            column->addWidget(row);
        }
        column->addStretch(1);
    }
    m_root->addWidget(body, 1);
    // A child created after its parent became visible stays hidden until it is shown, which is the
    // case for rebuilds on a resize or a selection.
    body->show();
}

} // namespace varnel
