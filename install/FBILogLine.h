#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QTime>

// The line format of the install windows' transfer logs, and the clock
// texts the socket push shows in the same style. The file list's date and
// time column finds its separators here too.
namespace Install {

// "[" + the time as hh:mm:ss (24-hour, the locale's time separator) + "] " + text.
QString fbiLogLine(const QString &text, const QTime &time = QTime::currentTime(),
                   const QLocale &locale = QLocale::system());

// The time of day as "hh:mm:ss", 24-hour clock, with the locale's time
// separator in place of each colon.
QString fbiClockText(const QTime &time, const QLocale &locale = QLocale::system());
// The same with the separator looked up once, for texts made many times.
QString fbiClockText(const QTime &time, QChar separator);
// The locale's time separator; ":" where its time format has none.
QChar fbiTimeSeparator(const QLocale &locale);
// The separator a Qt date or time format uses: its first character that is
// neither a letter nor white space, outside quoted text; `fallback` when
// there is none.
QChar formatSeparator(const QString &format, QChar fallback);

} // namespace Install
