#include "install/FBILogLine.h"

using namespace Qt::Literals::StringLiterals;

namespace Install {
namespace {

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QChar fbiTimeSeparator(const QLocale &locale)
{
    bool quoted = false;
    for (const QChar c : locale.timeFormat(QLocale::ShortFormat)) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return u':';
}

QString fbiClockText(const QTime &time, QChar separator)
{
    return twoDigits(time.hour()) + separator + twoDigits(time.minute()) + separator + twoDigits(time.second());
}

QString fbiClockText(const QTime &time, const QLocale &locale)
{
    return fbiClockText(time, fbiTimeSeparator(locale));
}

QString fbiLogLine(const QString &text, const QTime &time, const QLocale &locale)
{
    return u'[' + fbiClockText(time, locale) + u"] "_s + text;
}

} // namespace Install
