/*
 * Tests the form that sends a typed URL list to FBI, both as a QR preview and as a socket push.
 * The host fixture is built once per run, while the form is opened in init and closed in cleanup,
 * so every test starts with a fresh window and an empty messages list. Each test types into the
 * URL memo, then checks the byte label, the QR bitmap and the recorded messages. When a test
 * sends, it first points the host's socket port at a FakeFBI, arms it to receive, and then clicks
 * send.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "install/LogTexts.h"
#include "install/FakeFBI.h"
#include "install/SendURLFormUnit.h"
#include "install/URLList.h"
#include "install/WindowTestSupport.h"
#include "platform/Dialogs.h"

using namespace Qt::Literals::StringLiterals;
using namespace LogTexts;

class TestSendURLForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // setUp only runs once the fixture's temporary directory exists.
        QVERIFY(m_fixture.dir.isValid());
        m_fixture.setUp();
    }

    void cleanupTestCase() { m_fixture.tearDown(); }

    void init()
    {
        // Cleared before opening, so each test sees only messages raised by its own steps.
        m_messages.clear();
        // Any warning from opening the form fails the test before it runs.
        const QStringList warnings = m_window.open(&m_host);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    void cleanup() { m_window.close(); }

    void layoutAndActivation()
    {
        QCOMPARE(m_form->windowTitle(), u"给 FBI 2.4.3 以上版本发送URL"_s);
        QCOMPARE(m_form->size(), QSize(800, 397));
        QCOMPARE(m_ui->Label5->text(), u"0 Byte"_s);
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // The IP and port line is only checked after the window is active, which is when the form
        // fills it in.
        QCOMPARE(m_ui->LabelMessage->text(), u"[3DS IP: 127.0.0.1]  [Socket Port: 5000]"_s);
        QVERIFY(m_ui->MemoURL->hasFocus());
    }

    void byteCount_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << QString() << u"0 Byte"_s;
        QTest::newRow("one character") << u"a"_s << u"2 Bytes"_s;
        QTest::newRow("blank line kept") << u"a\n\nb"_s << u"5 Bytes"_s;
        // A final break adds no empty line, so "a\n" counts as "a" plus one break, 2 bytes, the
        // same as "a".
        QTest::newRow("final break adds no line") << u"a\n"_s << u"2 Bytes"_s;
        // "a", "b", ".cia", two spaces of 3 bytes, two characters of 9, "\n".
        QTest::newRow("spaces and Chinese") << u"a b 中文.cia"_s << u"31 Bytes"_s;
        // The percent sign is encoded again: "a", "%2520", "b" and "\n" make 1+5+1+1 = 8 bytes.
        QTest::newRow("encoded again") << u"a%20b"_s << u"8 Bytes"_s;
    }

    void byteCount()
    {
        QFETCH(QString, memo);
        QFETCH(QString, label);
        m_ui->MemoURL->setPlainText(memo);
        QCOMPARE(m_ui->Label5->text(), label);
        // A symbol exists exactly when the memo holds text.
        QCOMPARE(m_form->qrCodeBitmap().isNull(), memo.isEmpty());
        QVERIFY(m_messages.isEmpty());
    }

    void previewShowsTheList()
    {
        const QStringList lines{u"http://example.org/游戏 1.cia"_s, u"http://example.org/b.cia"_s};
        m_ui->MemoURL->setPlainText(lines.join(u'\n'));
        const QByteArray text = Install::typedURLListText(lines);
        // The bitmap decodes back to exactly the bytes typedURLListText makes from the lines,
        // Chinese and space included.
        QCOMPARE(WindowTestSupport::decodeImage(m_form->qrCodeBitmap(), 4, 4), QList<QByteArray>{text});

        // What the paint box draws is the same symbol, scaled and centred.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        const QImage drawn = m_ui->PaintBox1->grab().toImage();
        const int side = qMin(drawn.width(), drawn.height());
        // The paint box need not be square, so only its centred square is cut out and decoded.
        const QImage square = drawn.copy((drawn.width() - side) / 2, (drawn.height() - side) / 2, side, side);
        QCOMPARE(WindowTestSupport::decodeImage(square, 16, 1), QList<QByteArray>{text});

        // Emptying the memo empties the preview.
        m_ui->MemoURL->clear();
        QVERIFY(m_form->qrCodeBitmap().isNull());
        const QImage blank = m_ui->PaintBox1->grab().toImage();
        // With no symbol, the centre pixel shows the panel's own window colour, so nothing is
        // drawn.
        QCOMPARE(blank.pixelColor(blank.width() / 2, blank.height() / 2),
                 m_ui->PanelQRCode->palette().color(QPalette::Window));
    }

    void limit_data()
    {
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<bool>("tooLong");
        QTest::newRow("one byte short") << int(Install::URLListTextLimit - 2) << false;
        // A line of L characters counts L+1 bytes. L = limit-2 gives limit-1 bytes, which fits,
        // and L = limit-1 reaches the limit itself, which is refused.
        QTest::newRow("at the limit") << int(Install::URLListTextLimit - 1) << true;
    }

    void limit()
    {
        QFETCH(int, lineLength);
        QFETCH(bool, tooLong);
        m_ui->MemoURL->setPlainText(u"short"_s);
        // Kept so the too-long case can show that the earlier symbol stays.
        const QImage before = m_form->qrCodeBitmap();
        m_ui->MemoURL->setPlainText(QString(lineLength, u'a'));
        QCOMPARE(m_ui->Label5->text(), QString::number(lineLength + 1) + u" Bytes"_s);
        QCOMPARE(m_messages, tooLong ? QStringList{u"链接数据量超过了FBI软件规定范围！"_s} : QStringList{});
        // Too long keeps the last symbol; fitting but too big for QR shows none.
        QCOMPARE(m_form->qrCodeBitmap(), tooLong ? before : QImage());

        FakeFBI peer;
        m_host.settings.socketPort = peer.port();
        if (tooLong) {
            m_ui->RzButtonSend->click();
            // A refused list opens no connection and writes no log line.
            QVERIFY(peer.noFurtherConnection(0));
            QVERIFY(m_ui->MemoMessage->toPlainText().isEmpty());
            return;
        }
        QByteArray received;
        // The receiver is armed before the click so the push is caught.
        WindowTestSupport::receiveOnePush(peer, &received);
        m_ui->RzButtonSend->click();
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u'\n')));
        // The packet carries the text plus five bytes more.
        QCOMPARE(received.size(), lineLength + 1 + 5);
    }

    void pushSendsTheTypedList()
    {
        FakeFBI peer;
        m_host.settings.socketPort = peer.port();
        // The blank middle line must reach FBI as an empty entry, not be dropped.
        const QString memo = u"http://example.org/a b.cia\n\nhttp://example.org/中.cia"_s;
        QByteArray received;
        WindowTestSupport::receiveOnePush(peer, &received);
        m_form->show();
        m_ui->MemoURL->setPlainText(memo);
        m_ui->RzButtonSend->click();
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u'\n')));
        const QStringList lines{u"http://example.org/a b.cia"_s, QString(), u"http://example.org/中.cia"_s};
        QCOMPARE(received, Install::URLListPacket(Install::typedURLListText(lines)).value());
        QCOMPARE(WindowTestSupport::logTexts(m_ui->MemoMessage), (QStringList{Connecting, Connected, URLSent}));
        QVERIFY(m_form->isVisible());
        // Sending leaves the memo text and the window as they were.
        QCOMPARE(m_ui->MemoURL->toPlainText(), memo);
    }

    // FBI takes at most 128 URLs of a list and drops the rest without a
    // word, and it makes an entry of every line, a blank one too: a list it
    // would cut is neither sent nor shown as a QR code, and the user keeps
    // the text to split it. Blank lines after the last URL cut nothing.
    void urlCount_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<int>("count"); // the entries FBI would make up to the last URL

        // Builds count numbered URLs from first on, joined by the given break, so rows can mix LF
        // and CRLF.
        const auto urls = [](int first, int count, const QString &lineBreak = u"\n"_s) {
            QStringList lines;
            for (int i = first; i < first + count; ++i)
                lines.append(u"http://e.org/%1.cia"_s.arg(i));
            return lines.join(lineBreak);
        };
        QTest::newRow("128") << urls(0, 128) << 128;
        QTest::newRow("129") << urls(0, 129) << 129;
        // A leading blank line is an entry, so 128 URLs make 129.
        QTest::newRow("128, blank first line") << u"\n"_s + urls(0, 128) << 129;
        QTest::newRow("128, blank middle line") << urls(0, 64) + u"\n\n"_s + urls(64, 64) << 129;
        QTest::newRow("128, blank middle line, CRLF")
            << urls(0, 64, u"\r\n"_s) + u"\r\n\r\n"_s + urls(64, 64, u"\r\n"_s) << 129;
        QTest::newRow("127, blank middle line") << urls(0, 64) + u"\n\n"_s + urls(64, 63) << 128;
        QTest::newRow("128, blank lines after the last")
            << urls(0, 128) + u"\n\n \n\n"_s << 128;
        QTest::newRow("128, blank lines after the last, CRLF")
            << urls(0, 128, u"\r\n"_s) + u"\r\n\r\n\r\n"_s << 128;
    }

    void urlCount()
    {
        QFETCH(QString, memo);
        QFETCH(int, count);
        // The expected outcome comes from the same URLListMaxURLs constant the form checks
        // against.
        const bool fits = count <= int(Install::URLListMaxURLs);
        const QString notShown =
            u"FBI 每次最多接收 128 个URL，当前列表中有 %1 个URL，二维码未显示。请分批发送。"_s.arg(count);
        const QString notSent = u"FBI 每次最多接收 128 个URL，当前列表中有 %1 个URL，未发送。请分批发送。"_s.arg(count);

        FakeFBI peer;
        m_host.settings.socketPort = peer.port();
        m_ui->MemoURL->setPlainText(memo);
        // Read back after setting, so the later checks compare against what the memo actually
        // holds.
        const QString kept = m_ui->MemoURL->toPlainText();
        QCOMPARE(m_messages, fits ? QStringList{} : QStringList{notShown});
        QCOMPARE(m_form->qrCodeBitmap().isNull(), !fits);

        QByteArray received;
        if (fits)
            WindowTestSupport::receiveOnePush(peer, &received);
        m_ui->RzButtonSend->click();
        QCOMPARE(m_ui->MemoURL->toPlainText(), kept);
        if (!fits) {
            QVERIFY(peer.noFurtherConnection(0));
            // Sending a list that is too long adds its own message after the preview's.
            QCOMPARE(m_messages, (QStringList{notShown, notSent}));
            QVERIFY(m_ui->MemoMessage->toPlainText().isEmpty());
            return;
        }
        peer.finish();
        QVERIFY2(peer.errors().isEmpty(), qPrintable(peer.errors().join(u'\n')));
        // The expected bytes use the form's own memoLines split, so CRLF rows are compared as the
        // form splits them.
        const QByteArray text = Install::typedURLListText(TSendURLForm::memoLines(kept));
        QCOMPARE(received, Install::URLListPacket(text).value());
        QCOMPARE(WindowTestSupport::logTexts(m_ui->MemoMessage), (QStringList{Connecting, Connected, URLSent}));
        QVERIFY(m_messages.isEmpty());
    }

    // The preview's message comes once as the list grows past FBI's limit,
    // not at every key while it stays there, and again after it fitted.
    void tooManyURLsPreview()
    {
        // Plain numbered lines are enough; the limit counts lines, not URL syntax.
        QStringList lines;
        for (int i = 0; i < 129; ++i)
            lines.append(QString::number(i));
        const QString notShown = u"FBI 每次最多接收 128 个URL，当前列表中有 129 个URL，二维码未显示。请分批发送。"_s;
        m_ui->MemoURL->setPlainText(lines.join(u'\n'));
        QCOMPARE(m_messages, QStringList{notShown});
        QVERIFY(m_form->qrCodeBitmap().isNull());
        m_ui->MemoURL->moveCursor(QTextCursor::Start);
        m_ui->MemoURL->insertPlainText(u"x"_s);
        // Editing while still over the limit adds no second message.
        QCOMPARE(m_messages, QStringList{notShown});
        QVERIFY(m_form->qrCodeBitmap().isNull());

        lines.removeLast();
        m_ui->MemoURL->setPlainText(lines.join(u'\n'));
        QCOMPARE(WindowTestSupport::decodeImage(m_form->qrCodeBitmap(), 4, 4),
                 QList<QByteArray>{Install::typedURLListText(lines)});
        lines.append(u"128"_s);
        m_ui->MemoURL->setPlainText(lines.join(u'\n'));
        // Growing past the limit again repeats the message.
        QCOMPARE(m_messages, (QStringList{notShown, notShown}));
        QVERIFY(m_form->qrCodeBitmap().isNull());
    }

    void unreachableAndEmpty()
    {
        // A closed port makes the connection attempt fail.
        m_host.settings.socketPort = FakeFBI::closedPort();
        m_ui->RzButtonSend->click(); // empty memo: nothing at all
        QVERIFY(m_ui->MemoMessage->toPlainText().isEmpty());
        m_ui->MemoURL->setPlainText(u"http://example.org/a.cia"_s);
        m_ui->RzButtonSend->click();
        // A failed connection only shows in the log, with no dialog message.
        QCOMPARE(WindowTestSupport::logTexts(m_ui->MemoMessage), (QStringList{Connecting, ConnectFailed}));
        QVERIFY(m_messages.isEmpty());
    }

    void ctrlASelectsAll()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_ui->MemoURL->setPlainText(u"http://example.org/a.cia"_s);
        QTest::keyClick(m_ui->MemoURL, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selects the whole memo.
        QCOMPARE(m_ui->MemoURL->textCursor().selectedText(), u"http://example.org/a.cia"_s);
        QTest::keyClick(m_ui->MemoURL, Qt::Key_End);
        QTest::keyClicks(m_ui->MemoURL, u"a"_s);
        // After select-all, End still moves the cursor, so typing appends instead of replacing.
        QCOMPARE(m_ui->MemoURL->toPlainText(), u"http://example.org/a.ciaa"_s);
    }

private:
    WindowTestSupport::HostFixture m_fixture;
    // These reference members alias fields of the fixtures and are declared after them, so they
    // bind to fields that are already built.
    FakeInstallHost &m_host = m_fixture.host;
    WindowTestSupport::WindowFixture<TSendURLForm, SendURLFormControls> m_window;
    std::unique_ptr<TSendURLForm> &m_form = m_window.form;
    std::unique_ptr<SendURLFormControls> &m_ui = m_window.ui;
    QStringList &m_messages = m_fixture.messages;
};

// A full application rather than a GUI-less one, since the tests show and grab windows.
QTEST_MAIN(TestSendURLForm)
#include "tst_sendurlform.moc"
