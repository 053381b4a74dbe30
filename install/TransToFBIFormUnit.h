#pragma once

#include <memory>

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

#include "install/FBITransfer.h"
#include "install/InstallHost.h"

class QTimer;

namespace Install {
class FirstActivation;
} // namespace Install

namespace Ui {
class TransToFBIForm;
} // namespace Ui

// The socket push window for FBI up to 2.4.2. The main window fills
// FileListIndexList, shows the window modally and afterwards reads
// TransFailFileIndexList. The window reads its settings and rows through
// the main window's InstallHost, pushes the queued files through
// FBITransfer and writes each file's state into the main grid's transfer
// cells. Its controls are the form's (forms/TransToFBIForm.ui), known by
// their object names; the handlers are its public slots.
class TTransToFBIForm final : public QDialog, private Install::FBITransferObserver
{
    Q_OBJECT

public:
    explicit TTransToFBIForm(Install::InstallHost *host);
    ~TTransToFBIForm() override;

    // The queue: main-grid row numbers as decimal text, in sending order;
    // an entry becomes "-1" once its file went whole.
    QStringList FileListIndexList;
    // The entries the latest run did not send, in queue order.
    QStringList TransFailFileIndexList;

    // True while a run is under way, and what it is doing.
    bool isTransferring() const { return m_transfer.isRunning(); }
    Install::FBITransferStep transferStep() const { return m_transfer.step(); }

    // A close request during a run lets the run go on through every wait
    // for the console (Abort is the way to stop it); the window closes once
    // the run has returned.
    void done(int result) override;

signals:
    // A run has returned (TransFailFileIndexList is set).
    void transferFinished();

public slots:
    void FormActivate();
    void TimerFBIShowStatusTimer();
    void RzButtonTransRetryClick();
    void RzButtonTransAbortClick();
    void RzButtonCloseClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void TransferFiles(const QByteArray &IP, quint16 Port, quint16 BufKB, Install::FBIWireFormat format);
    void showFileDetails(int row, const QString &path, quint64 size);
    int queueRow(int index) const;
    void setTexts(const Install::FBITransferTexts &texts);

    // FBITransferObserver
    void log(const QString &text) override;
    void showMessage(const QString &text) override;
    void pumpEvents() override;
    void setRetryEnabled(bool enabled) override;
    void setAbortEnabled(bool enabled) override;
    void fileOpened(int index, const QString &path, quint64 size) override;
    void chunkSent(const Install::FBITransferProgress &progress) override;
    void progressChanged(const Install::FBITransferProgress &progress) override;
    void textsChanged(const Install::FBITransferTexts &texts) override;
    void fileSent(int index) override;
    void fileFailed(int index) override;

    std::unique_ptr<Ui::TransToFBIForm> ui;
    QTimer *TimerFBIShowStatus = nullptr;
    quint64 TotalFileSize = 0;
    quint64 CurrentTransSize = 0;
    quint64 TotalTransSize = 0;
    QString CurrentTimeLeft;
    QString TotalTimeLeft;

    Install::InstallHost *m_host;
    Install::FBITransfer m_transfer;
    Install::FirstActivation *m_firstActivation = nullptr;
    bool m_closePending = false;
    int m_closeResult = QDialog::Rejected;
    bool m_retryPending = false;
    QElapsedTimer m_runClock;
    QElapsedTimer m_fileClock;
};

extern TTransToFBIForm *TransToFBIForm;
