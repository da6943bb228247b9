// The daemon end to end: found by the real Linux discovery through its fake sysfs tree,
// reached through the character-device I/O on its pseudo-terminal, stopped cleanly; and two
// processes sharing one simulated printer under the named lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "daemon_process.h"
#include "link/usb_link.h"
#include "models/models.h"
#include "platform/enumerator.h"
#include "platform/clock.h"
#include "protocol/hlx_cmd.h"
#include "protocol/mag_tracks.h"

namespace halvex {
namespace {

using test::DaemonProcess;
using test::EnvironmentScope;

size_t CountLines(const std::string& log, const std::string& what) {
    size_t count = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++count;
    return count;
}

class SimDaemon : public ::testing::Test {
protected:
    void StartDaemon(std::vector<std::string> args) {
        if (!test::kPrinterSimDaemon) GTEST_SKIP() << "the daemon was not built";
        std::string error;
        ASSERT_TRUE(daemon.Start(test::kPrinterSimDaemon, std::move(args), &error)) << error;
        env.Set("HALVEX_SYSFS_ROOT", daemon.sysfsRoot);
        env.Set("HALVEX_DEV_ROOT", daemon.devRoot);
        env.Set("HALVEX_LOCK_DIR", daemon.root + "/locks");
        SetCurrentEnumerator(nullptr);  // the system's discovery
    }

    // A scenario file that lives as long as the test.
    std::string WriteScenario(const std::string& json) {
        char path[] = "/tmp/halvex-scenario-XXXXXX.json";
        int fd = ::mkstemps(path, 5);
        if (fd < 0) return "";
        ::close(fd);
        std::ofstream(path) << json;
        m_scenarioFile = path;
        return path;
    }

    void TearDown() override {
        if (!m_scenarioFile.empty()) std::remove(m_scenarioFile.c_str());
    }

    DaemonProcess daemon;
    EnvironmentScope env;
    std::string m_scenarioFile;
};

TEST_F(SimDaemon, FoundByTheSystemDiscoveryAndServesExchanges) {
    StartDaemon({"--model", "G250", "--serial", "SIMD0001", "--speed", "50"});
    std::vector<UsbPrinterInterface> list;
    ASSERT_EQ(SystemEnumerator().List(list), kOk);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].instanceId, "USB\\VID_E4A7&PID_0302\\SIMD0001");
    EXPECT_EQ(list[0].devicePath, daemon.DevicePath());
    EXPECT_TRUE(list[0].active);

    CUsbLink link;
    ASSERT_EQ(link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(link.m_dwModelSN, model::kG250);
    EXPECT_EQ(link.OpenUsbByVendor(2), kErrDeviceNotConnected);
    ASSERT_EQ(link.OpenUsbByVendor(1), kOk);
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;

    char text[64] = {};
    ASSERT_EQ(cmd.GetPrinterInfoText(1, text, sizeof text), kOk);
    EXPECT_STREQ(text, "G250");
    ASSERT_EQ(cmd.DoCommand("Swz", "u", "1", "135"), kOk);
    ASSERT_EQ(cmd.DoCommand("Dwz", "u", "1"), kOk);
    EXPECT_EQ(static_cast<int8_t>(cmd.GetResponseValue()), -121);
    uint32_t status = 1;
    ASSERT_EQ(cmd.CheckDeviceStatus(&status, 1), kOk);
    EXPECT_EQ(status, 0u);

    uint32_t task = 0;
    ASSERT_EQ(cmd.TaskStart(&task), kOk);
    std::vector<uint8_t> table(3654, 0x33);
    EXPECT_EQ(cmd.DoCommand("Xcb", "3654", "a", "y", nullptr, table.data(), 3654), kOk);
    EXPECT_EQ(cmd.TaskEnd(task), kOk);
    EXPECT_TRUE(cmd.IsTaskCompleted(task));
    ASSERT_EQ(cmd.DoCommand("Mtd", "6"), kOk);
    EXPECT_EQ(cmd.WaitBusy(20, 0), 0u);
    link.CloseUsb();

    EXPECT_EQ(daemon.Stop(), 0);
    std::string log = daemon.Log();
    EXPECT_EQ(CountLines(log, "Dxh -> G250"), 1u) << log;
    EXPECT_EQ(CountLines(log, "Xcb;3654;a;y -> OK"), 1u);
    EXPECT_EQ(CountLines(log, "  data 3654"), 1u);
    EXPECT_EQ(CountLines(log, "VIOLATION"), 0u) << log;
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(daemon.DevicePath(), ec));  // device nodes go with the daemon
}

