/*
 * Checks conversion between text and the code page chosen with Platform::setSystemCodePage: round
 * trips and byte counts, how characters a code page lacks are replaced, characters placed by
 * Windows' own tables, and which bytes isDbcsLeadByte takes as the first of two. The chosen code
 * page is state kept between calls, so every test sets the one it needs before converting, and
 * cleanup() resets it after each row.
 */
#include <QTest>

#include "platform/SystemCodePage.h"

using namespace Qt::Literals::StringLiterals;

class TestSystemCodePage : public QObject
{
    Q_OBJECT

private slots:
    // Resetting after every row keeps one row's code page from carrying into the next test.
    void cleanup() { Platform::setSystemCodePage(0); }

    void roundTrip_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");
        // The byte count pins the encoded length: 8 for eight ASCII letters, 7 for the seven
        // characters of Pokémon in the western page, and 6 for three CJK characters at two bytes
        // each.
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
        // Decoding must give back the exact starting text, so loss on either side fails here.
        QCOMPARE(Platform::fromSystemCodePage(bytes), text);
    }

    // As on Windows, a character the code page lacks is one "?", never the
    // converter's own substitute (a double-byte character in 932, a control
    // in the single-byte code pages).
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
        // The kana on either side keep two bytes each and only the ü between them becomes '?', so
        // the result is 2+1+2 = 5 bytes.
        QTest::newRow("shift_jis kana around a gap") << japanese << u"\u30BC\u00FC\u30C0"_s
                                                     << QByteArray("\x83\x5B?\x83\x5F");
        QTest::newRow("949 e-acute") << korean << u"Caf\u00e9"_s << QByteArray("Caf?");
        QTest::newRow("949 simplified-only hanzi") << korean << u"\u9645"_s << QByteArray("?");
        QTest::newRow("949 hangul kept") << korean << u"\uD55C\u00e9"_s << QByteArray("\xC7\xD1?");
        // The emoji is two UTF-16 units but one character, so it gives one '?', not two.
        QTest::newRow("one mark for a pair of surrogates") << korean << u"a\U0001F600b"_s << QByteArray("a?b");
        QTest::newRow("lone high surrogate") << japanese << QString(QChar(0xD800)) << QByteArray("?");
        // Each unpaired surrogate counts as one character and the NUL between them stays, giving
        // the 5 bytes x ? NUL ? y.
        QTest::newRow("lone surrogates among text") << korean << u"x"_s + QChar(0xD800) + u"\0"_s + QChar(0xDC00) + u"y"_s
                                                    << QByteArray("x?\0?y", 5);
        // The explicit length 4 keeps the embedded NULs in the expected bytes, so conversion must
        // not stop at the text's first NUL.
        QTest::newRow("the text's own NULs stay") << japanese << QString(u"\u00e9\0a\0"_s) << QByteArray("?\0a\0", 4);
        QTest::newRow("western hanzi") << int(Platform::CodePageWestern) << u"\u4E2Dx"_s << QByteArray("?x");
        QTest::newRow("cyrillic hanzi") << int(Platform::CodePageCyrillic) << u"\u4E2Dx"_s << QByteArray("?x");
        // GBK can encode é, so this row shows the '?' is kept for characters the page really
        // lacks.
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

    // Each code page converts with Windows' own table, not with a standard
    // one of a similar name: characters that only Windows' table has, or
    // that it places elsewhere, both ways.
    void windowsTables_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QByteArray>("bytes");
        // Each row's bytes come as a C string literal; none holds a NUL, so the conversion to
        // QByteArray keeps them whole.
        const auto row = [](const char *name, int codePage, const QString &character, const QByteArray &bytes) {
            QTest::newRow(name) << codePage << character << bytes;
        };
        // 949 is UHC: EUC-KR has only 2,350 of the 11,172 syllables.
        row("949 ttom, beyond EUC-KR", 949, u"\uB620"_s, "\x8C\x63");
        row("949 first syllable beyond EUC-KR", 949, u"\uAC02"_s, "\x81\x41");
        row("949 last syllable beyond EUC-KR", 949, u"\uD7A3"_s, "\xC6\x52");
        row("949 han, in EUC-KR too", 949, u"\uD55C"_s, "\xC7\xD1");
        row("949 euro", 949, u"\u20AC"_s, "\xA2\xE6");
        // 932 is Windows-31J: NEC and IBM extensions, and its own choices
        // among the JIS look-alikes.
        row("932 circled one, NEC row 13", 932, u"\u2460"_s, "\x87\x40");
        row("932 small roman one, IBM extension", 932, u"\u2170"_s, "\xFA\x40");
        row("932 hashigo-daka, IBM extension", 932, u"\u9AD9"_s, "\xFB\xFC");
        row("932 full-width tilde", 932, u"\uFF5E"_s, "\x81\x60");
        row("932 full-width minus", 932, u"\uFF0D"_s, "\x81\x7C");
        row("932 parallel", 932, u"\u2225"_s, "\x81\x61");
        row("932 backslash is one byte", 932, u"\\"_s, "\x5C");
        // 936 is GBK with the euro at 80.
        row("936 euro", 936, u"\u20AC"_s, "\x80");
        row("936 GBK beyond GB2312", 936, u"\u4E02"_s, "\x81\x40");
        // 950 is Big5 with the ETEN extensions and the euro.
        row("950 ETEN extension", 950, u"\u7881"_s, "\xF9\xD6");
        row("950 ETEN box drawing", 950, u"\u2550"_s, "\xF9\xF9");
        row("950 euro", 950, u"\u20AC"_s, "\xA3\xE1");
        // The single-byte code pages: each its own letters, and the euro.
        row("874 ko kai", 874, u"\u0E01"_s, "\xA1");
        row("874 euro", 874, u"\u20AC"_s, "\x80");
        row("1250 L with stroke", 1250, u"\u0141"_s, "\xA3");
        row("1250 euro", 1250, u"\u20AC"_s, "\x80");
        row("1251 zhe", 1251, u"\u0416"_s, "\xC6");
        row("1251 euro", 1251, u"\u20AC"_s, "\x88");
        row("1252 euro", 1252, u"\u20AC"_s, "\x80");
        row("1252 S caron", 1252, u"\u0160"_s, "\x8A");
        row("1253 omega", 1253, u"\u03A9"_s, "\xD9");
        row("1254 g breve", 1254, u"\u011F"_s, "\xF0");
        row("1255 alef", 1255, u"\u05D0"_s, "\xE0");
        row("1256 ain", 1256, u"\u0639"_s, "\xDA");
        row("1256 peh", 1256, u"\u067E"_s, "\x81");
        row("1257 a ogonek", 1257, u"\u0105"_s, "\xE0");
        row("1258 dong", 1258, u"\u20AB"_s, "\xFE");
        row("1258 combining grave", 1258, u"\u0300"_s, "\xCC");
    }

    void windowsTables()
    {
        QFETCH(int, codePage);
        QFETCH(QString, character);
        QFETCH(QByteArray, bytes);
        Platform::setSystemCodePage(codePage);
        // Comparing hex strings makes a failure print the bytes readably.
        QCOMPARE(Platform::toSystemCodePage(character).toHex(' '), bytes.toHex(' '));
        // Each row is also decoded back, so a character placed elsewhere fails in either
        // direction.
        QCOMPARE(Platform::fromSystemCodePage(bytes), character);
        // Every two-byte row also checks that its first byte counts as a lead byte.
        if (bytes.size() == 2)
            QVERIFY(Platform::isDbcsLeadByte(uchar(bytes[0])));
    }

    void leadBytes()
    {
        Platform::setSystemCodePage(Platform::CodePageWestern);
        // The western page has only single-byte characters, so even a byte above 0x7F is no lead
        // byte.
        QVERIFY(!Platform::isDbcsLeadByte(0xB0));
        Platform::setSystemCodePage(Platform::CodePageSimplifiedChinese);
        // The lead byte is taken from the encoder's own output, so the check holds whatever two
        // bytes GBK gives this character.
        const QByteArray zhong = Platform::toSystemCodePage(u"中"_s);
        QVERIFY(Platform::isDbcsLeadByte(uchar(zhong[0])));
        // ASCII stays one byte in GBK.
        QVERIFY(!Platform::isDbcsLeadByte('A'));
        Platform::setSystemCodePage(Platform::CodePageJapanese);
        QVERIFY(!Platform::isDbcsLeadByte(0xB1)); // half-width katakana is one byte
        QVERIFY(Platform::isDbcsLeadByte(0x82));
    }
};

QTEST_APPLESS_MAIN(TestSystemCodePage)
#include "tst_systemcodepage.moc"
