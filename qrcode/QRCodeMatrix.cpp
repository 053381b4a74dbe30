#include "qrcode/QRCodeMatrix.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

constexpr quint8 EmptyCell = 255;
constexpr int MaskCount = 8;

constexpr quint8 FinderPatternModules[7][7] = {
    {1, 1, 1, 1, 1, 1, 1},
    {1, 0, 0, 0, 0, 0, 1},
    {1, 0, 1, 1, 1, 0, 1},
    {1, 0, 1, 1, 1, 0, 1},
    {1, 0, 1, 1, 1, 0, 1},
    {1, 0, 0, 0, 0, 0, 1},
    {1, 1, 1, 1, 1, 1, 1},
};

constexpr quint8 AlignmentPatternModules[5][5] = {
    {1, 1, 1, 1, 1},
    {1, 0, 0, 0, 1},
    {1, 0, 1, 0, 1},
    {1, 0, 0, 0, 1},
    {1, 1, 1, 1, 1},
};

// Format bit 0 (least significant) to 14 around the top-left finder.
constexpr int FormatInfoCoordinates[15][2] = {
    {8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
    {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8},
};

constexpr int FormatInfoPoly = 0x537;
constexpr int FormatInfoMask = 0x5412;
constexpr int VersionInfoPoly = 0x1F25;

int BitLength(quint32 value)
{
    int n = 0;
    while (value != 0) {
        ++n;
        value >>= 1;
    }
    return n;
}

int ComputeBCHRemainder(int value, int poly)
{
    const int n = BitLength(quint32(poly));
    quint32 v = quint32(value) << (n - 1);
    while (BitLength(v) >= n)
        v ^= quint32(poly) << (BitLength(v) - n);
    return int(v);
}

// What every symbol of one version shares: the function patterns with the
// version information, the order in which codeword bits fill the remaining
// cells, and for each cell the masks that invert it. Built once per version.
struct SymbolLayout
{
    int width = 0;
    std::vector<quint8> base;     // format cells and data cells hold 0
    std::vector<int> dataCells;   // cell indexes in placement order
    std::vector<quint8> maskBits; // bit m set when mask m inverts the cell
};

class LayoutBuilder
{
public:
    explicit LayoutBuilder(const TVersion &version)
        : m_w(version.GetDimensionForVersion()), m_cells(size_t(m_w * m_w), EmptyCell)
    {
        embedFunctionPatterns(version);
        // Reserve the format cells; their bits depend on the mask.
        embedFormatBits(0);
        embedVersionInfo(version.VersionNumber());
    }

    SymbolLayout take()
    {
        SymbolLayout layout;
        layout.width = m_w;
        layout.maskBits.assign(m_cells.size(), 0);
        // Two columns at a time from the right, zig-zagging up and down,
        // skipping the vertical timing line.
        bool upwards = true;
        for (int x = m_w - 1; x > 0; x -= 2) {
            if (x == 6)
                x = 5;
            for (int step = 0; step < m_w; ++step) {
                const int y = upwards ? m_w - 1 - step : step;
                for (int column = x; column > x - 2; --column) {
                    const int index = y * m_w + column;
                    if (m_cells[size_t(index)] != EmptyCell)
                        continue;
                    layout.dataCells.push_back(index);
                    quint8 bits = 0;
                    for (int mask = 0; mask < MaskCount; ++mask) {
                        if (TMaskUtil::GetDataMaskBit(mask, column, y))
                            bits |= quint8(1u << mask);
                    }
                    layout.maskBits[size_t(index)] = bits;
                    m_cells[size_t(index)] = 0;
                }
            }
            upwards = !upwards;
        }
        layout.base = std::move(m_cells);
        return layout;
    }

private:
    bool isEmpty(int x, int y) const { return m_cells[size_t(y * m_w + x)] == EmptyCell; }
    void set(int x, int y, int value) { m_cells[size_t(y * m_w + x)] = quint8(value); }

    void embedFunctionPatterns(const TVersion &version)
    {
        embedFinderPattern(0, 0);
        embedFinderPattern(m_w - 7, 0);
        embedFinderPattern(0, m_w - 7);
        for (int i = 0; i < 8; ++i) {
            set(i, 7, 0);
            set(m_w - 8 + i, 7, 0);
            set(i, m_w - 8, 0);
        }
        for (int i = 0; i < 7; ++i) {
            set(7, i, 0);
            set(m_w - 8, i, 0);
            set(7, m_w - 7 + i, 0);
        }
        // The dark module.
        set(8, m_w - 8, 1);
        // Alignment patterns go in before the timing lines; those whose
        // centre falls on a finder pattern are left out.
        const std::span<const int> centres = version.AlignmentPatternCenters();
        for (const int r : centres) {
            for (const int c : centres) {
                if (isEmpty(c, r))
                    embedAlignmentPattern(c - 2, r - 2);
            }
        }
        for (int i = 8; i < m_w - 8; ++i) {
            const int bit = (i + 1) % 2;
            if (isEmpty(i, 6))
                set(i, 6, bit);
            if (isEmpty(6, i))
                set(6, i, bit);
        }
    }

    void embedFinderPattern(int left, int top)
    {
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 7; ++x)
                set(left + x, top + y, FinderPatternModules[y][x]);
        }
    }

    void embedAlignmentPattern(int left, int top)
    {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x)
                set(left + x, top + y, AlignmentPatternModules[y][x]);
        }
    }

    void embedFormatBits(int formatBits)
    {
        for (int i = 0; i < 15; ++i) {
            const int bit = (formatBits >> i) & 1;
            set(FormatInfoCoordinates[i][0], FormatInfoCoordinates[i][1], bit);
            if (i < 8)
                set(m_w - 1 - i, 8, bit);
            else
                set(8, m_w - 15 + i, bit);
        }
    }

    void embedVersionInfo(int version)
    {
        if (version < 7)
            return;
        const int bits = TMatrixUtil::BuildVersionInfoBits(version);
        for (int k = 0; k < 18; ++k) {
            const int bit = (bits >> k) & 1;
            set(k / 3, m_w - 11 + k % 3, bit);
            set(m_w - 11 + k % 3, k / 3, bit);
        }
    }

    int m_w;
    std::vector<quint8> m_cells;
};

