#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QTime>

// The line format of the install windows' transfer logs, and the clock
// texts the socket push shows in the same style.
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

} // namespace Install
