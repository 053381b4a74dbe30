#pragma once

#include <QImage>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "install/FakeFBI.h"
#include "MainFormControls.h"
#include "mainwindow/MainFormUnit.h"
#include "platform/Dialogs.h"
#include "qrcode/ZbarReader.h"

// Helpers shared by the install window tests.
namespace WindowTestSupport {

// The memo's log lines without their "[time] " stamps.
inline QStringList logTexts(const QPlainTextEdit *memo)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
    QStringList lines;
    const QStringList raw = memo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    for (QString line : raw)
        lines.append(line.remove(stamp));
    return lines;
}

// Reads the QR codes in an image of dark modules on light ground; `margin`
// light pixels are added around it as the quiet zone; each pixel is drawn
// `scale` times as large for the decoder.
inline QList<QByteArray> decodeImage(const QImage &image, int margin, int scale)
{
    if (image.isNull() || image.width() != image.height())
        return {};
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int size = grey.width();
    return decodeModules(
        size + 2 * margin,
        [&](int row, int column) {
            const int y = row - margin;
            const int x = column - margin;
            return x >= 0 && y >= 0 && x < size && y < size && qGray(grey.pixel(x, y)) < 128;
        },
        scale);
}

// The peer takes one connection, answers the URL list as FBI does and
// keeps everything sent on it.
inline void receiveOnePush(FakeFBI &peer, QByteArray *received)
{
    peer.start([received](FakeFBI &fbi) {
        bool clean = false;
        const int fd = fbi.accept();
        *received = fbi.answerURLPacket(fd);
        *received += fbi.readToEnd(fd, &clean);
        FakeFBI::closeFd(fd);
    });
}

inline QStringList &connectWarnings()
{
    static QStringList warnings;
    return warnings;
}

inline void recordConnectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QStringLiteral("QObject::connect")))
        connectWarnings().append(message);
}

// Builds a window of the main window; `warnings` receives every connection
// of its layout that found no slot.
template<typename Window>
std::unique_ptr<Window> createWindow(TMainForm *mainWindow, QStringList *warnings)
{
    connectWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordConnectWarnings);
    auto window = std::make_unique<Window>(mainWindow);
    qInstallMessageHandler(previous);
    *warnings = connectWarnings();
    return window;
}

// The main window the install windows read their settings from, with the
// 3DS on 127.0.0.1, and every message box answered and recorded.
struct MainFormFixture
{
    QTemporaryDir dir;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<MainFormControls> controls;
    QStringList messages;

    void setUp()
    {
        main = std::make_unique<TMainForm>(dir.filePath(QStringLiteral("Sorvane.ini")));
        controls = std::make_unique<MainFormControls>(*main);
        controls->RzComboBoxRemoteIP->setEditText(QStringLiteral("127.0.0.1"));
        Platform::setMessageHook([this](const Platform::MessageRequest &request) {
            messages.append(request.text);
            return QMessageBox::Ok;
        });
    }

    void tearDown()
    {
        Platform::setMessageHook({});
        controls.reset();
        main.reset();
    }
};

} // namespace WindowTestSupport
