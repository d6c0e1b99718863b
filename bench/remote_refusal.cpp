// What the refusal log costs for each peer of another account refused within a flood: counted
// alone (the accounts' names looked up only for the line written once a minute), beside the cost
// of wording every refusal as it comes (the names looked up each time), which is what counting
// saves.
#include "torvo/RemoteRefusalLog.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace
{

RemoteRefusal OtherAccountsPeer()
{
    RemoteRefusal r;
    r.address[10] = r.address[11] = 0xFF;
    ::inet_pton(AF_INET, "127.0.0.1", r.address.data() + 12);
    r.port = 41000;
    r.reason = RemoteRefusal::Reason::OtherAccount;
    r.owner = 65534; // nobody
    r.self = 0;
    return r;
}

} // namespace

// One refusal within a flood, as the listener's thread logs it.
static void BM_RefusalCounted(benchmark::State& state)
{
    RemoteRefusalLog log;
    const RemoteRefusal r = OtherAccountsPeer();
    int64_t now = 0;
    for (auto _ : state) {
        // A refusal a millisecond: a minute's line and its look-ups come every 60,000, in the measure.
        ++now;
        benchmark::DoNotOptimize(log.Refused(r, now));
    }
}
BENCHMARK(BM_RefusalCounted);

// The same refusal worded as it comes, its accounts' names looked up each time.
static void BM_RefusalWordedEachTime(benchmark::State& state)
{
    const RemoteRefusalLog log;
    const RemoteRefusal r = OtherAccountsPeer();
    for (auto _ : state)
        benchmark::DoNotOptimize(log.Text(r));
}
BENCHMARK(BM_RefusalWordedEachTime);
