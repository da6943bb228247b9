// Scripted faults as the command exchange meets them, and scenarios read from JSON.
#include <gtest/gtest.h>

#include <algorithm>

#include "models/models.h"
#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

// Scripts faults into a simulated printer and checks what the command layer makes of them, then
// checks how scenario JSON becomes printer state. The fault tests hand a scenario to a SimRig,
// send commands through it, and judge the result codes together with the rig's clock, the
// printer's frame records or its violations. A fault is used up as matching frames arrive, so the
// order of the commands in a test decides which of them meets it. The scenario tests need no rig:
// they parse text or pick a preset, and some go on to build the starting state from it.
SimFault Fault(SimFaultType type, const char* mnemonic, int count = 1) {
    SimFault f;
    f.type = type;
    f.mnemonic = mnemonic;
    f.count = count;
    return f;
}

// Only the fault list is replaced; the model, cards and the rest keep the defaults of SimScenario.
SimScenario With(std::initializer_list<SimFault> faults) {
    SimScenario s;
    s.faults = faults;
    return s;
}

// Compares whole strings, so a frame that carries arguments counts only when text spells them out
// too.
size_t CountOf(const std::vector<std::string>& frames, const std::string& text) {
    return static_cast<size_t>(std::count(frames.begin(), frames.end(), text));
}

TEST(SimFaults, NotReadyRepliesAreResentAfterHalfASecondEach) {
    SimRig rig(With({Fault(SimFaultType::NotReady, "Ddm", 3)}));
    uint64_t before = rig.clock.Now();
    uint32_t status = 1;
    EXPECT_EQ(rig.cmd.CheckDeviceStatus(&status, 1), kOk);
    EXPECT_EQ(status, 0u);
    // Three refusals at 500 ms each make 1500. The comparison is exact, so any other pause on the
    // rig's clock during the exchange would fail it.
    EXPECT_EQ(rig.clock.Now() - before, 1500u);
    std::vector<SimFrameRecord> frames = rig.printer.Frames();
    // Three refused sends and the one that was answered; index 3 is therefore the successful one.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].reply, "not ready");
    EXPECT_EQ(frames[3].reply, "data[6]");
}

TEST(SimFaults, TaskUnavailableIsRetriedByTaskStart) {
    std::string error;
    SimScenario s;
    ASSERT_TRUE(ParseSimScenario(R"({"faults": [{"type": "taskUnavailable", "count": 3}]})", &s, &error)) << error;
    SimRig rig(s);
    uint32_t task = 0;
    EXPECT_EQ(rig.cmd.TaskStart(&task), kOk);
    // The refused requests used up no task number: the first one granted is still 1.
    EXPECT_EQ(task, 1u);
    // Three refusals and the grant.
    EXPECT_EQ(CountOf(rig.TakeFrames(), "Rk"), 4u);
}

TEST(SimFaults, ErrorWordForOneCommandLeavesTheStateAlone) {
    // The default count of 1 limits the refusal to the first "Swz"; the identical command further
    // down goes through.
    SimFault refuse = Fault(SimFaultType::ErrorWord, "Swz");
    refuse.text = "PARA ERR";
    SimRig rig(With({refuse}));
    EXPECT_EQ(rig.Do("Swz", "u", "1", "5"), kErrParaErr);
    ASSERT_EQ(rig.Do("Dwz", "u", "1"), kOk);
    // Still 0, not 5: the refused command stored nothing.
    EXPECT_EQ(rig.Value(), 0);
    EXPECT_EQ(rig.Do("Swz", "u", "1", "5"), kOk);
    ASSERT_EQ(rig.Do("Dwz", "u", "1"), kOk);
    EXPECT_EQ(rig.Value(), 5);
}

TEST(SimFaults, MatchOnArgumentAndSkip) {
    SimFault nack = Fault(SimFaultType::ErrorWord, "Dg", -1);
    nack.arg = "7";
    nack.text = "NACK";
    // The skip is spent on the first frame that matches both mnemonic and argument. After that
    // each "Dg" with 7 is refused, while "Dg" with 8 does not match and passes.
    nack.skip = 1;
    SimRig rig(With({nack}));
    EXPECT_EQ(rig.Do("Dg", "7"), kOk);  // skipped
    EXPECT_EQ(rig.Do("Dg", "7"), kErrNack);
    EXPECT_EQ(rig.Do("Dg", "8"), kOk);
    EXPECT_EQ(rig.Do("Dg", "7"), kErrNack);  // count -1: every time
}

