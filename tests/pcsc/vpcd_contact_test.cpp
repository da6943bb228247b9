// The PC/SC reader through a real pcscd: the simulator daemon serves its chip as a virtual
// card of the vpcd reader, so the card is in the reader exactly while the simulated printer
// holds it at the contacts, inside the chip window.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pcsc_rig.h"
#include "platform/smartcard_pcsc.h"
#include "sim/smartcard_sim.h"

namespace halvex {
namespace {

using test::PcscdProcess;

// What one probe at a scan position gave: the call's result and, for a CPU reset, the ATR.
struct Probe {
    int16_t result = 0;
    std::vector<uint8_t> atr;
};

// Opens the reader, asks as the contact calibration does for the card type, closes.
Probe ProbeCard(SmartCardReader& reader, const std::string& type) {
    Probe probe;
    SmartCardHandle h = reader.Init(100, 115200);
    EXPECT_NE(h, 0) << "the reader did not open";
    if (!h) return probe;
    if (type == "cpu") {
        EXPECT_EQ(reader.SetCpu(h, kContactCpuSlot), 0);
        uint8_t length = 0;
        uint8_t answer[kCpuResetAnswerSize] = {};
        probe.result = reader.CpuReset(h, &length, answer);
        probe.atr.assign(answer, answer + length);
    } else if (type == "4442") {
        probe.result = reader.Check4442(h);
    } else {
        probe.result = reader.Check4428(h);
    }
    EXPECT_EQ(reader.Exit(h), 0);
    return probe;
}

using PcscVpcd = test::PcscVpcdRig;

std::vector<uint8_t> AtrOf(SimChip chip) {
    auto atr = SimChipAtr(chip);
    return {atr.begin(), atr.end()};
}

TEST_F(PcscVpcd, CpuCardAnswersOnlyInsideTheChipWindow) {
    StartDaemon("cpu");
    // By name: a USB reader on the machine would be listed by this pcscd too.
    PcscSmartCardReader reader(PcscdProcess::kReaderName);
    // The default window: 15 positions around -3, that is offsets -10 to 4.
    struct Case {
        int offset;
        bool answers;
    };
    const Case cases[] = {{-11, false}, {-10, true}, {4, true}, {5, false}, {0, true}, {-50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        MoveIn(c.offset);
        Probe probe = ProbeCard(reader, "cpu");
        if (c.answers) {
            EXPECT_EQ(probe.result, 0);
            EXPECT_EQ(probe.atr, AtrOf(SimChip::Cpu));
            EXPECT_EQ(ProbeCard(reader, "4442").result, PcscSmartCardReader::kOtherCard);
        } else {
            EXPECT_EQ(probe.result, PcscSmartCardReader::kNoCard);
            EXPECT_TRUE(probe.atr.empty());
        }
    }
    MoveIn(0);
    Eject();
    EXPECT_EQ(ProbeCard(reader, "cpu").result, PcscSmartCardReader::kNoCard);  // the card left the printer

    StopDaemon();
    std::string log = daemon->Log();
    size_t at = 0;
    for (const char* frame : {"Swz;u;4;-11 -> OK", "DKd;3 -> OK", "Swz;u;4;-10 -> OK", "Swz;u;4;4 -> OK",
                              "Swz;u;4;5 -> OK", "Swz;u;4;0 -> OK", "Swz;u;4;-50 -> OK", "DKd;1 -> OK"}) {
        at = log.find(frame, at);
        EXPECT_NE(at, std::string::npos) << frame << " missing or out of order in\n" << log;
    }
}

TEST_F(PcscVpcd, MemoryCardsAreKnownByTheirAnswerToReset) {
    struct Case {
        const char* chip;
        int16_t check4442, check4428;
    };
    const Case cases[] = {
        {"4442", 0, PcscSmartCardReader::kOtherCard},
        {"4428", PcscSmartCardReader::kOtherCard, 0},
    };
    PcscSmartCardReader reader(PcscdProcess::kReaderName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        StartDaemon(c.chip);
        MoveIn(-3);
        EXPECT_EQ(ProbeCard(reader, "4442").result, c.check4442);
        EXPECT_EQ(ProbeCard(reader, "4428").result, c.check4428);
        Probe cpu = ProbeCard(reader, "cpu");
        EXPECT_EQ(cpu.result, PcscSmartCardReader::kOtherCard);  // a memory card is no CPU card
        EXPECT_TRUE(cpu.atr.empty());
        MoveIn(30);
        EXPECT_EQ(ProbeCard(reader, c.chip).result, PcscSmartCardReader::kNoCard);
    }
}

TEST_F(PcscVpcd, ReaderIsPickedByPartOfItsName) {
    PcscSmartCardReader byName("halvex TEST pcd");
    SmartCardHandle h = byName.Init(100, 115200);
    ASSERT_NE(h, 0);
    EXPECT_EQ(byName.SetCpu(h, 3), PcscSmartCardReader::kBadSlot);
    uint8_t length = 9;
    uint8_t answer[kCpuResetAnswerSize];
    EXPECT_EQ(byName.CpuReset(h, &length, answer), PcscSmartCardReader::kBadSlot);  // no slot selected
    EXPECT_EQ(length, 0);
    EXPECT_EQ(byName.Exit(h), 0);
    EXPECT_EQ(byName.Exit(h), PcscSmartCardReader::kBadHandle);

    PcscSmartCardReader other("no such reader");
    EXPECT_EQ(other.Init(100, 115200), 0);

    pcscd.Stop();  // the smart-card service is gone: the reader does not open
    EXPECT_EQ(byName.Init(100, 115200), 0);
}

}  // namespace
}  // namespace halvex
