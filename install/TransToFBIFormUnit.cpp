/*
 * Sends queued files to FBI over a socket and shows their progress. FileListIndexList holds the
 * host file list's row numbers as text. FormActivate builds the grey queue grid from it, adds up
 * the file sizes and runs m_transfer with the host's FBI settings. m_transfer is built with the
 * window itself, and during a run the window's report methods (fileOpened, chunkSent, fileSent,
 * fileFailed, log, pumpEvents and others) update the labels, the progress bars and the host's row
 * cells. A one-second timer copies the time-left texts and elapsed clocks into their labels. Close
 * and Retry that arrive during a run are recorded and carried out after run() returns.
 */
#include "install/TransToFBIFormUnit.h"

#include <exception>

#include <QCoreApplication>
#include <QPalette>
#include <QTimer>

#include "install/FileDetails.h"
#include "install/FirstActivation.h"
#include "platform/Dialogs.h"
#include "platform/FileInfo.h"
#include "platform/Grid.h"
#include "platform/SystemCodePage.h"

#include "ui_TransToFBIForm.h"

using namespace Qt::Literals::StringLiterals;
using Install::FBITransferTexts;

TTransToFBIForm *TransToFBIForm = nullptr;

namespace {

// Column indices of the queue grid: the row counter and the file path.
enum QueueColumn : int { QueueColumnNumber = 0, QueueColumnPath = 1 };

// Queue rows still to go are grey; a sent row turns to the window-text colour.
QColor pendingColor() { return QColor(Qt::gray); }

QString elapsedText(const QElapsedTimer &clock)
{
    // An invalid clock reads as zero seconds. Otherwise milliseconds become seconds, so 90500 ms
    // is passed on as 90.5.
    return u"已用时间："_s + Install::timeLeftText(clock.isValid() ? double(clock.elapsed()) / 1000.0 : 0.0);
}

} // namespace

TTransToFBIForm::TTransToFBIForm(Install::InstallHost *host)
    : QDialog(Install::hostWindowOf(host), Install::installWindowFlags() | Qt::WindowTitleHint)
    , ui(std::make_unique<Ui::TransToFBIForm>())
    , m_host(host)
    , m_transfer(*this)
{
    ui->setupUi(this);
    setFixedSize(size());

    // The same tooltip-base colour is used for the grid background and the log memo's base.
    const QColor infoColor = palette().color(QPalette::ToolTipBase);
    Platform::GridColumn number;
    number.kind = Platform::GridColumnKind::Increment;
    number.width = 35;
    number.alignment = Qt::AlignCenter;
    Platform::GridColumn path;
    path.kind = Platform::GridColumnKind::Text;
    path.width = 600;
    ui->NextGridFileListTransToFBI->setColumns({number, path});
    ui->NextGridFileListTransToFBI->setGridLines(Platform::Grid::GridLines::Horizontal);
    ui->NextGridFileListTransToFBI->setBackgroundColor(infoColor);
    ui->NextGridFileListTransToFBI->setRowHeight(18);

    QPalette memo = ui->MemoMessage->palette();
    memo.setColor(QPalette::Base, infoColor);
    ui->MemoMessage->setPalette(memo);

    CurrentTimeLeft = FBITransferTexts::idleTimeLeft();
    TotalTimeLeft = FBITransferTexts::idleTimeLeft();

    // The timer ticks every 1000 ms from construction until the window goes, and shows the idle
    // texts until a run sets others.
    TimerFBIShowStatus = new QTimer(this);
    TimerFBIShowStatus->setObjectName(u"TimerFBIShowStatus"_s);
    TimerFBIShowStatus->setInterval(1000);
    connect(TimerFBIShowStatus, &QTimer::timeout, this, &TTransToFBIForm::TimerFBIShowStatusTimer);
    TimerFBIShowStatus->start();

    // The first activation starts the first run, once the window is up;
    // later runs come from Retry, so focus coming back to the window never
    // sends the queue again.
    m_firstActivation = new Install::FirstActivation(this, [this] { FormActivate(); });
}

