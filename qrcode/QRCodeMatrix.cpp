/*
 * Builds the module matrix of a QR symbol from its final codewords. For each version a
 * SymbolLayout is built once and cached: LayoutBuilder draws finder, separator, alignment, timing
 * and version patterns, reserves the format cells, and records the zig-zag order of the free cells
 * and which of the eight masks inverts each. SelectMaskPattern places the codewords once and
 * scores each mask on rows and columns held as bitsets; BuildMatrix then writes the chosen mask
 * and its format information into a TByteMatrix. TMaskUtil exposes the mask formula and each
 * penalty rule on a finished matrix.
 */
#include "qrcode/QRCodeMatrix.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

// Marks a cell no pattern has claimed yet; TByteMatrix::Get reports such a cell as -1.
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

// Generators of the format and version BCH codes, and the value XORed into the finished format
// bits.
constexpr int FormatInfoPoly = 0x537;
constexpr int FormatInfoMask = 0x5412;
constexpr int VersionInfoPoly = 0x1F25;

// Position of the highest set bit plus one, 0 for 0: 0x537 gives 11.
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
    // Polynomial division over GF(2): value is shifted up by the degree of poly, then poly,
    // aligned to the top bit, is XORed in until fewer than n bits remain, so the remainder has 10
    // bits for the format generator and 12 for the version one.
    const int n = BitLength(quint32(poly));
    quint32 v = quint32(value) << (n - 1);
    while (BitLength(v) >= n)
        v ^= quint32(poly) << (BitLength(v) - n);
    return int(v);
}

// Calls set(x, y, bit) for both copies of each of the 15 format bits.
template <typename Setter>
void forEachFormatCell(int width, int formatBits, Setter set)
{
    for (int i = 0; i < 15; ++i) {
        const bool bit = (formatBits >> i) & 1;
        set(FormatInfoCoordinates[i][0], FormatInfoCoordinates[i][1], bit);
        // Bits 0 to 7 repeat along row 8 at the right edge, x from width - 1 down to width - 8;
        // bits 8 to 14 go down column 8 at the bottom, y from width - 7 to width - 1.
        if (i < 8)
            set(width - 1 - i, 8, bit);
        else
            set(8, width - 15 + i, bit);
    }
}

// One row or column of modules as bits, bit x = module x; wide enough for
// version 40 (177 modules).
constexpr int MaxLine = 192;
using Line = std::bitset<MaxLine>;

// What every symbol of one version shares: the function patterns with the
// version information, the order in which codeword bits fill the remaining
// cells, and for each cell the masks that invert it. Built once per version.
struct SymbolLayout
{
    int width = 0;
    std::vector<quint8> base;     // format cells and data cells hold 0
    std::vector<int> dataCells;   // cell indexes in placement order
    std::vector<quint8> maskBits; // bit m set when mask m inverts the cell
    // The same inversions by row and by column, for scoring the candidates.
    std::array<std::vector<Line>, MaskCount> maskRows;
    std::array<std::vector<Line>, MaskCount> maskColumns;
};

// Collects a version's cells in m_cells, row-major, all EmptyCell at first; the constructor fills
// the fixed patterns and take() turns whatever is still empty into data cells.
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
        // Column pairs x and x - 1 from the right edge; at x = 6 the pair moves to 5 and 4, so the
        // timing column is never used. Within a pair the right cell comes first, and the direction
        // flips after each pair.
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
                    // Claimed cells hold 0 in the base, so remainder cells that get no codeword
                    // bit stay light before masking.
                    m_cells[size_t(index)] = 0;
                }
            }
            upwards = !upwards;
        }
        // Each mask's inversions are spread into row and column bitsets, so a candidate's line is
        // one XOR.
        for (int mask = 0; mask < MaskCount; ++mask) {
            layout.maskRows[mask].assign(size_t(m_w), Line());
            layout.maskColumns[mask].assign(size_t(m_w), Line());
        }
        for (const int index : layout.dataCells) {
            const int x = index % m_w;
            const int y = index / m_w;
            for (int mask = 0; mask < MaskCount; ++mask) {
                if ((layout.maskBits[size_t(index)] >> mask) & 1) {
                    layout.maskRows[mask][size_t(y)].set(size_t(x));
                    layout.maskColumns[mask][size_t(x)].set(size_t(y));
                }
            }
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
        // Light separators one module wide along the inner sides of each finder: eight modules
        // across row 7 or m_w - 8, seven down column 7 or m_w - 8.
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
            // Timing lines alternate, dark at index 8; cells already claimed, such as alignment
            // patterns, keep their modules.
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
        forEachFormatCell(m_w, formatBits, [&](int x, int y, bool bit) { set(x, y, bit ? 1 : 0); });
    }

    void embedVersionInfo(int version)
    {
        // Only versions 7 and up carry version information: 18 bits, bit k at column k / 3, row
        // m_w - 11 + k % 3 in the bottom-left block, and transposed in the top-right one.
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
    // One layout per version 1 to 40, built on first use under std::call_once, so concurrent
    // callers wait for the same build; the returned reference stays valid for the program's
    // lifetime.
    static std::array<SymbolLayout, 40> layouts;
    static std::array<std::once_flag, 40> built;
    const size_t slot = size_t(version.VersionNumber() - 1);
    std::call_once(built[slot], [&] { layouts[slot] = LayoutBuilder(version).take(); });
    return layouts[slot];
}

