/*
 * Keeps one symbol, rebuilt by Regenerate whenever data, encoding or quiet zone change, and
 * answers module queries on a grid that includes the quiet zone; GenerateModules does the encoding
 * at level L.
 */
#include "qrcode/QRCodeGenerator.h"

#include "qrcode/QRCodeEncoder.h"

namespace {
constexpr int MaxQuietZone = 100;
}

// Copies the finished matrix into [column][row] order, dark where the cell is 1; an encoding that
// fails gives an empty result.
T2DBooleanArray GenerateModules(const QString &text, int option)
{
    TQRCode record;
    TEncoder::EncodeContent(text, option, TErrorCorrectionLevel::L(), record);
    T2DBooleanArray result;
    if (!record.Matrix)
        return result;
    const TByteMatrix &matrix = *record.Matrix;
    result.resize(matrix.Width());
    for (int x = 0; x < matrix.Width(); ++x) {
        QList<bool> &column = result[x];
        column.resize(matrix.Height());
        for (int y = 0; y < matrix.Height(); ++y)
            column[y] = matrix.Get(x, y) == 1;
    }
    return result;
}

TQRCodeGenerator::TQRCodeGenerator() = default;

void TQRCodeGenerator::SetData(const QString &data)
{
    // QString compares code unit by code unit.
    if (data == FData)
        return;
    FData = data;
    Regenerate();
}

void TQRCodeGenerator::SetEncoding(TQRCodeEncoding encoding)
{
    if (encoding == FEncoding)
        return;
    FEncoding = encoding;
    Regenerate();
}

void TQRCodeGenerator::SetQuietZone(int quietZone)
{
    if (quietZone == FQuietZone || quietZone < 0 || quietZone > MaxQuietZone)
        return;
    FQuietZone = quietZone;
    Regenerate();
}

// Shifts grid coordinates into the symbol; FRows - 2 * FQuietZone is the symbol's width, so
// anything beyond it is light.
bool TQRCodeGenerator::IsBlack(int row, int column) const
{
    // In 64 bits, so that no argument can overflow the subtraction.
    const qint64 r = qint64(row) - FQuietZone;
    const qint64 c = qint64(column) - FQuietZone;
    if (r < 0 || c < 0 || r >= FRows - 2 * FQuietZone || c >= FColumns - 2 * FQuietZone)
        return false;
    return FElements[qsizetype(c)][qsizetype(r)];
}

void TQRCodeGenerator::Regenerate()
{
    // An empty result leaves a grid of 2 * FQuietZone; a 21-module symbol with quiet zone 4 gives
    // 29.
    FElements = GenerateModules(FData, int(FEncoding));
    FRows = int(FElements.size()) + 2 * FQuietZone;
    FColumns = FRows;
}
