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

    // As on Windows, a character the code page lacks is one "?", never the
    // converter's own substitute (a double-byte character in Shift_JIS and
    // EUC-KR).
    void unencodableCharacterIsOneQuestionMark_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const int japanese = Platform::CodePageJapanese;
        const int korean = Platform::CodePageKorean;
        QTest::newRow("shift_jis e-acute") << japanese << u"Pok\u00e9mon"_s << QByteArray("Pok?mon");
        QTest::newRow("shift_jis simplified-only hanzi") << japanese << u"\u9645"_s << QByteArray("?");
        QTest::newRow("shift_jis replacement character") << japanese << u"\uFFFD"_s << QByteArray("?");
        QTest::newRow("shift_jis kana around a gap") << japanese << u"\u30BC\u00FC\u30C0"_s
                                                     << QByteArray("\x83\x5B?\x83\x5F");
        QTest::newRow("euc-kr e-acute") << korean << u"Caf\u00e9"_s << QByteArray("Caf?");
        QTest::newRow("euc-kr simplified-only hanzi") << korean << u"\u9645"_s << QByteArray("?");
        QTest::newRow("euc-kr hangul kept") << korean << u"\uD55C\u00e9"_s << QByteArray("\xC7\xD1?");
        QTest::newRow("one mark for a pair of surrogates") << korean << u"a\U0001F600b"_s << QByteArray("a?b");
        QTest::newRow("lone high surrogate") << japanese << QString(QChar(0xD800)) << QByteArray("?");
        QTest::newRow("lone surrogates among text") << korean << u"x"_s + QChar(0xD800) + u"\0"_s + QChar(0xDC00) + u"y"_s
                                                    << QByteArray("x?\0?y", 5);
        QTest::newRow("the text's own NULs stay") << japanese << QString(u"\u00e9\0a\0"_s) << QByteArray("?\0a\0", 4);
        QTest::newRow("western hanzi") << int(Platform::CodePageWestern) << u"\u4E2Dx"_s << QByteArray("?x");
        QTest::newRow("gbk e-acute is double-byte") << int(Platform::CodePageSimplifiedChinese) << u"\u00e9"_s
                                                    << QByteArray("\xA8\xA6");
    }

    void unencodableCharacterIsOneQuestionMark()
    {
        QFETCH(int, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        Platform::setSystemCodePage(codePage);
        QCOMPARE(Platform::toSystemCodePage(text), bytes);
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
