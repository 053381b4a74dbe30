/*
 * A dialog that turns URLs typed one per line in a memo into an encoded list, shows the list's
 * byte size and a QR preview of it, and pushes it over m_link to the host's 3DS address and socket
 * port. An event filter sends PaintBox1's paints and the memo's key presses to the form's
 * handlers. MemoURLChange keeps the preview in step with the text. done() aborts the link and
 * drops the image whether the dialog is accepted, rejected or closed.
 */
#include "install/SendURLFormUnit.h"

#include <QKeyEvent>
#include <QPainter>

#include "install/FileDetails.h"
#include "install/URLList.h"
#include "install/URLListQRCode.h"
#include "platform/Dialogs.h"
#include "platform/SystemCodePage.h"

#include "ui_SendURLForm.h"

using namespace Qt::Literals::StringLiterals;

TSendURLForm *SendURLForm = nullptr;

TSendURLForm::TSendURLForm(Install::InstallHost *host)
    : QDialog(Install::hostWindowOf(host), Install::installWindowFlags())
    , ui(std::make_unique<Ui::SendURLForm>())
    , m_host(host)
{
    // setupUi comes first, so the fixed size is the size the form was laid out with.
    ui->setupUi(this);
    setFixedSize(size());
    ui->PaintBox1->installEventFilter(this);
    ui->MemoURL->installEventFilter(this);
    Install::attachLinkToWindow(m_link, [this](const QString &text) { AddLog(text); });
    FormCreate();
}

TSendURLForm::~TSendURLForm() = default;

QStringList TSendURLForm::memoLines(const QString &text)
{
    // Example: "a\nb\n" splits into "a", "b" and "", and the trailing empty part is dropped,
    // leaving 2 lines. An empty text splits into one empty part, which is dropped, so there are no
    // lines.
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TSendURLForm::FormCreate()
{
    QRCodeBitmap = QImage();
}

void TSendURLForm::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

bool TSendURLForm::event(QEvent *event)
{
    // This runs on every activation, so the focus and the status line are set again each time the
    // window is returned to.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TSendURLForm::done(int result)
{
    // Both close() and the buttons end up here, so FormClose runs before the dialog finishes in
    // each case.
    FormClose();
    QDialog::done(result);
}

bool TSendURLForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->PaintBox1 && event->type() == QEvent::Paint) {
        PaintBox1Paint();
        // Returning true keeps the box's own paint from running; PaintBox1Paint draws the whole
        // box.
        return true;
    }
    if (watched == ui->MemoURL && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        MemoURLKeyDown(key->key(), key->modifiers());
    }
    return QDialog::eventFilter(watched, event);
}

void TSendURLForm::FormShow()
{
    Platform::centreOn(this, parentWidget());
}

void TSendURLForm::FormActivate()
{
    ui->MemoURL->setFocus();
    // With no host, the memo still gets focus but the status line keeps the form's own text.
    if (!m_host)
        return;
    const Install::InstallSettings settings = m_host->installSettings();
    ui->LabelMessage->setText(u"[3DS IP: "_s + settings.remoteIP + u"]  [Socket Port: "_s
                          + QString::number(settings.socketPort) + u"]"_s);
}

void TSendURLForm::FormClose()
{
    // A push still waiting in its pause or connect ends now.
    m_link.abort();
    QRCodeBitmap = QImage();
}

void TSendURLForm::MemoURLKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_A && (shift & Qt::ControlModifier))
        ui->MemoURL->selectAll();
}

void TSendURLForm::MemoURLChange()
{
    const QStringList lines = memoLines(ui->MemoURL->toPlainText());
    // An empty memo also clears the warning flag, so the next list that grows past the limit warns
    // again.
    if (lines.isEmpty()) {
        m_tooManyURLsShown = false;
        QRCodeBitmap = QImage();
        ui->Label5->setText(u"0 Byte"_s);
        ui->PaintBox1->update();
        return;
    }
    const QByteArray text = Install::typedURLListText(lines);
    ui->Label5->setText(QString::number(text.size()) + u" Bytes"_s);
    // A list too long for FBI returns here, so the old preview and the warning flag stay as they
    // were.
    if (!Install::urlListTextFits(text)) {
        Platform::showMessage(u"链接数据量超过了FBI软件规定范围！"_s);
        return;
    }
    // A console scanning the symbol would drop the URLs past its limit
    // without a word. Said once as the list grows past it, not at each key.
    const qsizetype count = Install::typedURLCount(lines);
    // Example with a limit of N: typing the URL that makes N+1 shows the message and sets the
    // flag. Further keys show nothing. Deleting back to N clears the flag, so passing the limit
    // again warns again.
    const bool tooMany = count > Install::URLListMaxURLs;
    if (tooMany && !m_tooManyURLsShown)
        Platform::showMessage(tooManyURLsText(count, u"二维码未显示"_s));
    m_tooManyURLsShown = tooMany;
    // Past the limit the preview is emptied rather than showing a symbol the console would cut.
    QRCodeBitmap = tooMany ? QImage() : Install::urlListQRCodeImage(text);
    ui->PaintBox1->update();
}

QString TSendURLForm::tooManyURLsText(qsizetype count, const QString &notDone)
{
    // %1 is the limit, %2 the count, and %3 the caller's note of what was not done.
    return u"FBI 每次最多接收 %1 个URL，当前列表中有 %2 个URL，%3。请分批发送。"_s.arg(Install::URLListMaxURLs)
        .arg(count)
        .arg(notDone);
}

void TSendURLForm::PaintBox1Paint()
{
    QPainter painter(ui->PaintBox1);
    // The panel's window colour is passed as the background for the scaled, centred symbol.
    Install::paintScaledCentred(painter, ui->PaintBox1->rect(), ui->PanelQRCode->palette().color(QPalette::Window),
                                QRCodeBitmap);
}

void TSendURLForm::RzButtonSendClick()
{
    const QStringList lines = memoLines(ui->MemoURL->toPlainText());
    // With no lines or no host, the click does nothing and shows no message.
    if (lines.isEmpty() || !m_host)
        return;
    const Install::InstallSettings settings = m_host->installSettings();
    // The address is handed over as bytes in the system code page; the port is narrowed to 16
    // bits.
    SendTypedURLList(Platform::toSystemCodePage(settings.remoteIP), quint16(settings.socketPort), lines);
}

void TSendURLForm::RzButtonCloseClick()
{
    close();
}

void TSendURLForm::SendTypedURLList(const QByteArray &ip, quint16 port, const QStringList &lines)
{
    // A click that comes in while pushURLList is pumping events finds this flag set and returns.
    if (m_pushing)
        return;
    // FBI would take the first URLs and drop the rest without a word.
    if (const qsizetype count = Install::typedURLCount(lines); count > Install::URLListMaxURLs) {
        Platform::showMessage(tooManyURLsText(count, u"未发送"_s));
        return;
    }
    m_pushing = true;
    // The flag is cleared once pushURLList returns, whatever its result; the result itself is not
    // used here.
    Install::pushURLList(m_link, ip, port, Install::typedURLListText(lines), Install::URLPushOptions::forTypedList());
    m_pushing = false;
}

void TSendURLForm::AddLog(const QString &text)
{
    Install::appendTransferLog(ui->MemoMessage, text);
}