TTransToFBIForm::~TTransToFBIForm() = default;

void TTransToFBIForm::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TTransToFBIForm::FormShow()
{
    Platform::centreOn(this, parentWidget());
}

void TTransToFBIForm::FormActivate()
{
    // A Retry during a run is held back in RzButtonTransRetryClick and never reaches this point,
    // so this guard covers activations that arrive while pumpEvents runs.
    if (m_transfer.isRunning() || !m_host)
        return;
    // This marks the first activation as done even when the call came from Retry.
    m_firstActivation->markDone();
    ui->MemoMessage->clear();
    ui->RzProgressBarCurrentFile->setValue(0);
    ui->RzProgressBarTotalFile->setValue(0);
    ui->RzLabelCurrentTransSize->setText(u"已传输：0.00MB"_s);
    ui->RzLabelTotalTransSize->setText(u"已传输：0.00MB"_s);
    ui->RzLabelCurrentTimePast->setText(u"已用时间：00:00:00"_s);
    ui->RzLabelTotalTimePast->setText(u"已用时间：00:00:00"_s);
    // Invalid clocks make the timer leave the elapsed labels alone until TransferFiles starts the
    // run clock.
    m_runClock.invalidate();
    m_fileClock.invalidate();
    CurrentTimeLeft = FBITransferTexts::idleTimeLeft();
    TotalTimeLeft = FBITransferTexts::idleTimeLeft();
    ui->RzLabelCurrentSpeed->setText(FBITransferTexts::idleCurrentSpeed());
    ui->RzLabelAverageSpeed->setText(FBITransferTexts::idleAverageSpeed());

    TotalFileSize = 0;
    Platform::Grid *queue = ui->NextGridFileListTransToFBI;
    {
        Platform::GridUpdateLocker lock(queue);
        queue->clearRows();
        queue->addRows(int(FileListIndexList.size()));
        for (int i = 0; i < FileListIndexList.size(); ++i) {
            // queueRow maps queue index i to the host's row; after a Retry only the entries not
            // yet sent remain.
            const QString path = m_host->rowFilePathName(queueRow(i));
            queue->setCellText(i, QueueColumnPath, path);
            queue->setRowTextColor(i, pendingColor());
            // The total covers every queued file and is shown below.
            TotalFileSize += Platform::fileSize(path);
        }
    }

    // With an empty queue, the file details keep whatever they showed before.
    if (!FileListIndexList.isEmpty()) {
        const int row = queueRow(0);
        const QString path = m_host->rowFilePathName(row);
        showFileDetails(row, path, Platform::fileSize(path));
    }
    ui->RzLabelTotalFileSize->setText(u"大小："_s + Platform::fileSizeBytesToStr(TotalFileSize));

    const Install::InstallSettings settings = m_host->installSettings();
    const auto port = quint16(settings.socketPort);
    // The buffer size in KiB is narrowed to 16 bits, like the port.
    const auto bufKB = quint16(settings.bufferKiB);
    ui->LabelMessage->setText(u"[FBI Version: "_s + settings.fbiVersionText + u"]  [3DS IP: "_s + settings.remoteIP
                          + u"]  [Socket Port: "_s + QString::number(settings.socketPort) + u"]  [Buffer Size: "_s
                          + QString::number(settings.bufferKiB) + u"KB]"_s);

    const auto format = Install::wireFormatForVersionIndex(settings.fbiVersionIndex);
    // A version index without a wire format starts no transfer; the window shows only the reset
    // labels and the status line.
    if (format)
        TransferFiles(Platform::toSystemCodePage(settings.remoteIP), port, bufKB, *format);
}

