/*
 * Builds the log and antilog tables of GF(256) and, from them, the Reed-Solomon generator
 * polynomials of degree 0 to MaxDegree. Both are made once per process through function-local
 * statics. Encode divides the message by the cached generator of the wanted degree, working on
 * logarithms so that each step is a table lookup and an XOR.
 */
#include "qrcode/ReedSolomon.h"

#include <algorithm>

namespace {
// Brings a power of alpha back below 256 once doubling overflows eight bits.
constexpr int Primitive = 0x11D;
// No element has the logarithm 255; it marks a zero coefficient.
constexpr quint8 ZeroLog = 255;
}

TGenericGF::TGenericGF()
{
    int x = 1;
    // Walks alpha^0 to alpha^254 by doubling: exp[0] = 1, exp[1] = 2, exp[2] = 4, so log[2] = 1
    // and Multiply(2, 2) reads exp[2] = 4.
    for (int i = 0; i < 255; ++i) {
        FExpTable[i] = quint8(x);
        FLogTable[x] = quint8(i);
        x <<= 1;
        if (x >= 256)
            x = (x ^ Primitive) & 0xFF;
    }
    for (int i = 255; i < 512; ++i)
        FExpTable[i] = FExpTable[i - 255];
}

const TGenericGF &TGenericGF::CreateQRCodeField256()
{
    static const TGenericGF field;
    return field;
}

int TGenericGF::Inverse(int a) const
{
    // Zero has no inverse and gives 0. Otherwise the result is alpha^(255 - log a); for example,
    // Inverse(1) reads exp[255], which the copied period makes equal to exp[0] = 1.
    if (a == 0)
        return 0;
    return FExpTable[255 - FLogTable[a]];
}

int TGenericGF::Multiply(int a, int b) const
{
    if (a == 0 || b == 0)
        return 0;
    return FExpTable[FLogTable[a] + FLogTable[b]];
}

TReedSolomonEncoder::TReedSolomonEncoder(const TGenericGF &field)
    : FField(field)
{
    // g(x) of degree d is g(x) of degree d - 1 times (x + alpha^(d - 1)).
    FCachedGenerators.push_back({1});
    // Example: degree 1 is {1, 1}, and degree 2 multiplies that by (x + 2), giving {1, 3, 2}.
    for (int d = 1; d <= MaxDegree; ++d) {
        const std::vector<quint8> &previous = FCachedGenerators.back();
        std::vector<quint8> next(previous.size() + 1, 0);
        const int root = FField.Exp(d - 1 + FField.GetGeneratorBase());
        for (size_t i = 0; i < previous.size(); ++i) {
            next[i] ^= previous[i];
            next[i + 1] ^= quint8(FField.Multiply(previous[i], root));
        }
        FCachedGenerators.push_back(std::move(next));
    }
    // The leading 1 is skipped, so entry i holds the logarithm of coefficient i + 1.
    for (const std::vector<quint8> &generator : FCachedGenerators) {
        std::vector<quint8> logs;
        for (size_t i = 1; i < generator.size(); ++i)
            logs.push_back(generator[i] == 0 ? ZeroLog : quint8(FField.Log(generator[i])));
        FGeneratorLogs.push_back(std::move(logs));
    }
}

const TReedSolomonEncoder &TReedSolomonEncoder::QRCodeEncoder()
{
    static const TReedSolomonEncoder encoder(TGenericGF::CreateQRCodeField256());
    return encoder;
}

std::span<const quint8> TReedSolomonEncoder::BuildGenerator(int degree) const
{
    if (degree < 0 || degree > MaxDegree)
        return {};
    return FCachedGenerators[size_t(degree)];
}

void TReedSolomonEncoder::Encode(std::span<const quint8> data, std::span<quint8> ecBytes) const
{
    const size_t ecCount = ecBytes.size();
    // ecBytes is left untouched when this returns early.
    if (data.empty() || ecCount == 0 || ecCount > size_t(MaxDegree))
        return;
    // The remainder of data(x) * x^n divided by g(x), by synthetic division.
    const std::vector<quint8> &generatorLogs = FGeneratorLogs[ecCount];
    std::array<quint8, MaxDegree + 1> remainder {};
    for (const quint8 byte : data) {
        // This is the top coefficient once the next data byte is added. The remainder shifts one
        // place and the generator scaled by this factor is XORed in, which is why log entry i
        // lines up with remainder[i].
        const int factor = byte ^ remainder[0];
        std::copy(remainder.begin() + 1, remainder.begin() + ptrdiff_t(ecCount), remainder.begin());
        remainder[ecCount - 1] = 0;
        if (factor == 0)
            continue;
        const int factorLog = FField.Log(factor);
        for (size_t i = 0; i < ecCount; ++i) {
            if (generatorLogs[i] != ZeroLog)
                remainder[i] ^= quint8(FField.Exp(generatorLogs[i] + factorLog));
        }
    }
    std::copy(remainder.begin(), remainder.begin() + ptrdiff_t(ecCount), ecBytes.begin());
}
