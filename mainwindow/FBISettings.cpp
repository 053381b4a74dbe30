/*
 * Implements the FBI page rules. It finds the console's address among neighbour-table lines by the
 * MAC vendor prefix, and picks this computer's address by a shared network part. It also reads
 * port and buffer texts with defaults and runs the check before an install. The patterns are built
 * once as function statics. PreflightCheck applies addressText, hasAddressForm, networkPart and
 * isPort in turn. It stops at the first failure, shown through Platform::messageBox, and returns
 * an all-false result.
 */
#include "mainwindow/FBISettings.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

#include "install/InstallDefaults.h"
#include "platform/Dialogs.h"
#include "platform/NetworkInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace FBISettings {

const std::array<QStringView, 48> NintendoMACPrefixList = {
    u"E84ECE", u"E0E751", u"E00C7F", u"D86BF7", u"CCFB65", u"CC9E00", u"B8AE6E", u"A4C0E1",
    u"A45C27", u"9CE635", u"98B6E9", u"8CCDE8", u"8C56C5", u"7CBB8A", u"78A2A0", u"58BDA3",
    u"40F407", u"40D28A", u"34AF2C", u"2C10C1", u"182A7B", u"002709", u"002659", u"0025A0",
    u"0024F3", u"002444", u"00241E", u"0023CC", u"002331", u"0022D7", u"0022AA", u"00224C",
    u"0021BD", u"002147", u"001FC5", u"001F32", u"001EA9", u"001E35", u"001DBC", u"001CBE",
    u"001BEA", u"001B7A", u"001AE9", u"0019FD", u"00191D", u"0017AB", u"001656", u"0009BF",
};

namespace {

const QRegularExpression &addressPattern()
{
    // The dots are optional and the search is unanchored, so "1234" matches as four one-digit
    // groups.
    static const QRegularExpression pattern(uR"(([0-9]{1,3}\.?){4})"_s);
    return pattern;
}

const QRegularExpression &listingPattern()
{
    static const QRegularExpression pattern(
        uR"((?<ip>([0-9]{1,3}\.?){4})\s*(?<mac>([0-9A-Fa-f]{2}-?){6}))"_s);
    return pattern;
}

bool isNintendoMac(const QString &mac)
{
    // Dashes go before the six-character cut, so "e8-4e-ce-12-34-56" becomes "E84ECE". A MAC
    // without dashes is cut the same way.
    QString prefix = mac;
    prefix.remove(u'-');
    prefix = prefix.left(6).toUpper();
    for (const QStringView entry : NintendoMACPrefixList) {
        if (prefix == entry)
            return true;
    }
    return false;
}

int wholeNumber(const QString &text, int fallback)
{
    bool ok = false;
    // A text that is not a decimal whole number, an empty box included, gives the fallback. A
    // parsed value is not range-checked here, so "0" or "70000" come back as they are.
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

bool isPort(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // "1" through "65535" pass; "0", "65536" and non-numbers fail.
    return ok && value >= 1 && value <= MaxPort;
}

const QString kCaption = u"温馨提示"_s;

void warn(QWidget *owner, const QString &text)
{
    Platform::messageBox(owner, text, kCaption, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
}

bool askOkCancel(QWidget *owner, const QString &text)
{
    return Platform::messageBox(owner, text, kCaption, QMessageBox::Warning,
                                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
           == QMessageBox::Ok;
}

} // namespace

QString addressText(const QString &boxText)
{
    return boxText.trimmed();
}

bool hasAddressForm(const QString &text)
{
    return addressPattern().match(text).hasMatch();
}

QString networkPart(const QString &address)
{
    return address.left(address.lastIndexOf(u'.') + 1);
}

QString Detect3DSIPByARP(const QString &listing)
{
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    QStringList addresses;
    QStringList macs;
    // Both captures are appended together, so addresses and macs stay index-aligned. The search
    // then returns the first matching line in listing order.
    for (const QString &line : listing.split(lineBreak)) {
        const QRegularExpressionMatch match = listingPattern().match(line);
        if (!match.hasMatch())
            continue;
        addresses.append(match.captured(1));
        macs.append(match.captured(3));
    }
    for (qsizetype i = 0; i < macs.size(); ++i) {
        if (isNintendoMac(macs.at(i)))
            return addresses.at(i);
    }
    return {};
}

QString Detect3DSIPByARP()
{
    return Detect3DSIPByARP(Platform::arpListing());
}

QString GetLocalIPList()
{
    return Platform::localIPv4Addresses().join(u',');
}

QString chooseComputerIP(const QString &localIPList, const QString &remoteIP)
{
    const QStringList entries = localIPList.split(u',', Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QString address = entry.trimmed();
        if (!hasAddressForm(address))
            continue;
        // An address without "." has no network to share.
        const QString network = networkPart(address);
        if (!network.isEmpty() && remoteIP.contains(network))
            return address;
    }
    // With no network match, the first entry is returned trimmed, even if it failed the
    // address-form test.
    return entries.isEmpty() ? QString() : entries.constFirst().trimmed();
}

int socketPortFromText(const QString &text)
{
    return wholeNumber(text, Install::DefaultSocketPort);
}

int httpPortFromText(const QString &text)
{
    return wholeNumber(text, Install::DefaultHttpPort);
}

int bufferSizeKiBFromText(const QString &text)
{
    // "256K" loses its "K" and reads 256. An empty or one-character text reads as empty and gives
    // the default.
    return wholeNumber(text.left(text.size() - 1), Install::DefaultBufferSizeKiB);
}

PreflightResult PreflightCheck(QWidget *owner, const PreflightInput &input)
{
    const QString remoteIP = addressText(input.remoteIP);
    const QString computerIP = addressText(input.computerIP);
    if (!hasAddressForm(remoteIP)) {
        warn(owner, u"3DS IP地址格式错误，请重新输入！"_s);
        return {};
    }
    if (input.computerIPShown) {
        if (!hasAddressForm(computerIP)) {
            warn(owner, u"电脑IP地址格式错误，请重新输入！"_s);
            return {};
        }
        // Different network parts only raise a question. OK carries on to the port checks.
        if (networkPart(remoteIP) != networkPart(computerIP)
            && !askOkCancel(owner, u"3DS IP地址和电脑IP地址不在同一网段，如果是虚拟机桥接，请确认IP后继续；"
                                   u"如果是正常电脑与3DS游戏机相连，请保持两个IP在同一网段，否则连接不会成功。"
                                   u"继续传输操作吗？"_s)) {
            return {};
        }
    }
    if (!isPort(input.socketPort)) {
        warn(owner, u"Socket端口格式错误，请重新输入！"_s);
        return {};
    }
    if (!isPort(input.httpPort)) {
        warn(owner, u"HTTP端口格式错误，请重新输入！"_s);
        return {};
    }
    if (!input.confirmText.isEmpty() && !askOkCancel(owner, input.confirmText))
        return {};
    // On success the remote address is always remembered; the computer address only when its box
    // is shown.
    return {true, true, input.computerIPShown};
}

} // namespace FBISettings
