#pragma once

#include <array>
#include <span>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/RegularFile.h"

namespace TitleInfo {
class CNNameIndex;
}

// Sixteen texts numbered 1 to 16, like the language slots of the titles
// and the rating-board slots of the age ratings.
class TSlotTexts final
{
public:
    static constexpr int FirstSlot = 1;
    static constexpr int LastSlot = 16;

    QString &operator[](int slot) { return m_texts.at(std::size_t(slot - FirstSlot)); }
    const QString &operator[](int slot) const { return m_texts.at(std::size_t(slot - FirstSlot)); }

    auto begin() { return m_texts.begin(); }
    auto end() { return m_texts.end(); }
    auto begin() const { return m_texts.begin(); }
    auto end() const { return m_texts.end(); }

private:
    std::array<QString, LastSlot> m_texts;
};

// The title information of one CIA file. Reads headers only; reports
// failure through its result and flags, never by a message or exception.
class TCIAInfo final
{
public:
    TCIAInfo();
    ~TCIAInfo();

    void Clear();
    bool LoadFromFile(const QString &FileName);
    // The Chinese name of a title in the lines of "3dsGameListCN.txt", or
    // empty text. Uses no field of the object. Through the list's index the
    // search gives the same name in time that follows the lines its words
    // find, not the length of the list.
    static QString SearchCNName(const QStringList &NameList, const QString &EngName);
    static QString SearchCNName(const TitleInfo::CNNameIndex &NameList, const QString &EngName);
    // Size, modification time and permission of the file the last
    // LoadFromFile opened, as its kind check found them just before; all
    // zero when it opened none.
    const Platform::RegularFileStatus &fileStatus() const { return m_fileStatus; }

    bool IsCIA = false;
    bool HasNoSMDH = false;
    bool SMDH_Ok = false;
    TSlotTexts ApplicationTitleShort;
    TSlotTexts ApplicationTitleLong;
    TSlotTexts ApplicationTitlePublisher;
    TSlotTexts AgeRatings;
    QString ProductCode;
    QString PartitionID;
    QString ProgramID;
    QString TitleID;
    QString UniqueID;
    QString TicketID;
    QString RegionLockout;
    // Complete 24-bit BMP files; the 48x48 one holds DefaultIconBitmap()
    // for a CIA file whose SMDH cannot be read.
    QByteArray StreamIcon24;
    QByteArray StreamIcon48;

private:
    static bool IsFileInUse(int descriptor);
    static quint64 AlignUp(quint64 value, quint64 alignment);
    static QString BytesToAnsiString(QByteArrayView bytes);
    static bool IsValidTitleID(const QString &id);

    Platform::RegularFileStatus m_fileStatus;
};

// Icon conversion and BMP images.

struct TRGBTriple
{
    quint8 blue = 0;
    quint8 green = 0;
    quint8 red = 0;
};

TRGBTriple RGB565ToRGBTriple(quint16 pixel);

// Places Size x Size tiled RGB565 words into a bottom-up buffer of
// Size * Size * 3 bytes (resized to that). Missing source words read as
// black; a Size that is no multiple of 8 takes the top-left part of whole
// tiles; a Size below 4 leaves the buffer untouched.
void DecodeTiledIcon(std::span<const quint16> source, QByteArray &pixels, int Size);

// Replaces the stream's content with a 24-bit BMP file of the pixels.
void SaveBitmap24ToStream(QByteArray &stream, const QByteArray &pixels, int Width, int Height);

// Replaces the stream's content with DefaultIconBitmap().
void LoadDefaultIcon(QByteArray &stream);

// The 48x48 picture shown for a title without a readable icon: a blue
// question mark on black, as a 6968-byte BMP file.
const QByteArray &DefaultIconBitmap();
