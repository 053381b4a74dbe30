#include <QTest>

#include "platform/SystemCodePage.h"

using namespace Qt::Literals::StringLiterals;

class TestSystemCodePage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Platform::setSystemCodePage(0); }

    void roundTrip_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("byteCount");
        QTest::newRow("western ascii") << int(Platform::CodePageWestern) << u"Zelda 3D"_s << 8;
        QTest::newRow("western e-acute") << int(Platform::CodePageWestern) << u"Pok\u00e9mon"_s << 7;
        QTest::newRow("gbk chinese") << int(Platform::CodePageSimplifiedChinese) << u"塞尔达"_s << 6;
        QTest::newRow("big5 chinese") << int(Platform::CodePageTraditionalChinese) << u"薩爾達"_s << 6;
        QTest::newRow("shift_jis kana") << int(Platform::CodePageJapanese) << u"ゼルダ"_s << 6;
    }

    void roundTrip()
    {
        QFETCH(int, codePage);
        QFETCH(QString, text);
        QFETCH(int, byteCount);
        Platform::setSystemCodePage(codePage);
        const QByteArray bytes = Platform::toSystemCodePage(text);
        QCOMPARE(bytes.size(), byteCount);
        QCOMPARE(Platform::fromSystemCodePage(bytes), text);
    }

    void leadBytes()
    {
        Platform::setSystemCodePage(Platform::CodePageWestern);
        QVERIFY(!Platform::isDbcsLeadByte(0xB0));
        Platform::setSystemCodePage(Platform::CodePageSimplifiedChinese);
        const QByteArray zhong = Platform::toSystemCodePage(u"中"_s);
        QVERIFY(Platform::isDbcsLeadByte(uchar(zhong[0])));
        QVERIFY(!Platform::isDbcsLeadByte('A'));
        Platform::setSystemCodePage(Platform::CodePageJapanese);
        QVERIFY(!Platform::isDbcsLeadByte(0xB1)); // half-width katakana is one byte
        QVERIFY(Platform::isDbcsLeadByte(0x82));
    }
};

QTEST_APPLESS_MAIN(TestSystemCodePage)
#include "tst_systemcodepage.moc"