void embedFormatInfo(std::span<quint8> cells, int width, int formatBits)
{
    forEachFormatCell(width, formatBits, [&](int x, int y, bool bit) { cells[size_t(y * width + x)] = bit ? 1 : 0; });
}

// The function patterns and the codeword bits, not yet masked.
std::vector<quint8> unmaskedCells(const SymbolLayout &layout, std::span<const quint8> codewords)
{
    std::vector<quint8> cells = layout.base;
    const size_t bitCount = codewords.size() * 8;
    // Bit k of the stream is bit 7 - k % 8 of codeword k / 8, so k = 9 is the second-highest bit
    // of codeword 1; data cells beyond the codewords keep the base 0, and codeword bits beyond the
    // data cells are left out.
    const size_t placed = std::min(bitCount, layout.dataCells.size());
    for (size_t k = 0; k < placed; ++k)
        cells[size_t(layout.dataCells[k])] = quint8((codewords[k / 8] >> (7 - k % 8)) & 1);
    return cells;
}

void applyMask(const SymbolLayout &layout, const std::vector<quint8> &unmasked,
               const TErrorCorrectionLevel &ecLevel, int maskPattern, TByteMatrix &matrix)
{
    std::span<quint8> cells = matrix.Cells();
    // Function cells have no mask bits, so only data cells flip; the format cells are then
    // overwritten with the chosen mask's bits. The matrix must have the layout's size.
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = quint8(unmasked[i] ^ ((layout.maskBits[i] >> maskPattern) & 1));
    embedFormatInfo(cells, layout.width, TMatrixUtil::BuildFormatInfoBits(ecLevel, maskPattern));
}

// The penalty rules work on whole lines of bits. Rules 1 and 3 look along
// rows and along columns, rule 2 at pairs of adjacent rows.
struct Lines
{
    std::vector<Line> rows;
    std::vector<Line> columns;
    int width = 0;
    int height = 0;
};

Line lowBits(int count)
{
    // All MaxLine bits set, shifted down to leave the low count bits: lowBits(3) sets bits 0, 1
    // and 2.
    return count <= 0 ? Line() : Line().set() >> size_t(MaxLine - count);
}

// Bit x set where module x equals module x + 1.
Line sameAsNext(const Line &dark, const Line &valid)
{
    // Shifting a bitset right moves bit x + 1 to x; valid >> 1 drops the last module, which has no
    // neighbour.
    return ~(dark ^ (dark >> 1)) & (valid >> 1);
}

// Rule 1: a run of n >= 5 modules of one colour scores n - 2. It holds
// n - 4 starts of five equal modules, and one first such start.
int runPenalty(const std::vector<Line> &lines, int length)
{
    const Line valid = lowBits(length);
    int penalty = 0;
    for (const Line &dark : lines) {
        const Line same = sameAsNext(dark, valid);
        // Bit x of five is set where modules x to x + 4 match. A run of n has n - 4 such starts
        // and one first start counted twice more: n = 5 scores 1 + 2 = 3, n = 7 scores 3 + 2 = 5.
        const Line five = same & (same >> 1) & (same >> 2) & (same >> 3);
        penalty += int(five.count()) + 2 * int((five & ~(five << 1)).count());
    }
    return penalty;
}

