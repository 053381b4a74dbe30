#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

// A network of the test's own: two network namespaces, the computer's and
// the console's, joined by a veth pair. drop() takes the console's end
// down, so from then on no packet passes either way and nothing tells the
// computer: a console whose battery died or whose Wi-Fi went, for good or
// until restore() brings it back. setLoss() makes it lose packets at
// random, as a poor radio link does. Nothing of it is seen outside the two
// namespaces, which go with the object.
//
// Namespaces belong to threads: inComputer() and inConsole() run a step
// with the calling thread moved into one and back. A socket stays in the
// namespace it was made in, whichever thread uses it later.
class VethLink final
{
public:
    static constexpr char ComputerAddress[] = "192.0.2.1";
    static constexpr char ConsoleAddress[] = "192.0.2.2";

    VethLink();
    ~VethLink();
    VethLink(const VethLink &) = delete;
    VethLink &operator=(const VethLink &) = delete;

    // False where the machine does not allow it (no root, no iproute2);
    // reason() says why.
    bool isReady() const { return m_ready; }
    QString reason() const { return m_reason; }

    void inComputer(const std::function<void()> &step) const;
    void inConsole(const std::function<void()> &step) const;
    // Any thread.
    bool drop() { return setConsoleEndUp(false); }
    // Brings the console's end back: the link passes packets again.
    bool restore() { return setConsoleEndUp(true); }
    // Each packet crossing the link, either way, is lost with `percent` %
    // chance (0: none, 100: all), by nftables at each end's input, so the
    // sender's own stack sees no error. False where nftables is missing;
    // reason() says why.
    bool setLoss(int percent);

private:
    bool setUp();
    bool setConsoleEndUp(bool up);
    void inNamespace(int ns, const std::function<void()> &step) const;
    bool run(const QStringList &ipArguments);
    bool runNft(const QString &nft, const QByteArray &rules);

    QString m_ip;
    int m_original = -1;
    int m_computer = -1;
    int m_console = -1;
    int m_consoleControl = -1; // a socket in the console's namespace
    bool m_ready = false;
    QString m_reason;
};