void TTransToFBIForm::TransferFiles(const QByteArray &IP, quint16 Port, quint16 BufKB,
                                    Install::FBIWireFormat format)
{
    Install::FBITransferSettings settings;
    settings.ip = IP;
    settings.port = Port;
    settings.bufKB = BufKB;
    settings.format = format;

    QStringList paths;
    paths.reserve(FileListIndexList.size());
    for (int i = 0; i < FileListIndexList.size(); ++i)
        paths.append(m_host->rowFilePathName(queueRow(i)));

    // The totals and the run clock are reset here; the file clock starts in fileOpened.
    TotalTransSize = 0;
    CurrentTransSize = 0;
    ui->RzProgressBarTotalFile->setValue(0);
    m_runClock.start();
    try {
        // run() returns only when the run is over. Everything below it, including the deferred
        // close and retry, waits for that.
        m_transfer.run(settings, paths);
    } catch (const std::exception &error) {
        // After an exception the error is shown; the failed list is worked out again below in
        // either case.
        TransFailFileIndexList = Install::unsentQueueEntries(FileListIndexList);
        Platform::showError(QString::fromLocal8Bit(error.what()));
    }
    m_runClock.invalidate();
    m_fileClock.invalidate();
    TransFailFileIndexList = Install::unsentQueueEntries(FileListIndexList);
    emit transferFinished();

    // Requests that came while the run was under way.
    if (m_closePending) {
        m_closePending = false;
        m_retryPending = false;
        QDialog::done(m_closeResult);
    } else if (m_retryPending) {
        m_retryPending = false;
        // The retry is queued so it starts from the event loop after this call has returned, not
        // nested inside it.
        QMetaObject::invokeMethod(this, &TTransToFBIForm::RzButtonTransRetryClick, Qt::QueuedConnection);
    }
}

int TTransToFBIForm::queueRow(int index) const
{
    bool ok = false;
    // value() gives an empty string for an index past the list. Example: "7" gives 7, while an
    // empty or non-numeric entry gives -1.
    const int row = FileListIndexList.value(index).toInt(&ok);
    return ok ? row : -1;
}

void TTransToFBIForm::showFileDetails(int row, const QString &path, quint64 size)
{
    const Install::FileDetails details = Install::fileDetailsOfRow(*m_host, row, path, size);
    ui->ImageIcon->setPixmap(details.icon);
    ui->RzLabelFileGameName->setText(details.gameName);
    ui->RzLabelProductCode->setText(details.productCode);
    ui->RzLabelFilePathName->setText(details.filePathName);
    ui->RzLabelCurrentFileSize->setText(u"大小："_s + Platform::fileSizeBytesToStr(size));
}

void TTransToFBIForm::setTexts(const FBITransferTexts &texts)
{
    ui->RzLabelCurrentSpeed->setText(texts.currentSpeed);
    ui->RzLabelAverageSpeed->setText(texts.averageSpeed);
    // The time-left texts are only stored here; the timer shows them at its next tick, up to a
    // second later.
    CurrentTimeLeft = texts.currentTimeLeft;
    TotalTimeLeft = texts.totalTimeLeft;
}

void TTransToFBIForm::done(int result)
{
    if (m_transfer.isRunning()) {
        // Cutting the connection now could leave FBI with part of a file,
        // or fail one it is about to install: the run goes on, and the
        // window goes once it has returned.
        m_closePending = true;
        // If several closes arrive during a run, the last result is the one used.
        m_closeResult = result;
        return;
    }
    QDialog::done(result);
}

void TTransToFBIForm::RzButtonCloseClick()
{
    // reject() goes through done(), so during a run it is deferred as well.
    reject();
}

void TTransToFBIForm::RzButtonTransAbortClick()
{
    m_transfer.abort();
}

void TTransToFBIForm::RzButtonTransRetryClick()
{
    if (m_transfer.isRunning()) {
        // After Abort the run ends at its next step; the queue must not
        // change under it, so the retry follows the run.
        m_retryPending = true;
        return;
    }
    // Sent entries are dropped so that FormActivate rebuilds the queue from the files still to go.
    Install::removeSentQueueEntries(FileListIndexList);
    FormActivate();
}

