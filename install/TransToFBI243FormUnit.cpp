#include "install/TransToFBI243FormUnit.h"

#include "install/FileDetails.h"
#include "install/FirstActivation.h"
#include "install/HttpFileServer.h"
#include "install/URLList.h"
#include "install/URLListQRCode.h"
#include "platform/Dialogs.h"
#include "platform/FileInfo.h"
#include "platform/SystemCodePage.h"

#include "ui_TransToFBI243Form.h"

using namespace Qt::Literals::StringLiterals;

TTransToFBI243Form *TransToFBI243Form = nullptr;

namespace {

const QString TransferCaption = u"CIA文件无线传输中..."_s;
const QString TooLongText = u"链接数据量超过了FBI软件规定范围！"_s;
// The status line may shrink its font down to this to stay whole on its line.
constexpr qreal SmallestStatusPointSize = 6;
const QString FileProblemText = u"当前传送的文件出现问题，请在FBI客户端确认并继续传输下一个文件..."_s;

} // namespace

TTransToFBI243Form::TTransToFBI243Form(Install::InstallHost *host)
    : QDialog(Install::hostWindowOf(host), Install::installWindowFlags())
    , ui(std::make_unique<Ui::TransToFBI243Form>())
    , m_host(host)
{
    ui->setupUi(this);
    setFixedSize(size());
    ui->NextGridFileListTransToFBI->setColumns({
        {Platform::GridColumnKind::Increment, QString(), 35},
        {Platform::GridColumnKind::Text, QString(), 600},
    });
    ui->NextGridFileListTransToFBI->setGridLines(Platform::Grid::GridLines::Horizontal);
    ui->NextGridFileListTransToFBI->setBackgroundColor(QColor(0xFF, 0xFF, 0xE1));
    ui->NextGridFileListTransToFBI->setRowHeight(18); // as the socket push window's
    ui->LabelMessage->installEventFilter(this);
    ui->NextGridFileListTransToFBI->horizontalHeader()->hide();

    Install::attachLinkToWindow(m_link, [this](const QString &text) { AddLog(text); });
    // The work runs after the first activation, so the window is on screen
    // while it pushes; coming back to the window (or closing a message box
    // of it) does not push again.
    new Install::FirstActivation(this, [this] { FormActivate(); });
    FormCreate();
}

TTransToFBI243Form::~TTransToFBI243Form()
{
    FormClose();
}

void TTransToFBI243Form::FormCreate()
{
    IdHTTPServer = new HttpFileServer(this);
    connect(IdHTTPServer, &HttpFileServer::unknownNameRequested, this,
            &TTransToFBI243Form::IdHTTPServerUnknownName);
    connect(IdHTTPServer, &HttpFileServer::fileRequested, this, &TTransToFBI243Form::IdHTTPServerFileRequested);
    connect(IdHTTPServer, &HttpFileServer::fileMissing, this, &TTransToFBI243Form::IdHTTPServerFileMissing);
    connect(IdHTTPServer, &HttpFileServer::fileSending, this, &TTransToFBI243Form::IdHTTPServerFileSending);
    connect(IdHTTPServer, &HttpFileServer::fileCut, this, &TTransToFBI243Form::IdHTTPServerFileCut);
    if (!m_host)
        return;
    const Install::InstallSettings settings = m_host->installSettings();
    m_httpPort = quint16(settings.httpPort);
    IdHTTPServer->setConsoleAddress(settings.remoteIP);
    if (const Platform::Result<void> started = IdHTTPServer->start(settings.computerIP, m_httpPort); !started)
        Platform::showError(started.error().text);
}

quint16 TTransToFBI243Form::httpServerPort() const
{
    return IdHTTPServer->isActive() ? IdHTTPServer->port() : 0;
}

void TTransToFBI243Form::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

bool TTransToFBI243Form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->LabelMessage && event->type() == QEvent::Resize)
        fitStatusLine();
    return QDialog::eventFilter(watched, event);
}

