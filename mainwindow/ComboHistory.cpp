/*
 * Keeps each combo box's history both in a settings section and in memory. SaveComboBoxItems
 * writes a count key and one numbered key per entry, and LoadComboBoxItems reads them back in the
 * same order. addEntry reorders the in-memory list, so it runs before the next save. Spaces are
 * written as "<20>" and turned back into spaces on load.
 */
#include "mainwindow/ComboHistory.h"

#include "platform/IniStore.h"

using namespace Qt::Literals::StringLiterals;

namespace ComboHistory {
namespace {

const QString kCountKey = u"StrCount"_s;
const QString kSpace = u" "_s;
const QString kEncodedSpace = u"<20>"_s;

} // namespace

void SaveComboBoxItems(Platform::IniStore &store, const QString &section, const QStringList &items)
{
    store.writeInteger(section, kCountKey, int(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        QString value = items.at(i);
        // replace works on the local copy, so `items` keeps its spaces; "a b" is stored as
        // "a<20>b".
        store.writeString(section, QString::number(i), value.replace(kSpace, kEncodedSpace));
    }
}

bool LoadComboBoxItems(const Platform::IniStore &store, const QString &section, QStringList &items)
{
    if (!store.sectionExists(section))
        return false;
    items.clear();
    // A hand-edited count must not make us allocate or loop without end.
    const int count = qBound(0, store.readInteger(section, kCountKey, 0), 10000);
    for (int i = 0; i < count; ++i) {
        QString value = store.readString(section, QString::number(i));
        items.append(value.replace(kEncodedSpace, kSpace, Qt::CaseInsensitive));
    }
    return true;
}

QString addEntry(QStringList &items, const QString &text, int maxCount)
{
    if (text.isEmpty())
        return {};
    QString head = text;
    qsizetype index = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).compare(text, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        items.prepend(text);
    } else {
        // A match keeps its stored spelling and is returned: adding "abc" to ["x","ABC"] gives
        // ["ABC","x"] and returns "ABC".
        head = items.at(index);
        items.move(index, 0);
    }
    // qMax makes a negative maxCount act as 0, which empties the list.
    while (items.size() > qMax(maxCount, 0))
        items.removeLast();
    return head;
}

} // namespace ComboHistory