TEST(SimFaults, ReplyOverrideMakesAReadBackDiffer) {
    SimFault other = Fault(SimFaultType::Reply, "Dda", -1);
    other.value = 99;
    other.width = 2;
    SimRig rig(With({other}));
    // The write of 130 is accepted as usual. Only the answer to the later read is scripted, so it
    // brings 99 whatever was stored.
    ASSERT_EQ(rig.Do("Tda", "7", "130"), kOk);
    ASSERT_EQ(rig.Do("Dda", "7"), kOk);
    EXPECT_EQ(rig.Value(), 99);
}

TEST(SimFaults, StallIsATransportTimeOut) {
    SimRig rig(With({Fault(SimFaultType::Stall, "Dzt")}));
    uint64_t before = rig.clock.Now();
    EXPECT_EQ(rig.Do("Dzt"), kErrIoIncomplete);
    // A lower bound, because the wait for a late answer can come on top of the transport time-out.
    EXPECT_GE(rig.clock.Now() - before, 5000u);
    EXPECT_EQ(rig.printer.Frames()[0].reply, "no reply");
    // Silent through the wait for a late answer as well: the rest of the connection ends at
    // once without a frame, and a new connection asks again.
    EXPECT_EQ(rig.Do("Dzt"), kErrIoIncomplete);
    EXPECT_EQ(rig.printer.Frames().size(), 1u);
    // The single stall was spent on the first "Dzt", so on the new connection the same command
    // gets its full block.
    ASSERT_EQ(rig.link.CreatePipes(), kOk);
    EXPECT_EQ(rig.Do("Dzt"), kOk);
    EXPECT_EQ(rig.Reply().size(), 22u);
}

TEST(SimFaults, TruncatedStateBlockGetsASecondReadThatTimesOut) {
    SimFault cut = Fault(SimFaultType::Truncate, "Dzt");
    // Shorter than the 22 bytes of a complete "Dzt" reply, so the reader goes back for the rest,
    // which never comes.
    cut.bytes = 10;
    SimRig rig(With({cut}));
    EXPECT_EQ(rig.Do("Dzt"), kErrIoIncomplete);
    EXPECT_FALSE(rig.cmd.IsBusy(1));
    // The cut reply is scripted and the sender kept to the protocol, so nothing may be logged
    // against it.
    EXPECT_TRUE(rig.printer.Violations().empty());
}

TEST(SimFaults, GarbageReplyIsNoTextAndNoValue) {
    SimRig rig(With({Fault(SimFaultType::Garbage, "Dxh")}));
    // A known text in the buffer shows whether the failing call wrote to it.
    char text[32] = "unchanged";
    EXPECT_EQ(rig.cmd.GetPrinterInfoText(1, text, sizeof text), kErrInvalidData);  // no text, no success
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(rig.Value(), 0);
}

TEST(SimFaults, DisconnectAfterNFrames) {
    // Filled in by hand because a disconnect counts frames of every kind and is tied to no
    // mnemonic. With 2, "Ddm" and "Dzt" are answered and the third command finds the printer gone.
    SimFault gone;
    gone.type = SimFaultType::Disconnect;
    gone.frames = 2;
    SimRig rig(With({gone}));
    EXPECT_EQ(rig.Do("Ddm"), kOk);
    EXPECT_EQ(rig.Do("Dzt"), kOk);
    EXPECT_EQ(rig.Do("Ddm"), kErrDeviceNotConnected);
    std::vector<UsbPrinterInterface> list;
    ASSERT_EQ(CurrentEnumerator().List(list), kOk);
    // The printer stays in the list, marked inactive, so code that only counts entries would still
    // see it.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].active);
    CUsbLink again;
    EXPECT_EQ(again.OpenUsbByVendor(1), kErrDeviceNotConnected);
}

