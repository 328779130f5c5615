#pragma once

#include "features/notes/domain/folder_entity.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;

namespace varnel {

class AppButton;

enum class FolderConflictChoice { keepLocal, keepServer };

/// Both versions of a folder in conflict, with the parent labels the tree gives them.
struct FolderConflictSides {
    FolderEntity local;
    /// None while sync is off or the server copy could not be loaded.
    std::optional<FolderEntity> server;
    QString localParentLabel;
    QString serverParentLabel;
};

/// One side of the comparison: its title and a field for every property in which it differs
/// from the other side.
class FolderConflictPane : public QWidget
{
    Q_OBJECT
public:
    FolderConflictPane(const QString& title, const FolderEntity& self, const FolderEntity& other,
                       const QString& selfParent, const QString& otherParent,
                       QWidget* parent = nullptr);
    /// The labels of the fields shown, in order ("Name", "Parent", …).
    QStringList fieldLabels() const;
    /// The value shown for `label`, or an empty text.
    QString fieldValue(const QString& label) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPair<QString, QString>> m_fields;
};

/// "Resolve Folder Conflict": the Local and Server panes side by side from 620 px of room,
/// stacked below, and Cancel, Keep Local and Keep Server.
class FolderConflictDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 760;

    explicit FolderConflictDialog(const FolderConflictSides& sides, QWidget* parent = nullptr);

    FolderConflictPane* localPane() const { return m_local; }
    FolderConflictPane* serverPane() const { return m_server; }
    AppButton* cancelButton() const { return m_cancel; }
    AppButton* keepLocalButton() const { return m_keepLocal; }
    AppButton* keepServerButton() const { return m_keepServer; }
    QLabel* offlineNotice() const { return m_offline; }
    bool panesSideBySide() const;
    /// Side by side when the panes get at least 620 of `width`, else stacked.
    void arrangeFor(int width);
    /// Closes with a choice, or none (Cancel, a tap outside). Later calls do nothing.
    void finish(std::optional<FolderConflictChoice> choice);
    std::shared_ptr<std::optional<std::optional<FolderConflictChoice>>> result() const
    {
        return m_result;
    }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* m_panes;
    FolderConflictPane* m_local;
    FolderConflictPane* m_server;
    QLabel* m_offline;
    AppButton* m_cancel;
    AppButton* m_keepLocal;
    AppButton* m_keepServer;
    std::shared_ptr<std::optional<std::optional<FolderConflictChoice>>> m_result =
        std::make_shared<std::optional<std::optional<FolderConflictChoice>>>();
};

/// A modal spinner that a tap outside does not close.
QPointer<QWidget> showFolderConflictProgress(QWidget* context);
void closeFolderConflictProgress(const QPointer<QWidget>& progress);

/// Shows the dialog and completes with the choice once it has closed.
QCoro::Task<std::optional<FolderConflictChoice>>
showFolderConflictDialog(QWidget* context, FolderConflictSides sides);

} // namespace varnel
