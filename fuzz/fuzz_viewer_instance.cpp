// The running viewer's single-instance socket, as another process of the same user may write to
// it: each input is one or more connections (a length byte and the bytes each sends). Only the
// exact request is answered, by bringing the viewer forward; anything else is closed unanswered,
// and the viewer goes on serving.
#include "fuzz/FuzzTempFolder.h"
#include "viewer/ui/ViewerInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

int g_forwarded = 0; // times the viewer was brought forward

struct Served {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<ViewerInstance> instance;
    sockaddr_un address{}; // of its socket
};

Served& Viewer()
{
    static Served served = [] {
        static int argc = 1;
        static char name[] = "fuzz_viewer_instance";
        static char* argv[] = {name, nullptr};
        Served s;
        // Qt's own event loop: the GLib one costs more per round than the serving it drives.
        qputenv("QT_NO_GLIB", "1");
        s.app = std::make_unique<QCoreApplication>(argc, argv);
        s.instance = std::make_unique<ViewerInstance>(
            QString::fromStdString(FuzzTempFolder("torvo-fuzz-viewer") + "/TorvoViewer"));
        if (!s.instance->Serve())
            std::abort();
        const QByteArray path = QFile::encodeName(s.instance->Path());
        s.address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof s.address.sun_path)
            std::abort();
        std::memcpy(s.address.sun_path, path.constData(), size_t(path.size()));
        QObject::connect(s.instance.get(), &ViewerInstance::bringForward, [] { ++g_forwarded; });
        return s;
    }();
    return served;
}

// Adds what the viewer sent to `answer`; true once it has closed the connection.
bool Receive(int client, QByteArray& answer)
{
    char buffer[64];
    for (;;) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            answer.append(buffer, qsizetype(n));
        else if (n == 0 || errno != EINTR)
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

// Lets the viewer's event loop run until `done` or a generous number of rounds.
template <class Done> void Serve(const Done& done)
{
    for (int round = 0; round < 400 && !done(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Outside a running event loop a deleteLater takes effect only when asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Served& viewer = Viewer();
    const QByteArray request(ViewerInstance::kRequest, int(sizeof ViewerInstance::kRequest) - 1);
    // A handful of connections shows each way of being served after the others; many more
    // would only make a run slow.
    for (size_t at = 0, made = 0; at < size && made < 8; ++made) {
        const size_t wanted = data[at++];
        const size_t length = std::min(wanted, size - at);
        const QByteArray sent(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;
        const int before = g_forwarded;
        // The other side is a plain socket: what is fuzzed is the viewer's.
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (client < 0 ||
            ::connect(client, reinterpret_cast<const sockaddr*>(&viewer.address), sizeof viewer.address) != 0)
            std::abort(); // the viewer stopped serving
        if (::send(client, sent.constData(), size_t(sent.size()), MSG_NOSIGNAL) != ssize_t(sent.size()))
            std::abort();
        const bool exact = sent == request;
        const bool partial = sent.size() < request.size();
        // The exact request is answered at once and anything as long or longer closed; a shorter
        // one waits for the rest, which this client never sends, once the viewer has taken it.
        const auto connections = [&] { return viewer.instance->findChildren<QLocalSocket*>().size(); };
        QByteArray answer;
        bool closed = false;
        Serve([&] {
            closed = closed || Receive(client, answer);
            return (partial && connections() > 0) || (exact && !answer.isEmpty()) || closed;
        });
        if (exact != (answer == QByteArray(1, ViewerInstance::kAnswerForward)) ||
            (!exact && !answer.isEmpty()) || g_forwarded != before + (exact ? 1 : 0))
            std::abort();
        ::close(client);
        // The viewer sees the hang-up and lets the connection go before the next one comes: a
        // connection that outlived its peer would hold one of the few places for good (and
        // memory the run made and did not give back sends the fuzzer into a leak search).
        Serve([&] { return connections() == 0; });
        if (connections() != 0)
            std::abort();
    }
    return 0;
}
