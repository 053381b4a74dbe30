#pragma once

#include <memory>

#include <QDialog>
#include <QImage>
#include <QStringList>

#include "install/FBISocketLink.h"
#include "install/InstallHost.h"

namespace Ui {
class SendURLForm;
} // namespace Ui

// The dialog in which the user types web addresses of CIA files, one per
// line, sees the encoded list's size and QR code, and pushes the list to
// FBI 2.4.3 and later. It takes no input and gives nothing back: the main
// window creates it, runs it through Platform::execModal and frees it. The
// 3DS address and socket port are read from the main window's FBI page.
// Its controls are the form's (forms/SendURLForm.ui), known by their
// object names.
class TSendURLForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TSendURLForm(Install::InstallHost *host);
    ~TSendURLForm() override;

    // The memo's lines as the list is built from them: an empty text has
    // none, and a final line break starts no further line.
    static QStringList memoLines(const QString &text);

    // The preview symbol, one pixel per module; null when there is none.
    const QImage &qrCodeBitmap() const { return QRCodeBitmap; }

public slots:
    void MemoURLChange();
    void RzButtonSendClick();
    void RzButtonCloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    // The key still reaches the memo afterwards.
    void MemoURLKeyDown(int key, Qt::KeyboardModifiers shift);
    void PaintBox1Paint();

    void SendTypedURLList(const QByteArray &ip, quint16 port, const QStringList &lines);
    // Why a list FBI would cut is not sent or shown: `notDone` says which.
    static QString tooManyURLsText(qsizetype count, const QString &notDone);
    void AddLog(const QString &text);

    std::unique_ptr<Ui::SendURLForm> ui;
    Install::InstallHost *m_host;
    QImage QRCodeBitmap;
    // The connection of one push; waits pump events, so a second click
    // during a push is ignored rather than reusing the busy link.
    Install::FBISocketLink m_link;
    bool m_pushing = false;
    // The preview's message on a list FBI would cut has been shown since
    // the list last fitted.
    bool m_tooManyURLsShown = false;
};

extern TSendURLForm *SendURLForm;
