/*
 * Turns the four "Remote" settings into a RemoteListenSettings and checks connecting peers against
 * it. Read fetches the texts, with absent keys as empty, and hands them to Parse. Parse keeps each
 * default for an empty text and adds one line to `problems` for each text it cannot use. Allows
 * then compares a peer with the parsed subnets. Both the entries and the peer are first reduced by
 * Plain, so a peer seen as ::ffff:a.b.c.d matches an entry written as a.b.c.d.
 */
#include "torvo/ui/RemoteListenSettings.h"

#include "platform/ISettingsStore.h"

#include <QRegularExpression>

namespace
{

QHostAddress Plain(const QHostAddress& a)
{
    // A peer reaching a dual-stack listener over IPv4 shows as ::ffff:a.b.c.d.
    bool isV4 = false;
    const quint32 v4 = a.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : a;
}

} // namespace

RemoteListenSettings RemoteListenSettings::Read(const torvo::ISettingsStore& store)
{
    // A missing key reads as an empty text, which Parse treats as keeping the default.
    const QString address = QString::fromStdString(store.GetString("Remote", "ListenAddress").value_or(""));
    const QString peers = QString::fromStdString(store.GetString("Remote", "AllowedPeers").value_or(""));
    const QString port = QString::fromStdString(store.GetString("Remote", "Port").value_or(""));
    const QString idle = QString::fromStdString(store.GetString("Remote", "IdleSeconds").value_or(""));
    return Parse(address, peers, port, idle);
}

RemoteListenSettings RemoteListenSettings::Parse(const QString& address, const QString& peers,
                                                 const QString& port, const QString& idleSeconds)
{
    RemoteListenSettings s;
    // The text is trimmed before parsing, so " 45 " gives 45. "0", "90000" or "abc" add a problem
    // and leave idleSeconds at -1.
    if (!idleSeconds.trimmed().isEmpty()) {
        bool ok = false;
        const int value = idleSeconds.trimmed().toInt(&ok);
        // A day at most: the time goes to a millisecond timer.
        if (ok && value >= 1 && value <= 86400)
            s.idleSeconds = value;
        else
            s.problems << QStringLiteral("IdleSeconds \"%1\" is not a number of seconds from 1 to 86400; "
                                         "using 30")
                              .arg(idleSeconds.trimmed());
    }
    if (!port.trimmed().isEmpty()) {
        bool ok = false;
        const int value = port.trimmed().toInt(&ok);
        // Port 0 passes this range check. "70000" or "x" adds a problem and leaves port at -1.
        if (ok && value >= 0 && value <= 65535)
            s.port = value;
        else
            s.problems << QStringLiteral("Port \"%1\" is not a port number; using the usual port")
                              .arg(port.trimmed());
    }
    const QString a = address.trimmed();
    if (!a.isEmpty()) {
        QHostAddress parsed;
        // On failure the address keeps its LocalHost default.
        if (parsed.setAddress(a))
            s.address = parsed;
        else
            s.problems << QStringLiteral(
                              "ListenAddress \"%1\" is not an address; listening on 127.0.0.1 and ::1")
                              .arg(a);
    }
    const QStringList entries =
        peers.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        QPair<QHostAddress, int> subnet;
        // parseSubnet gives a null address and -1 when the text is not a subnet. A bare address
        // becomes a one-host subnet: /32 for IPv4, /128 for IPv6.
        if (entry.contains(u'/')) {
            subnet = QHostAddress::parseSubnet(entry);
        } else {
            QHostAddress host;
            if (host.setAddress(entry))
                subnet = {host, host.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        // A bare entry that setAddress rejects leaves `subnet` default-constructed, with a null
        // address, so it lands here too.
        if (subnet.first.isNull() || subnet.second < 0)
            s.problems << QStringLiteral("AllowedPeers entry \"%1\" is not an address or subnet; left out")
                              .arg(entry);
        else
            s.allowedPeers.append({Plain(subnet.first), subnet.second});
    }
    // A list whose every entry was unusable must not open the door to everybody.
    if (!entries.isEmpty() && s.allowedPeers.isEmpty())
        s.allowedPeers.append({QHostAddress(QHostAddress::LocalHost), 32});
    return s;
}

bool RemoteListenSettings::Allows(const QHostAddress& peer) const
{
    if (allowedPeers.isEmpty())
        return true;
    const QHostAddress p = Plain(peer);
    for (const auto& subnet : allowedPeers)
        if (p.isInSubnet(subnet))
            return true;
    return false;
}
