#include "torvo/ui/CLstSocket.h"

#include "platform/PeerAccount.h"

#include <QNetworkInterface>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Peers let in that wait for the window's thread; one more is refused. The window takes them at
// once unless a peer is leaving, so a few are plenty.
constexpr size_t kMaxPending = 4;
// Connections taken from one listener before the others are looked at again.
constexpr int kAcceptsPerRound = 64;
// The thread looks at whether it is to end at least this often, should its wake-up be missed.
constexpr int kLookMs = 1000;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QHostAddress Plain(const QHostAddress& a)
{
    bool isV4 = false;
    const quint32 v4 = a.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : a;
}

bool IsOwnAddress(const QHostAddress& peer)
{
    const QHostAddress plain = Plain(peer);
    if (plain.isLoopback())
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& a) {
        return a.isEqual(plain, QHostAddress::TolerantConversion);
    });
}

// One address the listener holds the port on. The loopback of the other family is held beside a
// loopback or an IPv4 wildcard, so that "localhost" leads here whichever family a client tries
// first; a machine without IPv6 has no ::1 to hold, which is no reason not to listen.
struct Place {
    QHostAddress address;
    bool dualStack = false; // an IPv6 wildcard that takes IPv4 too
    bool optional = false;
};

std::vector<Place> PlacesFor(const QHostAddress& address)
{
    const QHostAddress v4(QHostAddress::LocalHost), v6(QHostAddress::LocalHostIPv6);
    if (address == v4 || address == v6)
        return {{v4}, {v6, false, true}};
    if (address == QHostAddress(QHostAddress::AnyIPv4))
        return {{address}, {v6, false, true}};
    if (address == QHostAddress(QHostAddress::AnyIPv6))
        return {{address, true}};
    return {{address}};
}

// A listening socket on `place` and `port`; -1 with `error` set when it cannot be had.
int OpenListener(const Place& place, quint16 port, int& error)
{
    sockaddr_storage s{};
    socklen_t size = 0;
    const bool v4 = place.address.protocol() == QAbstractSocket::IPv4Protocol;
    if (v4) {
        auto& a = reinterpret_cast<sockaddr_in&>(s);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(place.address.toIPv4Address());
        size = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in6&>(s);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = place.address.toIPv6Address();
        std::memcpy(&a.sin6_addr, bytes.c, 16);
        a.sin6_scope_id = place.address.scopeId().toUInt();
        size = sizeof a;
    }
    const int fd = ::socket(s.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // The port is had again at once after a restart, while connections of the last run linger;
    // another account still cannot bind it while this socket listens.
    const int one = 1, v6Only = place.dualStack ? 0 : 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        (!v4 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only) != 0) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&s), size) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 PortOf(const sockaddr_storage& s)
{
    return ntohs(s.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(s).sin_port
                                        : reinterpret_cast<const sockaddr_in6&>(s).sin6_port);
}

// The peer's address and port, as a refusal keeps them until a line tells it.
void SetPeer(RemoteRefusal& refusal, const sockaddr_storage& s)
{
    refusal.address = {};
    if (s.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(s);
        refusal.address[10] = refusal.address[11] = 0xFF;
        std::memcpy(refusal.address.data() + 12, &a.sin_addr, 4);
        refusal.scope = 0;
    } else {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(s);
        std::memcpy(refusal.address.data(), &a.sin6_addr, 16);
        refusal.scope = a.sin6_scope_id;
    }
    refusal.port = PortOf(s);
}

quint16 PortOf(int fd)
{
    sockaddr_storage s{};
    socklen_t size = sizeof s;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &size) == 0 ? PortOf(s) : 0;
}

} // namespace

CLstSocket::CLstSocket(const RemoteListenSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
}

CLstSocket::~CLstSocket()
{
    Close();
}

bool CLstSocket::StartListening(quint16 port)
{
    Close();
    const std::vector<Place> places = PlacesFor(m_settings.address);
    // With any free port asked for, the first address picks it; should the port be taken on
    // another, a new one is picked.
    for (int attempt = 0; attempt < (port == 0 ? 8 : 1); ++attempt) {
        std::vector<int> fds;
        QStringList where;
        quint16 chosen = port;
        int error = 0;
        bool withoutIpv6 = false;
        for (const Place& place : places) {
            const int fd = OpenListener(place, chosen, error);
            if (fd < 0 && place.optional && (error == EAFNOSUPPORT || error == EADDRNOTAVAIL)) {
                withoutIpv6 = true;
                continue;
            }
            if (fd < 0) {
                m_where = place.address.toString();
                break;
            }
            if (chosen == 0)
                chosen = PortOf(fd);
            fds.push_back(fd);
            where << place.address.toString();
        }
        if (fds.size() + (withoutIpv6 ? 1 : 0) == places.size()) {
            // Without the descriptor that ends the thread the listener could never be closed at
            // once: it does not start then (descriptors used up, say), and says why.
            m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (m_wake < 0) {
                const int why = errno;
                m_error = QStringLiteral("its wake-up descriptor cannot be made: ") +
                          QString::fromLocal8Bit(std::strerror(why));
                for (int fd : fds)
                    ::close(fd);
                m_where = where.join(QStringLiteral(" and "));
                m_portHeld = false;
                return false;
            }
            m_listeners = std::move(fds);
            m_port = chosen;
            m_where = where.join(QStringLiteral(" and "));
            static std::atomic<bool> told{false};
            if (withoutIpv6 && !told.exchange(true))
                std::fprintf(stderr,
                             "Torvo: remote control: this machine has no IPv6 loopback (::1); "
                             "listening on %s alone\n",
                             m_where.toLocal8Bit().constData());
            m_error.clear();
            m_portHeld = false;
            m_stopping = false;
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error& e) {
                m_error = QStringLiteral("its thread cannot be started: ") + QString::fromLocal8Bit(e.what());
                Close();
                return false;
            }
            return true;
        }
        for (int fd : fds)
            ::close(fd);
        m_error = QString::fromLocal8Bit(std::strerror(error));
        m_portHeld = error == EADDRINUSE;
        if (!m_portHeld || port != 0)
            break;
    }
    return false;
}

