#pragma once

#include "features/notes/presentation/providers/workspace_data.h"
#include "features/sync/data/note_sync_bridge.h"

#include <QPushButton>
#include <QWidget>

#include <cstdint>

class QVariantAnimation;

namespace varnel {

class IconButton;

/// A filled pill button of the conflict header: the primary colour when emphasised, else
/// surfaceLight with textSecondary.
class ConflictButton : public QPushButton
{
    Q_OBJECT
public:
    ConflictButton(const QString& label, const QString& tooltip, QWidget* parent = nullptr);
    void setEmphasised(bool emphasised);
    bool isEmphasised() const { return m_emphasised; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_emphasised = false;
};

/// The header of a note in conflict (blocked or deferred), shown instead of the title: the title
/// with a "Conflict" badge, a status line and the resolution buttons.
class NoteConflictHeader : public QWidget
{
    Q_OBJECT
public:
    struct Data {
        ConflictState state = ConflictState::blocked;
        QString title;
        bool serverPresent = false;
        bool serverLoading = false;
        ConflictSide side = ConflictSide::local;
        bool compact = false;
        double scale = 1;
        bool operator==(const Data&) const = default;
    };

    explicit NoteConflictHeader(QWidget* parent = nullptr);
    void setData(const Data& data);
    const Data& data() const { return m_data; }

    /// The status line under the title for a state and the server copy.
    [[nodiscard]] static QString statusLine(ConflictState state, bool serverLoading,
                                            bool serverPresent);
    QString statusText() const;
    /// The button with this label, or null when the state does not offer it.
    ConflictButton* button(const QString& label) const;
    QWidget* backButton() const;

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void backClicked();
    void resolve(varnel::NoteConflictResolution resolution);
    void resolveLater();
    void resolveConflict();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class TitleRow;
    QMargins padding() const;
    int layoutButtons(int width, bool apply) const;
    void relayout();

    Data m_data;
    bool m_configured = false;
    TitleRow* m_titleRow;
    IconButton* m_back;
    QWidget* m_status;
    ConflictButton* m_keepLocal;
    ConflictButton* m_keepServer;
    ConflictButton* m_keepBoth;
    ConflictButton* m_resolveLater;
    ConflictButton* m_resolveConflict;
};

/// The Local / Server switch of a note in the blocked conflict state.
class ConflictSideSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit ConflictSideSwitch(QWidget* parent = nullptr);
    void setSide(ConflictSide side);
    ConflictSide side() const { return m_side; }
    /// The segment of `side` in this widget's coordinates.
    QRect segmentRect(ConflictSide side) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void sideChosen(varnel::ConflictSide side);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ConflictSide m_side = ConflictSide::local;
    double m_serverShare = 0;
    QVariantAnimation* m_animation;
};

} // namespace varnel