TEST_F(SimDaemon, ScenarioFaultsReachTheExchangeThroughTheTerminal) {
    std::string scenario = WriteScenario(R"({"faults": [
        {"type": "stall", "mnemonic": "Dgb"},
        {"type": "notReady", "mnemonic": "Dxh", "count": 2},
        {"type": "disconnect", "frames": 5}]})");
    StartDaemon({"--scenario", scenario, "--count", "2"});
    std::vector<UsbPrinterInterface> list;
    ASSERT_EQ(SystemEnumerator().List(list), kOk);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].instanceId, "USB\\VID_E4A7&PID_0001\\SIM00002");

    CUsbLink link;
    ASSERT_EQ(link.OpenUsbByVendor(1), kOk);
    link.m_dwTimeOutR = 300;  // a short transport time-out for the stall
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    EXPECT_EQ(cmd.DoCommand("Dgb"), kErrIoIncomplete);
    // A printer that stays silent ends its connection; a new one asks again.
    link.CloseUsb();
    ASSERT_EQ(link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(cmd.DoCommand("Dxh"), kOk);  // two not-ready answers, then the text
    EXPECT_STREQ(cmd.ReplyText(), "Q56");
    EXPECT_EQ(cmd.DoCommand("Dzt"), kOk) << daemon.Log();  // the fifth frame, the last one answered
    EXPECT_NE(cmd.DoCommand("Ddm"), kOk);
    link.CloseUsb();

    ASSERT_EQ(SystemEnumerator().List(list), kOk);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].active);
    EXPECT_TRUE(list[1].active);
    std::string log = daemon.Log();
    EXPECT_EQ(CountLines(log, "Dgb -> no reply"), 1u) << log;
    EXPECT_EQ(CountLines(log, "Dxh -> not ready"), 2u);
    EXPECT_EQ(daemon.Stop(), 0);
}

// The printer goes away right after it accepted a track upload, and its terminal closes
// behind it: the operation reports the printer not connected, not a general failure.
TEST_F(SimDaemon, PrinterGoneMidUploadIsNotConnected) {
    // The busy wait ("Ddm", "Dzt"), "Rk", "Scc", three "Scg", then "Xci": gone after it.
    StartDaemon({"--scenario", WriteScenario(R"({"faults": [{"type": "disconnect", "frames": 8}]})")});
    CUsbLink link;
    ASSERT_EQ(link.OpenUsbByVendor(1), kOk);
    link.m_dwTimeOutR = 2000;
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    VirtualClock clock;  // the tool's pauses pass at once; the terminal keeps real time
    ScopedClock scoped(clock);
    MagTrackRecord record{};
    std::memcpy(record.byTrack[0], "GONE1", 5);
    record.byLength[0] = 5;
    record.byFlag = 1;
    EXPECT_EQ(cmd.WriteTrack(&record), kErrDeviceNotConnected);
    link.CloseUsb();
    EXPECT_EQ(CountLines(daemon.Log(), "Xci;5;1 -> OK"), 1u) << daemon.Log();
}