void TTransToFBI243Form::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TTransToFBI243Form::FormShow()
{
    Platform::centreOn(this, parentWidget());
}

void TTransToFBI243Form::FormActivate()
{
    if (!m_host || !IdHTTPServer || m_pushing)
        return;
    ui->MemoMessage->clear();
    ui->RzButtonTransRetry->setEnabled(false);

    // Requests take entries out of the server's queue at any time, so it
    // gets the list once; from then on the window reads the queue back.
    if (!m_queueHandedOver) {
        IdHTTPServer->setQueue(FilePathNameList);
        m_queueHandedOver = true;
    }
    followServerQueue();
    MainFormNextGridFileList = Install::mainFormFilePathNames(*m_host);

    {
        Platform::GridUpdateLocker update(ui->NextGridFileListTransToFBI);
        ui->NextGridFileListTransToFBI->clearRows();
        ui->NextGridFileListTransToFBI->addRows(int(FilePathNameList.size()));
        for (int i = 0; i < FilePathNameList.size(); ++i)
            ui->NextGridFileListTransToFBI->setCellText(i, 1, FilePathNameList.at(i));
    }
    // Every file may have been fetched before a Retry: nothing to show.
    if (!FilePathNameList.isEmpty())
        showFileDetails(FilePathNameList.first());

    const Install::InstallSettings settings = m_host->installSettings();
    const QString version = settings.fbiVersionText;
    const QString remoteIP = settings.remoteIP;
    const QString computerIP = settings.computerIP;
    const int socketPort = settings.socketPort;
    const int httpPort = settings.httpPort;
    if (ModeIndex == 0) {
        setWindowTitle(TransferCaption);
        ui->PanelQRCode->hide();
        ui->PanelTrans->show();
        ui->LabelMessage->setText(u"[FBI Version: "_s + version + u"]  [3DS IP: "_s + remoteIP + u"]  [Socket Port: "_s
                              + QString::number(socketPort) + u"]  [Server IP: "_s + computerIP
                              + u"]  [HTTP Port: "_s + QString::number(httpPort) + u"]"_s);
        fitStatusLine();
        SendURLList(Platform::toSystemCodePage(remoteIP), quint16(socketPort), FileNameList);
        return;
    }
    setWindowTitle(u"生成 QR Code"_s);
    ui->PanelTrans->hide();
    ui->PanelQRCode->show();
    ui->LabelMessage->setText(u"[FBI Version: "_s + version + u"]  [3DS IP: "_s + remoteIP + u"]  [Server IP: "_s
                          + computerIP + u"]  [HTTP Port: "_s + QString::number(httpPort) + u"]"_s);
    fitStatusLine();
    const QByteArray text = urlListText(FileNameList);
    if (!Install::urlListTextFits(text)) {
        Platform::showMessage(TooLongText);
        return;
    }
    showQRCode(text);
}

void TTransToFBI243Form::FormClose()
{
    // The server stops before anything it reads goes away; requests that
    // wait for this thread are released, not waited for.
    if (IdHTTPServer)
        IdHTTPServer->stop();
    m_link.abort();
}

QByteArray TTransToFBI243Form::urlListText(const QStringList &fileNames) const
{
    // The port the server really listens on, which is the one set at creation.
    const quint16 port = IdHTTPServer->isActive() ? IdHTTPServer->port() : m_httpPort;
    return Install::fileURLListText(m_host->installSettings().computerIP, port, fileNames);
}

void TTransToFBI243Form::SendURLList(const QByteArray &ip, quint16 port, const QStringList &list)
{
    ui->RzButtonTransRetry->setEnabled(false);
    // FBI would drop the URLs past its limit without a word: they wait for
    // Retry, which sends what is still queued. Built before the push pumps
    // events, as requests may change the list then.
    const QByteArray text = urlListText(list.mid(0, Install::URLListMaxURLs));
    const bool filesLeft = list.size() > Install::URLListMaxURLs;
    m_pushing = true;
    const Install::URLPushResult result = Install::pushURLList(m_link, ip, port, text, m_pushOptions);
    m_pushing = false;
    if (result == Install::URLPushResult::ConnectFailed
        || (filesLeft && result != Install::URLPushResult::TooLong))
        ui->RzButtonTransRetry->setEnabled(true);
}

