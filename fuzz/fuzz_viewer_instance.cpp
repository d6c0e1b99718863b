// The running viewer's single-instance socket, as another process of the same user may write to
// it: each input is one or more connections (a length byte and the bytes each sends). Only the
// exact request is answered, by bringing the viewer forward; anything else is closed unanswered,
// and the viewer goes on serving.
#include "fuzz/FuzzTempFolder.h"
#include "viewer/ui/ViewerInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{

int g_forwarded = 0; // times the viewer was brought forward

struct Served {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<ViewerInstance> instance;
};

Served& Viewer()
{
    static Served served = [] {
        static int argc = 1;
        static char name[] = "fuzz_viewer_instance";
        static char* argv[] = {name, nullptr};
        Served s;
        s.app = std::make_unique<QCoreApplication>(argc, argv);
        s.instance = std::make_unique<ViewerInstance>(
            QString::fromStdString(FuzzTempFolder("torvo-fuzz-viewer") + "/TorvoViewer"));
        if (!s.instance->Serve())
            std::abort();
        QObject::connect(s.instance.get(), &ViewerInstance::bringForward, [] { ++g_forwarded; });
        return s;
    }();
    return served;
}

// Lets the viewer's event loop run until `done` or a generous number of rounds.
template <class Done> void Serve(const Done& done)
{
    for (int round = 0; round < 400 && !done(); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Served& viewer = Viewer();
    const QByteArray request(ViewerInstance::kRequest, int(sizeof ViewerInstance::kRequest) - 1);
    for (size_t at = 0; at < size && at < 4096;) {
        const size_t wanted = data[at++];
        const size_t length = std::min(wanted, size - at);
        const QByteArray sent(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;
        const int before = g_forwarded;
        QLocalSocket client;
        client.connectToServer(viewer.instance->Path());
        Serve([&] { return client.state() == QLocalSocket::ConnectedState; });
        if (client.state() != QLocalSocket::ConnectedState)
            std::abort(); // the viewer stopped serving
        client.write(sent);
        client.flush();
        const bool exact = sent == request;
        const bool partial = !exact && request.startsWith(sent);
        // The exact request is answered at once and anything longer or different closed; a shorter
        // one waits for the rest, which this client never sends.
        Serve([&] {
            return partial || (exact && client.bytesAvailable() > 0) ||
                   client.state() != QLocalSocket::ConnectedState;
        });
        const QByteArray answer = client.readAll();
        if (exact != (answer == QByteArray(1, ViewerInstance::kAnswerForward)) ||
            (!exact && !answer.isEmpty()) || g_forwarded != before + (exact ? 1 : 0))
            std::abort();
        client.abort();
        // The viewer sees the hang-up before the next connection comes.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return 0;
}
