#pragma once

#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "platform/Result.h"

// The program's settings file, held in memory and written only on request.
//
// Sections and keys are found ignoring letter case and keep the spelling
// they were first read or written with; values are kept as written. Reading
// never fails: whatever the file holds, the store ends up with what could be
// understood of it. UTF-8, or UTF-16 with or without its byte-order mark;
// lines end at CR LF, LF or CR. The usual ini rules apply: blanks around
// keys and values are trimmed and one pair of double quotes enclosing a
// value is taken off, lines without "=" are skipped, the first of duplicate
// keys wins, and a section that appears twice is merged into its first
// appearance. The file is written as UTF-8 with a byte-order mark and "\n"
// line ends; a value that begins or ends with a blank, or begins and ends
// with a double quote, is written in double quotes, so that every value
// comes back as it was written. Lines that held no key (comments without
// "=", keys before the first section) are not written back, and a line
// break inside a value is written as a blank.
namespace Platform {

class IniStore final {
public:
    IniStore();

    // Clears the memory copy and, when the file exists, loads it whole.
    // Never fails; a file that is there but cannot be read leaves the store
    // empty and readFailed() true.
    void setFilePath(const QString &path);
    QString filePath() const;
    // Something is at filePath() that could not be read (a folder, no read
    // permission, larger than MaxFileSize, a read error, or no text: NUL
    // bytes without a byte-order mark, not UTF-16). save() then refuses to
    // write over it, so none of its settings are lost to the defaults.
    bool readFailed() const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // True for an integer other than 0; not an integer gives the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // Writes the whole memory copy to filePath() through a temporary file in
    // the same folder that replaces the old file only once it is complete;
    // the file keeps its permissions. A link at filePath() stays a link: the
    // file it points to is written, and created when its folder exists. A
    // file whose owner may not write it is left as it is, whoever runs the
    // program. Temporary files that killed saves left in that folder are
    // removed first, unless another save is under way there; saves of
    // several copies of the program at once each complete. A file system
    // that cannot hold a mode (FUSE FAT) gets the file without it. Refuses
    // to write more than MaxFileSize
    // (the next start could not read it). On failure the error's text is a
    // sentence for the user that names the file once and says why (in the
    // program's language), or why a file that could not be read was left as
    // it is.
    Result<void> save() const;

    // Far beyond any real settings file; a larger one is not read (and so
    // not written over either), so that a stray huge file cannot exhaust memory.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, qsizetype> index; // folded key -> position in entries
    };

    void clear();
    void load(const QString &text);
    QByteArray render() const;
    const Section *findSection(const QString &section) const;
    Section &sectionForWrite(const QString &section);
    const Entry *findEntry(const QString &section, const QString &key) const;
    static void setValue(Section &target, const QString &key, const QString &value, bool replace);

    QString m_filePath;
    QString m_readError; // why the file at m_filePath could not be read
    std::vector<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // folded name -> position in m_sections
};

// The number rules of the settings file, for callers that hold a value already.
bool parseIniInteger(QStringView text, int *value);

} // namespace Platform