void TTransToFBIForm::TimerFBIShowStatusTimer()
{
    ui->RzLabelCurrentTimeLeft->setText(CurrentTimeLeft);
    ui->RzLabelTotalTimeLeft->setText(TotalTimeLeft);
    // Elapsed labels change only while a run clock is valid; the file clock reads as zero until
    // the first file opens.
    if (m_runClock.isValid()) {
        ui->RzLabelTotalTimePast->setText(elapsedText(m_runClock));
        ui->RzLabelCurrentTimePast->setText(elapsedText(m_fileClock));
    }
}

void TTransToFBIForm::log(const QString &text)
{
    Install::appendTransferLog(ui->MemoMessage, text);
}

void TTransToFBIForm::showMessage(const QString &text)
{
    Platform::showMessage(text);
}

void TTransToFBIForm::pumpEvents()
{
    // Handles waiting events, such as clicks and timer ticks, which is how Abort, Retry and close
    // reach the window during a run.
    QCoreApplication::processEvents();
}

void TTransToFBIForm::setRetryEnabled(bool enabled)
{
    ui->RzButtonTransRetry->setEnabled(enabled);
}

void TTransToFBIForm::setAbortEnabled(bool enabled)
{
    ui->RzButtonTransAbort->setEnabled(enabled);
}

void TTransToFBIForm::fileOpened(int index, const QString &path, quint64 size)
{
    const int row = queueRow(index);
    // The counters and progress of each file start again from zero; the host row turns to Sending
    // and keeps its percent.
    CurrentTransSize = 0;
    ui->RzProgressBarCurrentFile->setValue(0);
    m_fileClock.start();
    showFileDetails(row, path, size);
    m_host->setRowTransferCells(row, Install::TransferState::Sending, std::nullopt);
}

void TTransToFBIForm::chunkSent(const Install::FBITransferProgress &progress)
{
    CurrentTransSize = progress.fileSent;
    TotalTransSize = progress.totalSent;
    ui->RzLabelCurrentTransSize->setText(u"已传输："_s + Platform::fileSizeBytesToStr(CurrentTransSize));
    ui->RzLabelTotalTransSize->setText(u"已传输："_s + Platform::fileSizeBytesToStr(TotalTransSize));
    ui->RzProgressBarCurrentFile->setValue(progress.filePercent);
    ui->RzProgressBarTotalFile->setValue(progress.totalPercent);
    setTexts(progress.texts);
    // Only the percent cell of the host row changes; its state stays as it is.
    m_host->setRowTransferCells(queueRow(progress.index), std::nullopt, progress.filePercent);
}

void TTransToFBIForm::progressChanged(const Install::FBITransferProgress &progress)
{
    // A progress report is handled exactly like a sent chunk.
    chunkSent(progress);
}

void TTransToFBIForm::textsChanged(const FBITransferTexts &texts)
{
    setTexts(texts);
}

void TTransToFBIForm::fileSent(int index)
{
    // The row is read before the entry is overwritten with the sent marker. The bounds check keeps
    // an out-of-range index from writing.
    const int row = queueRow(index);
    if (index >= 0 && index < FileListIndexList.size())
        FileListIndexList[index] = QStringView(Install::SentQueueEntry).toString();
    // The grid row leaves the pending grey for the window-text colour.
    ui->NextGridFileListTransToFBI->setRowTextColor(index, palette().color(QPalette::WindowText));
    m_host->setRowTransferCells(row, Install::TransferState::Sent, std::nullopt);
}

void TTransToFBIForm::fileFailed(int index)
{
    // A failed file's host row goes back to Ready, with its percent set to 0.
    m_host->setRowTransferCells(queueRow(index), Install::TransferState::Ready, 0);
}