TEST(SimScenarios, JsonSetsStateAndFaults) {
    const char* json = R"({
        "preset": "retransfer300",
        "serial": "SIM00077",
        "identity": {"firmware": "V9", "texts": {"Dxl;l": "lot"}},
        "ribbon": {"type": "K", "remaining": 5, "initial": 210000},
        "film": {"installed": false},
        "counters": {"prints": 12},
        "calibration": {"userOffsets": [1, 2, 3, 4, 5], "optionWord": "0x85", "dac": 77},
        "status": {"coverOpen": true, "statusByte": "0x82", "extendedCode": 11},
        "cards": {"hopper": 3, "coercivity": "low", "chip": "4442", "inside": true},
        "chipWindow": {"center": 4, "width": 9},
        "faults": [
            {"type": "notReady", "mnemonic": "Ddm", "count": 2},
            {"type": "cardJam", "card": 2},
            {"type": "magReadWrong", "track": 3, "count": 2, "flagged": true}
        ]
    })";
    SimScenario s;
    std::string error;
    ASSERT_TRUE(ParseSimScenario(json, &s, &error)) << error;
    // The JSON names no model; it follows from the preset.
    EXPECT_EQ(s.model, model::kG150);
    SimState st = BuildSimState(s);
    EXPECT_TRUE(st.retransfer);
    EXPECT_EQ(st.identity.printerSerial, "SIM00077");
    EXPECT_EQ(st.identity.firmware, "V9");
    EXPECT_EQ(st.identity.texts.at("Dxl;l"), "lot");
    EXPECT_EQ(st.ribbon.type, "K");
    EXPECT_EQ(st.ribbon.initial, 210000);
    EXPECT_FALSE(st.film.installed);
    EXPECT_EQ(st.counters.prints, 12);
    // The offsets are numbered from 1, so the five JSON values fill places 1 to 5 and the last one
    // sits at index 5.
    EXPECT_EQ(st.calibration.userOffset[5], 5);
    // Hexadecimal values come as JSON strings such as "0x85" and are stored as numbers; the status
    // byte below works the same way.
    EXPECT_EQ(st.calibration.optionWord, 0x85u);
    EXPECT_EQ(st.calibration.dac[7], 77);
    EXPECT_TRUE(st.coverOpen);
    EXPECT_EQ(st.forcedStatus, 0x82);
    EXPECT_EQ(st.extendedCode, 11);
    // The hopper count of 3 becomes three separate cards, which take their coercivity and chip
    // from the same JSON object.
    EXPECT_EQ(st.hopper.size(), 3u);
    EXPECT_FALSE(st.hopper[0].highCoercivity);
    EXPECT_EQ(st.hopper[0].chip, SimChip::Sle4442);
    EXPECT_TRUE(st.cardInside.has_value());
    EXPECT_EQ(st.chipWindow.center, 4);
    // Faults tied to a card or a track also end up in the printer's state. The jam is kept under
    // its card number, 2, but the wrong reads under a track index from 0, so track 3 is entry 2.
    EXPECT_EQ(st.cardFaults.at(2), 0x10);
    EXPECT_EQ(st.magnetic.wrongReads[2], 2);
    // All three faults stay in the scenario's list, including the two that also show up in the
    // state.
    ASSERT_EQ(s.faults.size(), 3u);
    EXPECT_EQ(s.faults[0].type, SimFaultType::NotReady);
}

TEST(SimScenarios, BadScenariosAreRefusedWithAReason) {
    const char* bad[] = {
        "{",
        R"({"model": "Nonexistent 9000"})",
        R"({"preset": "laser"})",
        R"({"faults": [{"type": "explode"}]})",
        R"({"cards": {"coercivity": "medium"}})",
        R"({"calibration": {"userOffsets": [1, 2]}})",
        R"({"status": {"statusByte": "0xZZ"}})",
        R"({"calibration": {"userOffsets": [1, 2, 3.9e83, 4, 5]}})",  // a float no integer holds
        R"({"calibration": {"dac": -1e300}})",
        R"({"cards": {"hopper": "4842444444404422"}})",  // a hopper of billions of cards
        R"({"cards": {"hopper": -1}})",
    };
    for (const char* json : bad) {
        // A fresh scenario and an empty error for each entry, so a reason left by the entry before
        // cannot satisfy the check.
        SimScenario s;
        std::string error;
        EXPECT_FALSE(ParseSimScenario(json, &s, &error)) << json;
        EXPECT_FALSE(error.empty()) << json;
    }
}

TEST(SimScenarios, PresetsAndModelNames) {
    const std::pair<const char*, int> presets[] = {{"direct", model::kQ56},
                                                   {"rewritable", model::kQ56R},
                                                   {"retransfer300", model::kG150},
                                                   {"retransfer600", model::kG250}};
    for (const auto& [name, number] : presets) {
        SimScenario s;
        ASSERT_TRUE(SimPreset(name, &s)) << name;
        EXPECT_EQ(s.model, number);
    }
    // A model can be given as its number, its short name or its full name. A number that matches
    // no model gives -2.
    EXPECT_EQ(SimModelFromText("17"), model::kG250);
    EXPECT_EQ(SimModelFromText("G250"), model::kG250);
    EXPECT_EQ(SimModelFromText("Halvex Q56R"), model::kQ56R);
    EXPECT_EQ(SimModelFromText("99"), -2);
    // A rewritable model starts without a ribbon, even though the scenario does not say so.
    EXPECT_FALSE(BuildSimState(SimScenario::ForModel(model::kQ56R)).ribbon.installed);
}

}  // namespace
}  // namespace halvex
