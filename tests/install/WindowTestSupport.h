#pragma once

#include <memory>

#include <QImage>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "install/InstallFixture.h"
#include "install/FakeFBI.h"
#include "install/FakeInstallHost.h"
#include "install/InstallWindowControls.h"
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

// Builds an install window of `host`; `warnings` receives every connection
// of its layout that found no slot.
template<typename Window>
std::unique_ptr<Window> createWindow(FakeInstallHost *host, QStringList *warnings)
{
    std::unique_ptr<Window> window;
    *warnings = TestSupport::connectionWarnings([&] { window = std::make_unique<Window>(host); });
    return window;
}

// The host the install windows read their settings from, with the 3DS on
// 127.0.0.1, the files of its rows, and every message box answered and
// recorded.
struct HostFixture : FileFixture
{
    FakeInstallHost host;
    QStringList messages;

    void setUp()
    {
        Platform::setMessageHook([this](const Platform::MessageRequest &request) {
            messages.append(request.text);
            return QMessageBox::Ok;
        });
    }

    void tearDown() { Platform::setMessageHook({}); }

    // A row of the host for each content's file, in order.
    void addRows(const QList<QByteArray> &contents)
    {
        for (const QString &path : writeFiles(QStringLiteral("t"), contents))
            host.addRow(path);
    }
};

// The window under test and its controls, built afresh for each test.
template<typename Window, typename Controls>
struct WindowFixture
{
    std::unique_ptr<Window> form;
    std::unique_ptr<Controls> ui;

    // Builds the window of `host`; the connections of its layout that found
    // no slot.
    QStringList open(FakeInstallHost *host)
    {
        QStringList warnings;
        form = createWindow<Window>(host, &warnings);
        ui = std::make_unique<Controls>(*form);
        return warnings;
    }

    void close()
    {
        ui.reset();
        form.reset();
    }
};

} // namespace WindowTestSupport
