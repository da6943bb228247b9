// Speed of the foundation: command exchanges against the scripted printer, and a card-sized
// upload through a pseudo-terminal. Each is measured beside the bare device transfer of the
// same bytes, and the ratio shows what the link and the exchange add.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/usb_link.h"
#include "protocol/hlx_cmd.h"
#include "support/scripted_device.h"

namespace halvex {
namespace {

using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

// Times two loops by hand over the same number of exchanges, first through DoCommand and then on
// the open pipe directly. The framework's own timing covers only the first loop, so the comparison
// appears in the counters alone.
void BM_DoCommandExchange(benchmark::State& state) {
    auto device = std::make_shared<ScriptedDevice>();
    CUsbLink link;
    link.m_szSymbolicLink = device->Install("bench");
    if (link.CreatePipes() != kOk) {
        state.SkipWithError("scripted device did not open");
        return;
    }
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    const std::vector<uint8_t> reply{2, 1, 0, 0, 0, 0};

    int64_t exchanges = 0;
    auto start = SteadyClock::now();
    for (auto _ : state) {
        device->QueueBytes(reply);
        benchmark::DoNotOptimize(cmd.DoCommand("Ddm"));
        // True on every 1024th exchange. The clearing falls inside the measured time, and the bare
        // loop clears at the same counts, so both carry that cost equally.
        if ((++exchanges & 1023) == 0) device->ClearWrites();  // the device keeps every write
    }
    double exchangeSeconds = Seconds(SteadyClock::now() - start).count();

    // The bare exchange: the same frame written and the same reply read on the same device.
    const uint8_t frame[] = {0x1B, 'D', 'd', 'm', 0x0D};
    uint8_t buffer[kReplyBytes];
    start = SteadyClock::now();
    // Counts from 1 to match the pre-increment above, so both loops clear after exchanges 1024,
    // 2048 and so on.
    for (int64_t i = 1; i <= exchanges; ++i) {
        device->QueueBytes(reply);
        uint32_t written = 0, read = 0;
        link.m_hPipe->Write(frame, sizeof frame, &written, link.m_dwTimeOutW);
        link.m_hPipe->Read(buffer, sizeof buffer, &read, link.m_dwTimeOutR);
        benchmark::DoNotOptimize(buffer);
        if ((i & 1023) == 0) device->ClearWrites();
    }
    double bareSeconds = Seconds(SteadyClock::now() - start).count();

    device->Uninstall();
    state.counters["exchanges_per_s"] = benchmark::Counter(static_cast<double>(exchanges) / exchangeSeconds);
    state.counters["bare_per_s"] = benchmark::Counter(static_cast<double>(exchanges) / bareSeconds);
    // Above 1 means the command object is slower: 3 s against 2 s for the same exchanges gives
    // 1.5.
    state.counters["time_vs_bare"] = benchmark::Counter(exchangeSeconds / bareSeconds);
}
BENCHMARK(BM_DoCommandExchange);

// The master side of a pseudo-terminal, drained on a thread that counts what arrives.
class DrainedTerminal {
public:
    // Each early return leaves the slave name empty, which is how the benchmark learns of a
    // failure. The thread starts last because it uses the master descriptor.
    DrainedTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        if (const char* name = ::ptsname(m_master)) m_slave = name;
        m_thread = std::thread([this] { Run(); });
    }
    ~DrainedTerminal() {
        // The order matters: the thread polls the master descriptor, so it must be joined before
        // the descriptor is closed.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_master >= 0) ::close(m_master);
    }
    const std::string& SlaveName() const { return m_slave; }
    // Waits until total bytes have arrived in all; false when they stop coming.
    bool WaitFor(uint64_t total) const {
        // The limit is five seconds without progress, not five seconds in all, since every new
        // arrival restarts it. The total counts from construction, so a caller passes the running
        // sum of everything sent.
        auto last = SteadyClock::now();
        uint64_t seen = m_received;
        while (m_received < total) {
            std::this_thread::yield();
            if (m_received != seen) {
                seen = m_received;
                last = SteadyClock::now();
            } else if (SteadyClock::now() - last > std::chrono::seconds(5)) {
                return false;
            }
        }
        return true;
    }

private:
    void Run() {
        std::vector<char> buffer(1 << 16);
        while (!m_stop) {
            // The 50 ms timeout lets the loop notice the stop flag even when nothing arrives.
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::read(m_master, buffer.data(), buffer.size());
            if (n > 0) m_received += static_cast<uint64_t>(n);
        }
    }

    int m_master = -1;
    std::string m_slave;
    std::atomic<bool> m_stop{false};
    // Written by the draining thread and read by the waiting one, hence atomic. It is never reset.
    std::atomic<uint64_t> m_received{0};
    std::thread m_thread;
};

// Writes all bytes straight through the device, one transfer after another.
bool BareWrite(DeviceIo& device, const std::vector<uint8_t>& data, uint32_t timeoutMs) {
    size_t done = 0;
    while (done < data.size()) {
        uint32_t written = 0;
        // A transfer may take only part of the data: if 60 of 100 bytes go out, the next call
        // offers the remaining 40.
        uint32_t len = static_cast<uint32_t>(data.size() - done);
        if (device.Write(data.data() + done, len, &written, timeoutMs) != kOk) return false;
        done += written;
    }
    return true;
}

void BM_WriteDataThroughTerminal(benchmark::State& state) {
    constexpr size_t kCardBytes = 12656640;  // a full-card image upload
    // Declared before the link, so it is destroyed after it and keeps draining until then.
    DrainedTerminal terminal;
    CUsbLink link;
    link.m_szSymbolicLink = terminal.SlaveName();
    if (terminal.SlaveName().empty() || link.CreatePipes() != kOk) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::vector<uint8_t> data(kCardBytes);
    // The low byte repeats every 256 bytes within a 4096-byte block, and the shift moves each
    // block on by one: offsets 0, 1 and 2 give 0, 131 and 6, and offset 4096 gives 1.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 12));

    uint64_t expected = 0;
    double linkSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        auto start = SteadyClock::now();
        uint32_t written = 0;
        Result r = link.WriteData(data.data(), static_cast<uint32_t>(data.size()), &written);
        expected += written;
        // Waiting inside the timed part makes the rate count bytes that arrived, not bytes still
        // buffered in the terminal.
        if (r != kOk || !terminal.WaitFor(expected)) {
            state.SkipWithError("link write failed");
            return;
        }
        linkSeconds += Seconds(SteadyClock::now() - start).count();

        // The bare pass is kept out of the framework's time and measured only by the local clock.
        state.PauseTiming();
        start = SteadyClock::now();
        bool ok = BareWrite(*link.m_hPipe, data, link.m_dwTimeOutW);
        expected += data.size();
        if (!ok || !terminal.WaitFor(expected)) {
            state.SkipWithError("bare write failed");
            return;
        }
        bareSeconds += Seconds(SteadyClock::now() - start).count();
        state.ResumeTiming();
    }
    double bytes = static_cast<double>(state.iterations()) * kCardBytes;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["link_MB_per_s"] = benchmark::Counter(bytes / linkSeconds / 1e6);
    state.counters["bare_MB_per_s"] = benchmark::Counter(bytes / bareSeconds / 1e6);
    // Both passes send equal bytes, so the speed ratio is the inverse of the times: 2 s through
    // the link against 1.5 s bare gives 0.75.
    state.counters["speed_vs_bare"] = benchmark::Counter(bareSeconds / linkSeconds);
}
BENCHMARK(BM_WriteDataThroughTerminal)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace halvex

BENCHMARK_MAIN();