// Rule 3: dark, light, dark, dark, dark, light, dark with four light
// modules inside the symbol before or after it.
int finderPenalty(const std::vector<Line> &lines, int length)
{
    const Line valid = lowBits(length);
    int count = 0;
    for (const Line &dark : lines) {
        const Line light = ~dark & valid;
        // Bit x marks the pattern starting at module x, read towards higher indexes.
        const Line pattern = dark & (light >> 1) & (dark >> 2) & (dark >> 3) & (dark >> 4) & (light >> 5) & (dark >> 6);
        if (pattern.none())
            continue;
        // Light is limited to the symbol, so modules outside it never count as the four light
        // ones; a match with light on both sides still counts once, for 40.
        const Line after = (light >> 7) & (light >> 8) & (light >> 9) & (light >> 10);
        const Line before = (light << 1) & (light << 2) & (light << 3) & (light << 4);
        count += int((pattern & (after | before)).count());
    }
    return 40 * count;
}

// Rule 2: each 2 x 2 square of one colour scores 3.
int blockPenalty(const std::vector<Line> &rows, int width)
{
    const Line valid = lowBits(width);
    int count = 0;
    for (size_t y = 0; y + 1 < rows.size(); ++y) {
        const Line &top = rows[y];
        const Line &bottom = rows[y + 1];
        // Counts each square by its top-left module: both rows match their next module, and the
        // two rows match each other there.
        count += int((sameAsNext(top, valid) & sameAsNext(bottom, valid) & ~(top ^ bottom)).count());
    }
    return 3 * count;
}

// Rule 4: 10 for each whole five-percent step away from half dark.
int darkBalancePenalty(const std::vector<Line> &rows, int width, int height)
{
    qint64 dark = 0;
    for (const Line &row : rows)
        dark += qint64(row.count());
    const qint64 total = qint64(width) * height;
    if (total == 0)
        return 0;
    // |2 dark - total| / total is twice the distance from half, so times 10 and truncated it
    // counts whole five-percent steps: 43 dark of 100 gives 14 * 10 / 100 = 1, scoring 10; 40 of
    // 100 scores 20.
    return int(std::llabs(2 * dark - total) * 10 / total * 10);
}

int totalPenalty(const Lines &lines)
{
    return runPenalty(lines.rows, lines.width) + runPenalty(lines.columns, lines.height)
        + blockPenalty(lines.rows, lines.width)
        + finderPenalty(lines.rows, lines.width) + finderPenalty(lines.columns, lines.height)
        + darkBalancePenalty(lines.rows, lines.width, lines.height);
}

std::optional<Lines> linesOf(std::span<const quint8> cells, int width, int height)
{
    // Lines longer than MaxLine cannot be held, so there are no lines and, for the TMaskUtil
    // scores, a penalty of 0.
    if (width > MaxLine || height > MaxLine)
        return std::nullopt;
    Lines lines;
    lines.width = width;
    lines.height = height;
    lines.rows.assign(size_t(height), Line());
    lines.columns.assign(size_t(width), Line());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (cells[size_t(y * width + x)] == 1) {
                lines.rows[size_t(y)].set(size_t(x));
                lines.columns[size_t(x)].set(size_t(y));
            }
        }
    }
    return lines;
}

std::optional<Lines> linesOf(const TByteMatrix &matrix)
{
    return linesOf(matrix.Cells(), matrix.Width(), matrix.Height());
}

} // namespace

TByteMatrix::TByteMatrix(int width, int height)
    : FWidth(width), FHeight(height), FBytes(size_t(width) * size_t(height), 0)
{
}

int TByteMatrix::Get(int x, int y) const
{
    // The 255 marker reads as -1, so SetInteger with -1 stores 0xFF and reads back as -1.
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
    // Level bits above the three mask bits, then the 10 remainder bits below, then XORed with
    // FormatInfoMask.
    const int v = (ecLevel.Bits() << 3) | maskPattern;
    return ((v << 10) | ComputeBCHRemainder(v, FormatInfoPoly)) ^ FormatInfoMask;
}

int TMatrixUtil::BuildVersionInfoBits(int version)
{
    // The version number above its 12 remainder bits, 18 bits in all for versions up to 40.
    return (version << 12) | ComputeBCHRemainder(version, VersionInfoPoly);
}

