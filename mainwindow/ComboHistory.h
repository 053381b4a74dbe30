#pragma once

#include <QString>
#include <QStringList>

namespace Platform {
class IniStore;
}

// The remembered entries of the main window's combo boxes, most recent
// first, one settings section per box.
namespace ComboHistory {

// "StrCount", then "0".."n-1"; spaces stored as "<20>". Keys beyond the new
// count are left alone.
void SaveComboBoxItems(Platform::IniStore &store, const QString &section, const QStringList &items);

// Fills `items` only when the section exists; returns whether it did.
bool LoadComboBoxItems(const Platform::IniStore &store, const QString &section, QStringList &items);

// Puts `text` at the top of `items` (moving an entry that matches it
// ignoring letter case) and trims the list to `maxCount`. Returns the
// stored spelling that now heads the list, or an empty string when `text`
// is empty and nothing changed.
QString addEntry(QStringList &items, const QString &text, int maxCount);

} // namespace ComboHistory
