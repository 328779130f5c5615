/*
 * Stacks the search banner, the tree list and the sync footer in one column around a single state
 * object. The constructor makes that state first, because the list takes it as an argument. From
 * then on the state's changed signal drives updateBanner, which shows or hides the banner and
 * refreshes its count.
 */
#include "features/notes/presentation/widgets/notes_list/notes_list_panel.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/themed_widgets.h"
#include "features/notes/presentation/widgets/notes_list/notes_tree_list.h"
#include "features/notes/presentation/widgets/notes_list/sync_status_footer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace varnel {

namespace {

/// The banner above the search results: a filter icon and the count.
class SearchBanner : public QWidget
{
public:
    // The height of 32 centres the icon painted below: 8 above it, 16 of icon, 8 underneath.
    explicit SearchBanner(QWidget* parent) : QWidget(parent) { setFixedHeight(32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const auto& colors = AppColorsContext::colors(this);
        p.fillRect(rect(), colors.primaryOverlay10());
        AppIcons::filterList.paint(p, QRectF(12, 8, 16, 16), 16, colors.primary);
    }
};

} // namespace

NotesListPanel::NotesListPanel(ProviderContainer& container, std::optional<QString> activeNoteId,
                               NotesListCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notesListPanel"));
    m_state = new NotesListPanelState(container, std::move(callbacks), this);
    m_state->setActiveNoteId(activeNoteId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bannerRow = new SearchBanner(this);
    auto* bannerLayout = new QHBoxLayout(m_bannerRow);
    // The left margin of 36 clears the painted icon: it starts at 12, is 16 wide, and leaves a gap
    // of 8.
    bannerLayout->setContentsMargins(36, 0, 12, 0);
    m_banner = new ThemedLabel(QString(), 12, 600, ColorRoles::primary(), m_bannerRow);
    m_banner->setObjectName(QStringLiteral("searchBanner"));
    bannerLayout->addWidget(m_banner);
    column->addWidget(m_bannerRow);
    m_list = new NotesTreeList(m_state, container, this);
    // Stretch 1 gives the list all the height the banner and footer do not need.
    column->addWidget(m_list, 1);
    m_footer = new SyncStatusFooter(container, this);
    column->addWidget(m_footer);
    connect(m_state, &NotesListPanelState::changed, this, &NotesListPanel::updateBanner);
    // The state started its session before the connection above existed, so the banner must be
    // brought in line once by hand.
    updateBanner();
}

NotesListPanel::~NotesListPanel()
{
    // The state is a child too, made first, so QWidget's teardown would delete it before the
    // tree and the footer, whose own teardown still reaches into it: the widgets go first.
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Only direct children are listed: deleting one deletes its descendants too, so a
        // recursive list would hold dangling pointers. The state is a QObject but no widget, so it
        // stays out of the list.
        delete child;
    }
}

void NotesListPanel::setActiveNoteId(const std::optional<QString>& noteId)
{
    m_state->setActiveNoteId(noteId);
}

void NotesListPanel::updateBanner()
{
    const bool searching = m_state->isSearching();
    m_bannerRow->setVisible(searching);
    if (searching) {
        // The plural depends on exactly one: 0 gives "Found 0 results", 1 gives "Found 1 result".
        const auto n = m_state->searchResults().size();
        m_banner->setText(QStringLiteral("Found %1 result%2")
                              .arg(n)
                              .arg(n == 1 ? QString() : QStringLiteral("s")));
        m_banner->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg(AppColorsContext::colors(this).primary.name(QColor::HexArgb)));
    }
}

} // namespace varnel
