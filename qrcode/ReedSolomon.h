#pragma once

#include <QtGlobal>

#include <array>
#include <span>
#include <vector>

// Reed-Solomon error correction of QR Code blocks over GF(256) with the
// primitive polynomial x^8 + x^4 + x^3 + x^2 + 1 and generator roots
// alpha^0 to alpha^(n-1).

class TGenericGF final
{
public:
    // The QR Code field, built once and shared.
    static const TGenericGF &CreateQRCodeField256();

    int Exp(int a) const { return FExpTable[a]; }
    int Log(int a) const { return FLogTable[a]; }
    int Inverse(int a) const;
    int Multiply(int a, int b) const;
    int GetGeneratorBase() const { return 0; }

private:
    TGenericGF();

    // Twice the period long, so that a sum of two logarithms needs no modulo.
    std::array<quint8, 512> FExpTable {};
    std::array<quint8, 256> FLogTable {};
};

class TReedSolomonEncoder final
{
public:
    // Generators are cached for every degree a QR block can need; the
    // encoder is shared read-only.
    static constexpr int MaxDegree = 30;
    static const TReedSolomonEncoder &QRCodeEncoder();

    // Coefficients of the generator polynomial of that degree, highest power
    // first (the leading 1 included); empty above MaxDegree.
    std::span<const quint8> BuildGenerator(int degree) const;

    // Writes the error-correction codewords of data into ecBytes (all of
    // ecBytes.size() of them). Nothing happens without data or without
    // error-correction codewords.
    void Encode(std::span<const quint8> data, std::span<quint8> ecBytes) const;

private:
    explicit TReedSolomonEncoder(const TGenericGF &field);

    const TGenericGF &FField;
    std::vector<std::vector<quint8>> FCachedGenerators;
    // The same generators as logarithms of their coefficients (after the 1).
    std::vector<std::vector<quint8>> FGeneratorLogs;
};
