// The remote-control listen settings as they may stand in a settings file: listen address, allowed
// peers, port and idle time, four lines of arbitrary text. Unusable parts are reported, never kept.
#include "torvo/ui/RemoteListenSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    const RemoteListenSettings s = RemoteListenSettings::Parse(lines.value(0), lines.value(1),
                                                               lines.size() > 2 ? lines.value(2) : QString(),
                                                               lines.size() > 3 ? lines.value(3) : QString());
    if (s.address.isNull() || s.port < -1 || s.port > 65535)
        std::abort();
    if (s.idleSeconds != -1 && (s.idleSeconds < 1 || s.idleSeconds > 86400))
        std::abort();
    for (const auto& [subnet, prefix] : s.allowedPeers)
        if (subnet.isNull() || prefix < 0 || prefix > 128)
            std::abort();
    for (const char* peer : {"127.0.0.1", "192.168.1.7", "::1", "fe80::1", "10.0.0.7"})
        s.Allows(QHostAddress(QString::fromLatin1(peer)));
    return 0;
}
