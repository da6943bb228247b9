#pragma once
// Every pause and poll of the system goes through the current clock, so tests can run
// multi-second procedures on a virtual clock in microseconds.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace halvex {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual uint64_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // Waits until pred() holds or ms have passed on this clock; returns pred().
    // The real clock waits on cv; the virtual one advances time while it waits.
    virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                         const std::function<bool()>& pred);
};

class RealClock : public Clock {
public:
    uint64_t Now() override;
    void Sleep(uint32_t ms) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                 const std::function<bool()>& pred) override;
};

// Sleep advances the time at once; thread-safe.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(uint64_t start = 0) : m_now(start) {}
    uint64_t Now() override;
    void Sleep(uint32_t ms) override;
    void Advance(uint64_t ms);
    // Total virtual time slept through Sleep.
    uint64_t Slept();

private:
    std::mutex m_mutex;
    uint64_t m_now;
    uint64_t m_slept = 0;
};

// The process-wide current clock: the real one unless a test installs another.
Clock& CurrentClock();
// Installs clock (nullptr restores the real clock); returns the previous one.
Clock* SetCurrentClock(Clock* clock);

// Installs a clock for the lifetime of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : m_previous(SetCurrentClock(&clock)) {}
    ~ScopedClock() { SetCurrentClock(m_previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

}  // namespace halvex
