#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Turns a text into a QR Code symbol (model 2, error-correction level L) and
// shows it as a square grid of dark and light modules inside a light quiet
// zone.
//
//     TQRCodeGenerator generator;
//     generator.SetData(text);
//     generator.SetQuietZone(0);
//     for (int row = 0; row < generator.Rows(); ++row)
//         for (int column = 0; column < generator.Columns(); ++column)
//             paint(column, row, generator.IsBlack(row, column));
//
// A text that no symbol holds gives Rows() == Columns() == 2 * QuietZone()
// and no dark module, without any message.

// How the text becomes bytes; the value is the option number of
// GenerateModules.
enum TQRCodeEncoding : quint8 {
    qrAuto = 0,         // numeric, alphanumeric or bytes, chosen from the text
    qrNumeric = 1,      // digits only; other characters are dropped
    qrAlphanumeric = 2, // 0-9, A-Z, space and $ % * + - . / : only
    qrISO88591 = 3,     // one byte per character; characters above U+00FF are dropped
    qrUTF8NoBOM = 4,    // the bytes EF BB BF, then UTF-8
    qrUTF8BOM = 5,      // UTF-8 alone
};

// Modules without quiet zone, indexed [column][row]; true is dark.
using T2DBooleanArray = QList<QList<bool>>;

// The modules of the text's symbol at level L; empty when no symbol holds it.
T2DBooleanArray GenerateModules(const QString &text, int option);

class TQRCodeGenerator final
{
public:
    TQRCodeGenerator();

    // Each accepted change rebuilds the symbol before the setter returns.
    const QString &Data() const { return FData; }
    void SetData(const QString &data);
    TQRCodeEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TQRCodeEncoding encoding);
    // In modules, 0 to 100 (default 4); other values are ignored.
    int QuietZone() const { return FQuietZone; }
    void SetQuietZone(int quietZone);

    // Size of the grid, quiet zone included; 0 before the first symbol.
    int Rows() const { return FRows; }
    int Columns() const { return FColumns; }
    // False in the quiet zone and outside the grid.
    bool IsBlack(int row, int column) const;

private:
    void Regenerate();

    QString FData;
    int FRows = 0;
    int FColumns = 0;
    TQRCodeEncoding FEncoding = qrAuto;
    int FQuietZone = 4;
    T2DBooleanArray FElements;
};