// One process's share of the concurrent test: its exchanges, checking what it reads back.
int UploadWorker() {
    CUsbLink link;
    if (link.OpenUsbByVendor(1) != kOk) return 10;
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    uint32_t task = 0;
    if (cmd.TaskStart(&task) != kOk || task == 0) return 11;
    std::vector<uint8_t> track(60, '7');
    for (int i = 0; i < 40; ++i) {
        if (cmd.DoCommand("Xci", "60", "2", nullptr, nullptr, track.data(), 60) != kOk) return 12;
        if (cmd.DoCommand("Dsms", "t", "2") != kOk || cmd.GetResponseValue() <= 0) return 13;
    }
    if (cmd.TaskEnd(task) != kOk) return 14;
    return 0;
}

int OffsetWorker() {
    CUsbLink link;
    if (link.OpenUsbByVendor(1) != kOk) return 20;
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    for (int i = 0; i < 80; ++i) {
        std::string value = std::to_string(i % 100);
        if (cmd.DoCommand("Swz", "u", "2", value.c_str()) != kOk) return 21;
        if (cmd.DoCommand("Dwz", "u", "2") != kOk || cmd.GetResponseValue() != i % 100) return 22;
        if (cmd.DoCommand("Ddm") != kOk || cmd.ReplyClass() == kReplyText) return 23;
    }
    return 0;
}

TEST_F(SimDaemon, TwoProcessesUnderTheLockNeverInterleave) {
    StartDaemon({"--model", "Q56", "--speed", "100"});
    pid_t workers[2];
    int (*bodies[2])() = {&UploadWorker, &OffsetWorker};
    for (int k = 0; k < 2; ++k) {
        workers[k] = ::fork();
        ASSERT_GE(workers[k], 0);
        if (workers[k] == 0) ::_exit(bodies[k]());
    }
    for (pid_t w : workers) {
        int status = 0;
        ASSERT_EQ(::waitpid(w, &status, 0), w);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "worker " << w;
    }
    std::string log = daemon.Log();
    EXPECT_EQ(CountLines(log, "VIOLATION"), 0u) << log;
    EXPECT_EQ(CountLines(log, "  data 60"), 40u);
    EXPECT_EQ(CountLines(log, "Swz;u;2;"), 80u);
    EXPECT_EQ(daemon.Stop(), 0);
}

// Raw terminal access, for doing what the lock prevents.
int OpenRaw(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }

int Queued(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Waits (5 s at most) until more than `bytes` wait to be read on the terminal.
bool WaitQueued(int fd, int bytes) {
    for (int waited = 0; waited < 5000; ++waited) {
        if (Queued(fd) > bytes) return true;
        pollfd p{fd, 0, 0};
        ::poll(&p, 1, 1);  // one millisecond between looks
    }
    return false;
}

TEST_F(SimDaemon, RecordsAFrameThatArrivesWhileAReplyIsUnread) {
    StartDaemon({"--model", "Q56"});
    CUsbLink rawMode;  // opening through the device I/O once puts the terminal in raw mode
    rawMode.m_szSymbolicLink = daemon.DevicePath();
    ASSERT_EQ(rawMode.CreatePipes(), kOk);
    int a = OpenRaw(daemon.DevicePath());
    int b = OpenRaw(daemon.DevicePath());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(::write(a,
                      "\x1b"
                      "Dxh\r",
                      5),
              5);
    ASSERT_TRUE(WaitQueued(a, 0));  // the reply waits, unread
    int first = Queued(a);
    ASSERT_EQ(::write(b,
                      "\x1b"
                      "Dgb\r",
                      5),
              5);
    ASSERT_TRUE(WaitQueued(a, first));  // both replies wait now, in order
    char buffer[64];
    EXPECT_EQ(::read(a, buffer, sizeof buffer), first + 9);
    EXPECT_EQ(std::string(buffer + 1), "Q56");
    ::close(a);
    ::close(b);
    rawMode.CloseUsb();
    EXPECT_EQ(daemon.Stop(), 0);
    std::string log = daemon.Log();
    EXPECT_EQ(CountLines(log, "VIOLATION interleaved"), 1u) << log;
}

}  // namespace
}  // namespace halvex
