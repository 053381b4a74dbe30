/*
 * Builds "[hh:mm:ss] text" log lines and bare clock texts on a 24-hour clock. fbiLogLine calls
 * fbiClockText, which takes its separator from the locale's short time format through
 * fbiTimeSeparator and formatSeparator.
 */
#include "install/FBILogLine.h"

using namespace Qt::Literals::StringLiterals;

namespace Install {
namespace {

QString twoDigits(int value)
{
    // Pads without truncating: 7 becomes "07".
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QChar formatSeparator(const QString &format, QChar fallback)
{
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        // For "HH:mm:ss" the first ':' is returned; a format of only letters, spaces and quoted
        // text gives the fallback.
        if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

QChar fbiTimeSeparator(const QLocale &locale)
{
    return formatSeparator(locale.timeFormat(QLocale::ShortFormat), u':');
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