const SymbolLayout &layoutFor(const TVersion &version)
{
    static std::array<SymbolLayout, 40> layouts;
    static std::array<std::once_flag, 40> built;
    const size_t slot = size_t(version.VersionNumber() - 1);
    std::call_once(built[slot], [&] { layouts[slot] = LayoutBuilder(version).take(); });
    return layouts[slot];
}

void embedFormatInfo(std::span<quint8> cells, int width, int formatBits)
{
    for (int i = 0; i < 15; ++i) {
        const quint8 bit = quint8((formatBits >> i) & 1);
        cells[size_t(FormatInfoCoordinates[i][1] * width + FormatInfoCoordinates[i][0])] = bit;
        if (i < 8)
            cells[size_t(8 * width + width - 1 - i)] = bit;
        else
            cells[size_t((width - 15 + i) * width + 8)] = bit;
    }
}

// The function patterns and the codeword bits, not yet masked.
std::vector<quint8> unmaskedCells(const SymbolLayout &layout, std::span<const quint8> codewords)
{
    std::vector<quint8> cells = layout.base;
    const size_t bitCount = codewords.size() * 8;
    const size_t placed = std::min(bitCount, layout.dataCells.size());
    for (size_t k = 0; k < placed; ++k)
        cells[size_t(layout.dataCells[k])] = quint8((codewords[k / 8] >> (7 - k % 8)) & 1);
    return cells;
}

void applyMask(const SymbolLayout &layout, const std::vector<quint8> &unmasked,
               const TErrorCorrectionLevel &ecLevel, int maskPattern, TByteMatrix &matrix)
{
    std::span<quint8> cells = matrix.Cells();
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = quint8(unmasked[i] ^ ((layout.maskBits[i] >> maskPattern) & 1));
    embedFormatInfo(cells, layout.width, TMatrixUtil::BuildFormatInfoBits(ecLevel, maskPattern));
}

