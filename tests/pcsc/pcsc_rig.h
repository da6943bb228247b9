#pragma once
// A test's own pcscd with the vpcd reader, and the simulator daemon serving its chip as the
// virtual card of that reader: a PcscSmartCardReader named PcscdProcess::kReaderName sees
// the card exactly while the simulated printer holds it at the contacts inside the chip
// window. The system's discovery finds the daemon's printer (the environment is set), so a
// service object or a page opens it as a real one; cmd is a command object already open on it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "link/usb_link.h"
#include "pcscd_process.h"
#include "platform/enumerator.h"
#include "platform/smartcard_pcsc.h"
#include "protocol/commands.h"
#include "protocol/hlx_cmd.h"
#include "sim/daemon_process.h"

namespace halvex::test {

inline bool TestReaderListed() {
    for (const std::string& name : PcscSmartCardReader::ListReaders())
        if (name.find(PcscdProcess::kReaderName) != std::string::npos) return true;
    return false;
}

// Waits (up to ms of real time: pcscd runs on its own) until pcscd no longer sees a card in the
// test reader. The vpcd reader learns that its card went only at its next poll: a card put in
// before that is taken for the one still there, whose reset then fails, and pcscd holds the
// new card mute until it goes again. A printer's next card comes after the last one was
// seen going, as it does at a real reader.
inline bool WaitUntilNoCardSeen(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (PcscSmartCardReader::CardSeen(PcscdProcess::kReaderName) == false) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class PcscVpcdRig : public ::testing::Test {
protected:
    void SetUp() override {
        pcscd.ready = TestReaderListed;
        std::string error;
        // No silent skip: a machine that cannot run pcscd fails here with the reason.
        ASSERT_TRUE(pcscd.Start(&error)) << error;
    }

    void TearDown() override {
        StopDaemon();
        pcscd.Stop();
    }

    // The daemon with cards of that chip in its hopper and the scenario's calibration (the
    // station's factory offset 0 unless told), serving the chip to the vpcd reader.
    void StartDaemon(const std::string& chip,
                     const std::string& calibration = R"({"factoryOffsets": [0, 0, 0, 0, 0]})") {
        ASSERT_NE(kPrinterSimDaemon, nullptr) << "the simulator daemon was not built";
        StopDaemon();
        m_scenario = pcscd.folder + "/scenario.json";
        std::ofstream(m_scenario) << R"({"cards": {"chip": ")" << chip << R"("}, "calibration": )" << calibration
                                  << "}";
        daemon = std::make_unique<DaemonProcess>();
        std::string error;
        ASSERT_TRUE(daemon->Start(
            kPrinterSimDaemon,
            {"--scenario", m_scenario, "--speed", "50", "--vpcd", "127.0.0.1:" + std::to_string(pcscd.vpcdPort)},
            &error))
            << error;
        env = std::make_unique<EnvironmentScope>();
        env->Set("HALVEX_SYSFS_ROOT", daemon->sysfsRoot);
        env->Set("HALVEX_DEV_ROOT", daemon->devRoot);
        env->Set("HALVEX_LOCK_DIR", daemon->root + "/locks");
        SetCurrentEnumerator(nullptr);  // the system's discovery finds the daemon
        ASSERT_EQ(link.OpenUsbByVendor(1), kOk);
        cmd.m_pUsbLink = &link;
    }

    void StopDaemon() {
        if (!daemon) return;
        link.CloseUsb();
        daemon->Stop();
        env.reset();
    }

    // Moves the card into the contact station with the station's user offset at offset.
    void MoveIn(int offset) {
        ASSERT_EQ(cmd.DoCommand(cmd::WritePosition(cmd::OffsetCopy::User, cmd::kPositionContactStation, offset)), kOk);
        ASSERT_EQ(cmd.DoCommand(cmd::MoveCard(cmd::kCardToContactStation)), kOk);
        cmd.WaitBusy(50, 1);
    }

    void Eject() {
        ASSERT_EQ(cmd.DoCommand(cmd::MoveCard(cmd::kCardEject)), kOk);
        cmd.WaitBusy(50, 1);
    }

    // The contact station's offset in a copy, as the printer keeps it (low byte, signed),
    // read over the test's own link, which must be open.
    int StationOffset(cmd::OffsetCopy copy) {
        EXPECT_EQ(cmd.DoCommand(cmd::ReadPosition(copy, cmd::kPositionContactStation)), kOk);
        return static_cast<int8_t>(cmd.GetResponseValue() & 0xFF);
    }

    PcscdProcess pcscd;
    std::unique_ptr<DaemonProcess> daemon;
    std::unique_ptr<EnvironmentScope> env;
    CUsbLink link;
    CHlxCmd cmd;
    std::string m_scenario;
};

}  // namespace halvex::test
