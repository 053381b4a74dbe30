#pragma once

#include <memory>

#include <QDialog>
#include <QImage>
#include <QStringList>

#include "install/FBISocketLink.h"
#include "install/InstallHost.h"
#include "install/URLList.h"

class HttpFileServer;

namespace Ui {
class TransToFBI243Form;
} // namespace Ui

// The install window for FBI 2.4.3 and later. From its creation until it
// closes it serves each queued file once over HTTP; when it first becomes
// active it pushes the list of the files' URLs to FBI (ModeIndex 0) or
// shows the list as a QR code for FBI to scan (any other ModeIndex).
//
// The main window creates it, fills FilePathNameList, sets ModeIndex, runs
// it through Platform::execModal and frees it; nothing is read back. The
// addresses and ports come from the main window's FBI page. Its controls
// are the form's (forms/TransToFBI243Form.ui), known by their object names.
class TTransToFBI243Form final : public QDialog
{
    Q_OBJECT

public:
    explicit TTransToFBI243Form(Install::InstallHost *host);
    ~TTransToFBI243Form() override;

    // 0: push the URL list over TCP; any other value: show it as a QR code.
    int ModeIndex = 0;
    // The queue: full path names of the files to offer. The server takes
    // an entry out when its file is requested; from the first activation on
    // this list follows the server's queue.
    QStringList FilePathNameList;

    // The port the file server listens on (0 when it could not start).
    quint16 httpServerPort() const;
    // The QR code of the last QR activation, one pixel per module.
    const QImage &qrCodeBitmap() const { return m_qrCodeBitmap; }
    // The pause after a push and the bound of its delivery, for a caller
    // that wants other values than the defaults.
    Install::URLPushOptions &pushOptions() { return m_pushOptions; }

public slots:
    void RzButtonTransRetryClick();
    void RzButtonCloseClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private slots:
    // The request handler's effects, delivered on the window thread.
    void IdHTTPServerUnknownName();
    void IdHTTPServerFileRequested(const QString &filePathName);
    void IdHTTPServerFileMissing();
    void IdHTTPServerFileSending(const QString &filePathName);
    void IdHTTPServerFileCut();

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();

    void SendURLList(const QByteArray &ip, quint16 port, const QStringList &list);
    void showQRCode(const QByteArray &text);
    void showFileDetails(const QString &path);
    void showTransferView();
    void fitStatusLine();
    void followServerQueue();
    QByteArray urlListText(const QStringList &fileNames) const;
    void AddLog(const QString &text);

    std::unique_ptr<Ui::TransToFBI243Form> ui;
    Install::InstallHost *m_host;
    QStringList FileNameList;
    QStringList MainFormNextGridFileList;
    HttpFileServer *IdHTTPServer = nullptr;
    Install::FBISocketLink m_link;
    Install::URLPushOptions m_pushOptions = Install::URLPushOptions::forFileList();
    quint16 m_httpPort = Install::DefaultHttpPort;
    bool m_queueHandedOver = false;
    bool m_pushing = false;
    QImage m_qrCodeBitmap;
};

extern TTransToFBI243Form *TransToFBI243Form;
