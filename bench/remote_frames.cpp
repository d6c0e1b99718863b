// Remote control: the cost of streaming A-scan frames to a peer through the send queue, and of
// reassembling the peer's frames from small socket reads.
#include "tests/support/RemoteFakes.h"
#include "torvo/CWorkSocket.h"
#include "torvo/RemoteFrameReader.h"

#include <benchmark/benchmark.h>

static void BM_StreamAScanFrames(benchmark::State& state)
{
    remote_test::FakeSocketIo io;
    // sendChunk from the argument (64, 1500 or 1,048,576) caps what the fake takes per send, so a
    // frame needs about kAScanFrameSize / chunk OnSend calls to drain.
    io.sendChunk = size_t(state.range(0));
    CWorkSocket work(io);
    const std::vector<uint8_t> frame(remote::kAScanFrameSize, 0x42);
    for (auto _ : state) {
        work.QueueMessage(remote::kAScanFrame, frame.size(), frame.data());
        while (!work.Queue().Empty())
            work.OnSend();
        // Clearing the fake's records keeps them from growing across iterations.
        io.sent.clear();
        io.offered.clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size() + 8));
}
BENCHMARK(BM_StreamAScanFrames)->Arg(64)->Arg(1500)->Arg(1 << 20);

static void BM_ReassembleSetupRecords(benchmark::State& state)
{
    const auto frame =
        remote_test::Frame(remote::kLoadSetup, std::vector<uint8_t>(remote::kSetupSizeWithComment, 9));
    const size_t slice = size_t(state.range(0));
    RemoteFrameReader reader;
    for (auto _ : state) {
        size_t pos = 0;
        while (pos < frame.size()) {
            const uint8_t* p = frame.data() + pos;
            size_t n = std::min(slice, frame.size() - pos);
            const size_t offered = n;
            // The loop relies on Feed lowering n to the bytes it left unread: pos moves by offered
            // - n, e.g. a slice of 536 fully taken leaves n at 0 and pos grows by 536.
            reader.Feed(p, n);
            pos += offered - n;
        }
        benchmark::DoNotOptimize(reader.Payload().data());
        // Clear resets the reader so the next iteration assembles the frame from its start.
        reader.Clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_ReassembleSetupRecords)->Arg(1)->Arg(536)->Arg(4096);
