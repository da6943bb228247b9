/*
 * Serves time through one atomic pointer that starts at the real clock and can be swapped. The
 * real clock blocks its caller; the virtual one adds to counters under a mutex, so its waits end
 * at once.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace halvex {

bool Clock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                    const std::function<bool()>& pred) {
    // A virtual clock cannot be woken by another thread's time: check, advance, check.
    (void)cv;
    if (pred()) return true;
    // The caller's lock is free during the sleep, so another thread can change what pred reads.
    lock.unlock();
    Sleep(ms);
    lock.lock();
    return pred();
}

uint64_t RealClock::Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool RealClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                        const std::function<bool()>& pred) {
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

uint64_t VirtualClock::Now() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_now;
}

void VirtualClock::Sleep(uint32_t ms) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_now += ms;
    m_slept += ms;
}

// Not counted as slept: from 0, Sleep(50) then Advance(100) gives Now 150, Slept 50.
void VirtualClock::Advance(uint64_t ms) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_now += ms;
}

uint64_t VirtualClock::Slept() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_slept;
}

namespace {
RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};
}  // namespace

Clock& CurrentClock() { return *g_clock.load(); }

// Null becomes the real clock, so CurrentClock never dereferences null; the installed clock is not
// owned.
Clock* SetCurrentClock(Clock* clock) { return g_clock.exchange(clock ? clock : &g_realClock); }

}  // namespace halvex
