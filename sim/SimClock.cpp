/*
 * The wall clock reads milliseconds from the monotonic steady clock and lets time pass by sleeping
 * the calling thread.
 */
#include "sim/SimClock.h"

#include <chrono>
#include <thread>

namespace torvo::sim
{

uint64_t WallClock::NowMs() const
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void WallClock::Elapse(uint64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace torvo::sim