int TMatrixUtil::DataModuleCount(int version)
{
    const TVersion *v = TVersion::GetVersionForNumber(version);
    // Number of cells that take codeword bits, or 0 for an unknown version number.
    return v ? int(layoutFor(*v).dataCells.size()) : 0;
}

void TMatrixUtil::BuildMatrix(std::span<const quint8> codewords, const TErrorCorrectionLevel &ecLevel,
                              int version, int maskPattern, TByteMatrix &matrix)
{
    const TVersion *v = TVersion::GetVersionForNumber(version);
    // An unknown version, a mask outside 0 to 7 or a matrix not of the version's width leaves the
    // matrix untouched.
    if (!v || maskPattern < 0 || maskPattern >= MaskCount)
        return;
    const SymbolLayout &layout = layoutFor(*v);
    if (matrix.Width() != layout.width || matrix.Height() != layout.width)
        return;
    applyMask(layout, unmaskedCells(layout, codewords), ecLevel, maskPattern, matrix);
}

int TMatrixUtil::SelectMaskPattern(std::span<const quint8> codewords, const TErrorCorrectionLevel &ecLevel,
                                   int version)
{
    const TVersion *v = TVersion::GetVersionForNumber(version);
    if (!v)
        return -1;
    const SymbolLayout &layout = layoutFor(*v);
    // The codeword bits are placed once; each candidate only flips the
    // lines of its mask and writes its format information, and is scored
    // from those lines.
    const std::vector<quint8> unmasked = unmaskedCells(layout, codewords);
    const std::optional<Lines> plain = linesOf(unmasked, layout.width, layout.width);
    Lines candidate = *plain;
    int lowest = INT_MAX;
    int best = -1;
    // Strict less-than keeps the lowest-numbered mask among equal scores; -1 comes back only for
    // an unknown version.
    for (int mask = 0; mask < MaskCount; ++mask) {
        for (size_t i = 0; i < size_t(layout.width); ++i) {
            candidate.rows[i] = plain->rows[i] ^ layout.maskRows[mask][i];
            candidate.columns[i] = plain->columns[i] ^ layout.maskColumns[mask][i];
        }
        forEachFormatCell(layout.width, BuildFormatInfoBits(ecLevel, mask), [&](int x, int y, bool bit) {
            candidate.rows[size_t(y)][size_t(x)] = bit;
            candidate.columns[size_t(x)][size_t(y)] = bit;
        });
        const int score = totalPenalty(candidate);
        if (score < lowest) {
            lowest = score;
            best = mask;
        }
    }
    return best;
}

bool TMaskUtil::GetDataMaskBit(int maskPattern, int x, int y)
{
    // i is the row and j the column; a pattern outside 0 to 7 inverts nothing.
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

// Each TMaskUtil score rebuilds the lines of a finished matrix and applies one rule, or all of
// them in ScoreMaskPenalty; each is 0 for a matrix over MaxLine wide or high.
int TMaskUtil::ScoreRunPenalty(const TByteMatrix &matrix)
{
    const std::optional<Lines> lines = linesOf(matrix);
    return lines ? runPenalty(lines->rows, lines->width) + runPenalty(lines->columns, lines->height) : 0;
}

int TMaskUtil::ScoreBlockPenalty(const TByteMatrix &matrix)
{
    const std::optional<Lines> lines = linesOf(matrix);
    return lines ? blockPenalty(lines->rows, lines->width) : 0;
}

int TMaskUtil::ScoreFinderPatternPenalty(const TByteMatrix &matrix)
{
    const std::optional<Lines> lines = linesOf(matrix);
    return lines ? finderPenalty(lines->rows, lines->width) + finderPenalty(lines->columns, lines->height) : 0;
}

int TMaskUtil::ScoreDarkBalancePenalty(const TByteMatrix &matrix)
{
    const std::optional<Lines> lines = linesOf(matrix);
    return lines ? darkBalancePenalty(lines->rows, lines->width, lines->height) : 0;
}

int TMaskUtil::ScoreMaskPenalty(const TByteMatrix &matrix)
{
    const std::optional<Lines> lines = linesOf(matrix);
    return lines ? totalPenalty(*lines) : 0;
}
