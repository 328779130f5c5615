#pragma once

#include "core/providers/provider_container.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icon.h"
#include "features/notes/domain/note_entity.h"
#include "features/notes/presentation/providers/note_row_watch.h"
#include "features/notes/presentation/providers/save_status_provider.h"

#include <QAbstractButton>

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace scrivlet {
class EditorState;
class TimerSource;
} // namespace scrivlet

namespace varnel {

class DelayedToolTip;
class IconButton;
class LinkListStream;
class StatusBarItem;

/// The 32-px bar at the foot of the note editor pane: a document statistic, the note's links,
/// one of its dates, the viewport, help and debug buttons, and the share and save states with
/// what a tap on them does.
class EditorStatusBar : public QWidget
{
    Q_OBJECT
public:
    struct DocumentStats {
        int words = 0;
        int chars = 0;
        int blocks = 0;
        bool operator==(const DocumentStats&) const = default;
    };

    EditorStatusBar(ProviderContainer& container, scrivlet::TimerSource& timers,
                    std::function<void()> onToggleDebugView, QWidget* parent = nullptr);
    ~EditorStatusBar() override;

    /// The pane's inputs; the statistics are counted again for a new editor state.
    void setInputs(std::optional<NoteEntity> note, scrivlet::EditorState* editorState,
                   bool isLoaded, bool isDebugView);

    /// Counts the top-level blocks, and the words and UTF-16 units of each block's text with
    /// its nested blocks' texts appended without a separator; all 0 before the note is loaded.
    [[nodiscard]] static DocumentStats _computeDocumentStats(const scrivlet::EditorState* state,
                                                             bool isLoaded);

    const DocumentStats& documentStats() const { return m_stats; }
    bool isCompact() const { return width() < kCompactWidth; }
    /// The popup the bar has open (statistic, date or links), or null.
    QWidget* openPopup() const { return m_popup; }

    void _showViewportSettings(QWidget* button);
    void _showHelpDialog();

    static constexpr int kCompactWidth = 600;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshStat();
    void refreshLinks();
    void refreshDate();
    void refreshShare();
    void refreshSave();
    void watchNote();
    /// Takes the note's save state as seen; counts when it became `saved`. False when unchanged.
    bool seeSaveStatus();
    void onSaveStatusChanged();

    void showStatPopup(QWidget* anchor);
    void showDatePopup(QWidget* anchor);
    void showLinksPopup(QWidget* anchor);
    void placePopup(QWidget* anchor, QWidget* card);
    void onSaveTapped();
    void onShareTapped();
    QCoro::Task<void> openLinkedNote(QString noteId);

    std::optional<SaveStatus> noteSaveStatus() const;
    std::optional<QDateTime> uploadedAt() const;
    bool syncEnabled() const;
    bool inConflict() const;

    ProviderContainer& m_container;
    scrivlet::TimerSource& m_timers;
    std::function<void()> m_onToggleDebugView;

    std::optional<NoteEntity> m_note;
    const scrivlet::EditorState* m_editorState = nullptr;
    bool m_isLoaded = false;
    bool m_isDebugView = false;
    DocumentStats m_stats;
    std::optional<SaveStatus> m_lastSeenSaveStatus;
    bool m_hasCounted = false;
    // While setInputs runs, after it counted the document it was given.
    bool m_statsCountedNow = false;

    StatusBarItem* m_statItem;
    IconButton* m_statButton;
    QWidget* m_linksSeparator;
    StatusBarItem* m_linksItem;
    StatusBarItem* m_dateItem;
    QWidget* m_dateGap;
    IconButton* m_viewportButton;
    IconButton* m_helpButton;
    IconButton* m_debugButton;
    QWidget* m_shareSeparator;
    StatusBarItem* m_shareItem;
    QWidget* m_saveSeparator;
    StatusBarItem* m_saveItem;
    DelayedToolTip* m_shareTip;
    DelayedToolTip* m_saveTip;
    QPointer<QWidget> m_popup;

    ProviderSubscription m_settingsWatch;
    ProviderSubscription m_saveWatch;
    ProviderSubscription m_shareWatch;
    ProviderSubscription m_syncStatusWatch;
    ProviderSubscription m_lastSyncedWatch;
    ProviderSubscription m_outgoingWatch;
    ProviderSubscription m_backlinksWatch;
    std::shared_ptr<NoteRowWatch> m_syncStatus;
    std::shared_ptr<NoteRowWatch> m_lastSynced;
    std::shared_ptr<LinkListStream> m_outgoing;
    std::shared_ptr<LinkListStream> m_backlinks;
    QMetaObject::Connection m_syncStatusConnection;
    QMetaObject::Connection m_lastSyncedConnection;
    QMetaObject::Connection m_outgoingConnection;
    QMetaObject::Connection m_backlinksConnection;
    std::optional<QString> m_watchedNoteId;
};

/// An icon with an optional text, tappable or not: one item of the status bar.
class StatusBarItem : public QAbstractButton
{
    Q_OBJECT
public:
    using Color = std::function<QColor(const AppColors&)>;
    explicit StatusBarItem(QWidget* parent = nullptr);

    /// `boxWidth` centres the icon in a box of that width (0: the icon's own width).
    void setLook(AppIcon icon, int iconSize, Color color, QString text = {}, int boxWidth = 0);
    AppIcon appIcon() const { return m_icon; }
    QColor iconColor() const;
    void setTappable(bool tappable);
    bool isTappable() const { return m_tappable; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppIcon m_icon;
    int m_iconSize = 16;
    Color m_color;
    int m_boxWidth = 0;
    bool m_tappable = true;
    bool m_hovered = false;
};

} // namespace varnel