// Rules 1 and 3 look along rows; the columns are scored as rows of the
// transposed matrix.
std::vector<quint8> transposed(const TByteMatrix &matrix)
{
    const int w = matrix.Width();
    const int h = matrix.Height();
    const std::span<const quint8> cells = matrix.Cells();
    std::vector<quint8> result(cells.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            result[size_t(x * h + y)] = cells[size_t(y * w + x)];
    }
    return result;
}

int ScoreRunPenaltyInDirection(std::span<const quint8> cells, int lineLength, int lineCount)
{
    int penalty = 0;
    for (int line = 0; line < lineCount; ++line) {
        const quint8 *row = cells.data() + ptrdiff_t(line) * lineLength;
        int run = 1;
        for (int i = 1; i <= lineLength; ++i) {
            if (i < lineLength && row[i] == row[i - 1]) {
                ++run;
                continue;
            }
            if (run >= 5)
                penalty += 3 + (run - 5);
            run = 1;
        }
    }
    return penalty;
}

bool allLight(const quint8 *row, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (row[i] != 0)
            return false;
    }
    return true;
}

int ScoreFinderPatternInDirection(std::span<const quint8> cells, int lineLength, int lineCount)
{
    static constexpr quint8 pattern[7] = {1, 0, 1, 1, 1, 0, 1};
    int penalty = 0;
    for (int line = 0; line < lineCount; ++line) {
        const quint8 *row = cells.data() + ptrdiff_t(line) * lineLength;
        for (int x = 0; x + 6 < lineLength; ++x) {
            if (row[x] != 1 || row[x + 6] != 1 || !std::equal(pattern, pattern + 7, row + x))
                continue;
            // Light cells count only inside the symbol.
            if ((x + 10 < lineLength && allLight(row, x + 7, x + 11))
                || (x >= 4 && allLight(row, x - 4, x)))
                penalty += 40;
        }
    }
    return penalty;
}

} // namespace

TByteMatrix::TByteMatrix(int width, int height)
    : FWidth(width), FHeight(height), FBytes(size_t(width) * size_t(height), 0)
{
}

int TByteMatrix::Get(int x, int y) const
{
    const quint8 cell = FBytes[size_t(y) * size_t(FWidth) + size_t(x)];
    return cell == EmptyCell ? -1 : cell;
}

void TByteMatrix::SetBoolean(int x, int y, bool value)
{
    FBytes[size_t(y) * size_t(FWidth) + size_t(x)] = value ? 1 : 0;
}

void TByteMatrix::SetInteger(int x, int y, int value)
{
    FBytes[size_t(y) * size_t(FWidth) + size_t(x)] = quint8(value & 0xFF);
}

void TByteMatrix::Clear(quint8 value)
{
    std::fill(FBytes.begin(), FBytes.end(), value);
}

int TMatrixUtil::BuildFormatInfoBits(const TErrorCorrectionLevel &ecLevel, int maskPattern)
{
    const int v = (ecLevel.Bits() << 3) | maskPattern;
    return ((v << 10) | ComputeBCHRemainder(v, FormatInfoPoly)) ^ FormatInfoMask;
}

int TMatrixUtil::BuildVersionInfoBits(int version)
{
    return (version << 12) | ComputeBCHRemainder(version, VersionInfoPoly);
}

int TMatrixUtil::DataModuleCount(int version)
{
    const TVersion *v = TVersion::GetVersionForNumber(version);
    return v ? int(layoutFor(*v).dataCells.size()) : 0;
}

