#pragma once

#include "infra/pure/timer_source.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace varnel {

class AppButton;
class ImageRepository;

/// The body of a GET for `address`. Only http and https are fetched, and a redirect is followed
/// only to one of them; the answer must arrive within 30 s (15 s to connect), its status lie in
/// 200…299 ("HTTP " and the code otherwise), and the body stays at most 20,971,520 bytes as it
/// arrives ("Image exceeds 20 MB limit"). Nothing checks that the bytes are an image.
QCoro::Task<QByteArray>
_downloadBytes(QString address, scrivlet::TimerSource& timers = scrivlet::TimerSource::system());

/// "Online Image": an address, and, with an image repository, "Save locally (encrypt & store on
/// device)", which downloads and stores the picture and gives its vault address.
class OnlineImageDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    OnlineImageDialog(ImageRepository* imageRepository, scrivlet::TimerSource& timers,
                      QWidget* parent = nullptr);
    ~OnlineImageDialog() override;

    QLineEdit* addressField() const { return m_field; }
    /// Null without an image repository.
    QWidget* saveLocallyRow() const { return m_saveRow; }
    QCheckBox* saveLocallyBox() const { return m_saveBox; }
    AppButton* insertButton() const { return m_insert; }
    AppButton* cancelButton() const { return m_cancel; }
    /// Empty while no error is shown.
    QString errorText() const;
    bool isBusy() const { return m_busy; }

    /// Closes with an address, or with none (cancelled). Later calls do nothing.
    void finish(std::optional<QString> address);
    std::shared_ptr<std::optional<std::optional<QString>>> result() const { return m_result; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> _onInsert();
    void setBusy(bool busy);
    void setError(const QString& text);
    void updateButtons();

    ImageRepository* m_imageRepository;
    scrivlet::TimerSource& m_timers;
    QLineEdit* m_field;
    QWidget* m_saveRow = nullptr;
    QCheckBox* m_saveBox = nullptr;
    QLabel* m_error;
    QProgressBar* m_progress;
    AppButton* m_cancel;
    AppButton* m_insert;
    bool m_busy = false;
    std::shared_ptr<std::optional<std::optional<QString>>> m_result =
        std::make_shared<std::optional<std::optional<QString>>>();
};

/// Opens the dialog modally over `context`'s window; the address, or none when cancelled.
QCoro::Task<std::optional<QString>>
showOnlineImageDialog(QWidget* context, ImageRepository* imageRepository,
                      scrivlet::TimerSource& timers = scrivlet::TimerSource::system());
/// Lets the user pick an image file (the vault does not lock meanwhile) and stores it
/// encrypted: "varnel://image/" and the new id, or none when cancelled. Failures propagate.
QCoro::Task<std::optional<QString>> pickAndStoreLocalImage(ImageRepository& imageRepository);
/// The path of a picked image file, or none when cancelled.
QCoro::Task<std::optional<QString>> pickLocalImageFile();

} // namespace varnel