void TTransToFBI243Form::showQRCode(const QByteArray &text)
{
    m_qrCodeBitmap = Install::urlListQRCodeImage(text);
    if (m_qrCodeBitmap.isNull()) {
        ui->ImageQRCode->clear();
        return;
    }
    // As large as the image area allows, square, with its quiet zone; the
    // default scaling keeps module edges sharp.
    ui->ImageQRCode->setPixmap(QPixmap::fromImage(
        Install::withQuietZone(m_qrCodeBitmap).scaled(ui->ImageQRCode->size(), Qt::KeepAspectRatio)));
    ui->ImageQRCode->repaint();
}

void TTransToFBI243Form::showFileDetails(const QString &path)
{
    const int row = int(Install::indexOfName(MainFormNextGridFileList, path));
    const Install::FileDetails details =
        Install::fileDetailsOfRow(*m_host, row, path, Platform::fileSize(path));
    ui->ImageIcon->setPixmap(details.icon);
    ui->ImageIcon->repaint();
    ui->RzLabelFileGameName->setText(details.gameName);
    ui->RzLabelFileGameName->repaint();
    ui->RzLabelProductCode->setText(details.productCode);
    ui->RzLabelProductCode->repaint();
    ui->RzLabelFilePathName->setText(details.filePathName);
    ui->RzLabelFilePathName->repaint();
}

void TTransToFBI243Form::showTransferView()
{
    if (!ui->PanelQRCode->isVisible())
        return;
    ui->PanelQRCode->hide();
    ui->PanelTrans->show();
    setWindowTitle(TransferCaption);
}

// The window has a fixed size and the status line one line: where the font
// in use is wider than the one the form was laid out with, the line gets a
// smaller size rather than lose its end.
void TTransToFBI243Form::fitStatusLine()
{
    const int width = ui->LabelMessage->contentsRect().width();
    if (width <= 0)
        return;
    QFont lineFont = font();
    const QString text = ui->LabelMessage->text();
    while (lineFont.pointSizeF() - 0.5 >= SmallestStatusPointSize
           && QFontMetrics(lineFont).horizontalAdvance(text) > width)
        lineFont.setPointSizeF(lineFont.pointSizeF() - 0.5);
    ui->LabelMessage->setFont(lineFont);
}

void TTransToFBI243Form::followServerQueue()
{
    FilePathNameList = IdHTTPServer->queuedFilePathNames();
    FileNameList.clear();
    for (const QString &path : std::as_const(FilePathNameList))
        FileNameList.append(HttpFileServer::fileNamePart(path));
}

void TTransToFBI243Form::IdHTTPServerUnknownName()
{
    AddLog(FileProblemText);
}

void TTransToFBI243Form::IdHTTPServerFileRequested(const QString &filePathName)
{
    followServerQueue();
    showTransferView();
    if (m_host)
        showFileDetails(filePathName);
}

void TTransToFBI243Form::IdHTTPServerFileMissing()
{
    AddLog(u"当前传送的文件不存在，请在FBI客户端确认并继续传输下一个文件..."_s);
}

void TTransToFBI243Form::IdHTTPServerFileSending(const QString &filePathName)
{
    AddLog(u"正在发送文件 "_s + filePathName);
}

// The file became shorter while it was sent: FBI got a cut reply.
void TTransToFBI243Form::IdHTTPServerFileCut()
{
    AddLog(FileProblemText);
}

void TTransToFBI243Form::RzButtonTransRetryClick()
{
    FormActivate();
}

void TTransToFBI243Form::RzButtonCloseClick()
{
    close();
}

void TTransToFBI243Form::Button1Click()
{
    close();
}

void TTransToFBI243Form::AddLog(const QString &text)
{
    Install::appendTransferLog(ui->MemoMessage, text);
}