void TMatrixUtil::BuildMatrix(std::span<const quint8> codewords, const TErrorCorrectionLevel &ecLevel,
                              int version, int maskPattern, TByteMatrix &matrix)
{
    const TVersion *v = TVersion::GetVersionForNumber(version);
    if (!v || maskPattern < 0 || maskPattern >= MaskCount)
        return;
    const SymbolLayout &layout = layoutFor(*v);
    if (matrix.Width() != layout.width || matrix.Height() != layout.width)
        return;
    applyMask(layout, unmaskedCells(layout, codewords), ecLevel, maskPattern, matrix);
}

int TMatrixUtil::SelectMaskPattern(std::span<const quint8> codewords, const TErrorCorrectionLevel &ecLevel,
                                   int version, TByteMatrix &matrix)
{
    const TVersion *v = TVersion::GetVersionForNumber(version);
    if (!v)
        return -1;
    const SymbolLayout &layout = layoutFor(*v);
    if (matrix.Width() != layout.width || matrix.Height() != layout.width)
        return -1;
    // The codeword bits are placed once; each candidate only applies its mask.
    const std::vector<quint8> unmasked = unmaskedCells(layout, codewords);
    int lowest = INT_MAX;
    int best = -1;
    for (int mask = 0; mask < MaskCount; ++mask) {
        applyMask(layout, unmasked, ecLevel, mask, matrix);
        const int score = TMaskUtil::ScoreMaskPenalty(matrix);
        if (score < lowest) {
            lowest = score;
            best = mask;
        }
    }
    return best;
}

bool TMaskUtil::GetDataMaskBit(int maskPattern, int x, int y)
{
    const int i = y;
    const int j = x;
    switch (maskPattern) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    case 7: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    default: return false;
    }
}

int TMaskUtil::ScoreRunPenalty(const TByteMatrix &matrix)
{
    const std::vector<quint8> columns = transposed(matrix);
    return ScoreRunPenaltyInDirection(matrix.Cells(), matrix.Width(), matrix.Height())
        + ScoreRunPenaltyInDirection(columns, matrix.Height(), matrix.Width());
}

int TMaskUtil::ScoreBlockPenalty(const TByteMatrix &matrix)
{
    const int w = matrix.Width();
    const std::span<const quint8> cells = matrix.Cells();
    int penalty = 0;
    for (int y = 0; y + 1 < matrix.Height(); ++y) {
        const quint8 *top = cells.data() + ptrdiff_t(y) * w;
        const quint8 *bottom = top + w;
        for (int x = 0; x + 1 < w; ++x) {
            const quint8 c = top[x];
            if (c == top[x + 1] && c == bottom[x] && c == bottom[x + 1])
                penalty += 3;
        }
    }
    return penalty;
}

int TMaskUtil::ScoreFinderPatternPenalty(const TByteMatrix &matrix)
{
    const std::vector<quint8> columns = transposed(matrix);
    return ScoreFinderPatternInDirection(matrix.Cells(), matrix.Width(), matrix.Height())
        + ScoreFinderPatternInDirection(columns, matrix.Height(), matrix.Width());
}

int TMaskUtil::ScoreDarkBalancePenalty(const TByteMatrix &matrix)
{
    const std::span<const quint8> cells = matrix.Cells();
    qint64 dark = 0;
    for (const quint8 c : cells)
        dark += c == 1;
    const qint64 total = qint64(cells.size());
    if (total == 0)
        return 0;
    // Whole five-percent steps away from half dark, computed exactly.
    const qint64 steps = std::llabs(2 * dark - total) * 10 / total;
    return int(steps * 10);
}

int TMaskUtil::ScoreMaskPenalty(const TByteMatrix &matrix)
{
    const std::vector<quint8> columns = transposed(matrix);
    const std::span<const quint8> cells = matrix.Cells();
    const int w = matrix.Width();
    const int h = matrix.Height();
    return ScoreRunPenaltyInDirection(cells, w, h) + ScoreRunPenaltyInDirection(columns, h, w)
        + ScoreBlockPenalty(matrix)
        + ScoreFinderPatternInDirection(cells, w, h) + ScoreFinderPatternInDirection(columns, h, w)
        + ScoreDarkBalancePenalty(matrix);
}