void CLstSocket::Close()
{
    if (m_thread.joinable()) {
        m_stopping = true;
        const uint64_t one = 1;
        if (::write(m_wake, &one, sizeof one) != sizeof one) {
            // The thread looks at m_stopping at least once a second, and after every connection.
        }
        m_thread.join();
    }
    if (m_wake >= 0)
        ::close(m_wake);
    m_wake = -1;
    for (int fd : m_listeners)
        ::close(fd);
    m_listeners.clear();
    std::lock_guard lock(m_mutex);
    for (int fd : m_pending)
        ::close(fd);
    m_pending.clear();
}

void CLstSocket::Run()
{
    std::vector<pollfd> watched;
    for (int fd : m_listeners)
        watched.push_back({fd, POLLIN, 0});
    watched.push_back({m_wake, POLLIN, 0});
    while (!m_stopping) {
        const int64_t due = m_refusals.NextDueMs();
        const int timeout = due < 0 ? kLookMs : int(std::clamp<int64_t>(due - NowMs(), 0, kLookMs));
        const int ready = ::poll(watched.data(), nfds_t(watched.size()), timeout);
        if (const std::string line = m_refusals.Due(NowMs()); !line.empty())
            std::fputs(line.c_str(), stderr);
        if (ready <= 0 || (watched.back().revents & POLLIN))
            continue;
        for (size_t i = 0; i + 1 < watched.size(); ++i) {
            if (!(watched[i].revents & POLLIN))
                continue;
            for (int n = 0; n < kAcceptsPerRound && !m_stopping; ++n) {
                const int fd = ::accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    Judge(fd);
                    continue;
                }
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: the peers wait in the backlog a moment.
                    ::usleep(100 * 1000);
                    break;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                // A connection reset before it was taken, and its kin: on to the next.
            }
        }
    }
}

void CLstSocket::Judge(int descriptor)
{
    sockaddr_storage peer{}, self{};
    socklen_t peerSize = sizeof peer, selfSize = sizeof self;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&self), &selfSize) != 0) {
        ::close(descriptor); // already gone
        return;
    }
    const QHostAddress peerAddress(reinterpret_cast<const sockaddr*>(&peer));
    if (!m_settings.Allows(peerAddress)) {
        Refuse(descriptor, nullptr);
        return;
    }
    RemoteRefusal refusal;
    if (AccountRefused(descriptor, peerAddress, QHostAddress(reinterpret_cast<const sockaddr*>(&self)),
                       refusal)) {
        SetPeer(refusal, peer);
        Refuse(descriptor, &refusal);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_pending.size() < kMaxPending) {
            m_pending.push_back(descriptor);
            descriptor = -1;
        }
    }
    if (descriptor >= 0) {
        refusal.reason = RemoteRefusal::Reason::Crowded;
        refusal.waiting = uint32_t(kMaxPending);
        SetPeer(refusal, peer);
        Refuse(descriptor, &refusal);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { emit NewConnection(); }, Qt::QueuedConnection);
}

void CLstSocket::Refuse(int descriptor, const RemoteRefusal* refusal)
{
    // Reset, not closed: nothing of the connection lingers on this side, however many come.
    const linger reset{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(descriptor);
    if (!refusal)
        return;
    const std::string line = m_refusals.Refused(*refusal, NowMs());
    if (!line.empty())
        std::fputs(line.c_str(), stderr);
}

bool CLstSocket::HasPending() const
{
    std::lock_guard lock(m_mutex);
    return !m_pending.empty();
}

QTcpSocket* CLstSocket::NextPending()
{
    for (;;) {
        int fd = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty())
                return nullptr;
            fd = m_pending.front();
            m_pending.pop_front();
        }
        auto* socket = new QTcpSocket(this);
        if (socket->setSocketDescriptor(fd))
            return socket;
        ::close(fd);
        delete socket;
    }
}

bool CLstSocket::AccountRefused(qintptr descriptor, const QHostAddress& peer, const QHostAddress& self,
                                RemoteRefusal& refusal)
{
    const torvo::PeerOwner owner = torvo::FindPeerOwner(descriptor);
    const uint32_t me = uint32_t(::geteuid());
    refusal.self = me;
    switch (owner.result) {
    case torvo::PeerOwner::Result::Found:
        if (owner.uid == me || owner.uid == 0)
            return false;
        refusal.reason = RemoteRefusal::Reason::OtherAccount;
        refusal.owner = owner.uid;
        return true;
    case torvo::PeerOwner::Result::NotLocal:
    case torvo::PeerOwner::Result::Unknown:
        // A peer on another machine has no local owner; one that comes from this machine must
        // have a live one, or it could be anybody's.
        if (!Plain(self).isLoopback() && !IsOwnAddress(peer))
            return false;
        if (owner.result == torvo::PeerOwner::Result::NotLocal) {
            refusal.reason = RemoteRefusal::Reason::NoLocalSocket;
        } else {
            refusal.reason = RemoteRefusal::Reason::UnknownAccount;
            refusal.detail = owner.error;
        }
        return true;
    }
    return false;
}
