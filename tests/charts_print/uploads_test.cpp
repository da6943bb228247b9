// Heating table slots and the two uploads, against the simulated printer.
#include <gtest/gtest.h>

#include <array>

#include "print_rig.h"

namespace halvex {
namespace {

using test::Bytes;
using test::Resource;
using test::Texts;

// Slots not named stay 0, and a 0 loads nothing into its slot. A slot must be below 16, because
// operator[] does not check the index.
std::array<int32_t, 16> Ids(std::initializer_list<std::pair<size_t, int32_t>> slots) {
    std::array<int32_t, 16> ids{};
    for (auto [slot, id] : slots) ids[slot] = id;
    return ids;
}

class Uploads : public test::PrintRig {
protected:
    // Uploads need an open task on the printer.
    void Start(const SimScenario& scenario = SimScenario::ForModel(4)) {
        Open(scenario);
        ASSERT_EQ(Cmd().TaskStart(nullptr), kOk);
        // Both logs are emptied together: SplitWire walks the bytes by the printer's frame
        // records, so a task frame left in one of them would put the two out of step.
        m_printer->ClearLog();
        m_wire->clear();
    }
    CHlxCmd& Cmd() { return *m_fn.Cmd(); }
};

TEST_F(Uploads, ColourTablesGoOutInSlotOrderUnchanged) {
    Start();
    Cmd().SetHeatingTableResId(Ids({{0, 400}, {1, 401}, {2, 402}, {3, 403}, {4, 404}}));
    EXPECT_EQ(Cmd().SendHeatingTableAll(), kOk);

    auto wire = Wire();
    EXPECT_EQ(Texts(wire), (std::vector<std::string>{"Xcb;3654;a;y", "Xcb;3654;a;m", "Xcb;3654;a;c", "Xcb;3654;a;k",
                                                     "Xcb;3654;a;o"}));
    for (size_t i = 0; i < wire.size(); ++i) {
        EXPECT_TRUE(wire[i].hasData);
        // The resource numbers rise with the slots, so the i-th frame must carry resource 400 + i;
        // frames sent in another order would show here as wrong bytes.
        EXPECT_TRUE(wire[i].data == Resource("BIN_FILE", 400 + int(i))) << wire[i].text;
    }
}

TEST_F(Uploads, RewriteTableGoesTwiceThenTheEraseTable) {
    Start();
    // Two filled slots give three frames: slot 5 goes out under both "rw" and "rw2", slot 6 as
    // "re".
    Cmd().SetHeatingTableResId(Ids({{5, 407}, {6, 406}}));
    EXPECT_EQ(Cmd().SendHeatingTableAll(), kOk);

    auto wire = Wire();
    ASSERT_EQ(Texts(wire), (std::vector<std::string>{"Xcb;3654;a;rw", "Xcb;3654;a;rw2", "Xcb;3654;a;re"}));
    EXPECT_TRUE(wire[0].data == Resource("BIN_FILE", 407));
    EXPECT_TRUE(wire[1].data == wire[0].data);
    EXPECT_TRUE(wire[2].data == Resource("BIN_FILE", 406));
}

TEST_F(Uploads, FirstRefusedTableEndsTheSequence) {
    SimScenario scenario = SimScenario::ForModel(4);
    SimFault refuse;
    refuse.type = SimFaultType::ErrorWord;
    refuse.mnemonic = "Xcb";
    refuse.text = "PARA ERR";
    scenario.faults = {refuse};
    Start(scenario);

    // Slot 3 is the lowest filled slot, so its table meets the refusal and slots 5 and 6 must not
    // be tried.
    Cmd().SetHeatingTableResId(Ids({{3, 403}, {5, 407}, {6, 406}}));
    EXPECT_EQ(Cmd().SendHeatingTableAll(), kErrParaErr);
    auto wire = Wire();
    ASSERT_EQ(Texts(wire), std::vector<std::string>{"Xcb;3654;a;k"});
    // SplitWire guards this too: bytes sent after a refusal have no data phase on record and would
    // be left over on the wire.
    EXPECT_FALSE(wire[0].hasData) << "a refused table must not be followed by its bytes";
}

TEST_F(Uploads, FilledSlotKeepsItsTableAndUnknownOrHigherSlotsSendNothing) {
    Start();
    EXPECT_EQ(Cmd().SendHeatingTableAll(), kOk);  // nothing filled
    EXPECT_TRUE(FrameTexts().empty());

    Cmd().SetHeatingTableResId(Ids({{0, 400}, {1, 999}, {9, 405}}));
    const uint8_t* first = Cmd().m_lpTableBuf[0];
    Cmd().SetHeatingTableResId(Ids({{0, 410}, {1, 411}}));
    // The same pointer shows that the buffer was not replaced; the comparison with resource 400
    // below shows that it was not overwritten in place either.
    EXPECT_EQ(Cmd().m_lpTableBuf[0], first);
    ASSERT_EQ(Cmd().m_dwTableLen[0], 3654u);
    EXPECT_TRUE(Bytes(first, first + 3654) == Resource("BIN_FILE", 400));
    // Slot 1 stayed empty after the unknown number, so the second call filled it.
    EXPECT_TRUE(Bytes(Cmd().m_lpTableBuf[1], Cmd().m_lpTableBuf[1] + 3654) == Resource("BIN_FILE", 411));
    // Slot 9 did get its table, so its absence from the frames below comes from the sending and
    // not from the loading.
    ASSERT_NE(Cmd().m_lpTableBuf[9], nullptr);

    EXPECT_EQ(Cmd().SendHeatingTableAll(), kOk);
    EXPECT_EQ(FrameTexts(), (std::vector<std::string>{"Xcb;3654;a;y", "Xcb;3654;a;m"}))
        << "slots past 8 are never sent";
}

TEST_F(Uploads, PrintDataCommandCarriesSizePanelLinesAndFourth) {
    Start();
    // 1012 lines of 672 bytes make 680064.
    Bytes plane(680064);
    // The shift adds 1 every 2048 bytes, so blocks that far apart differ: byte 0 is 0 and byte
    // 2048 is 1. A repeated or swapped block would not pass unnoticed.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(i * 7 + (i >> 11));
    EXPECT_EQ(Cmd().SendPrintData("y", 1012, 0, plane.data(), uint32_t(plane.size())), kOk);

    auto wire = Wire();
    ASSERT_EQ(Texts(wire), std::vector<std::string>{"Xzl;680064;y;1012;0"});
    EXPECT_TRUE(wire[0].data == plane);
}

TEST_F(Uploads, LogLinesNameTheUpload) {
    Start();
    Cmd().SetHeatingTableResId(Ids({{5, 407}}));
    EXPECT_EQ(Cmd().SendHeatingTableAll(), kOk);
    Bytes plane(672);
    EXPECT_EQ(Cmd().SendPrintData("y", 1, 0, plane.data(), 672), kErrParaErr);  // one line is no plane
    // The fourth value is 7 here so that its place can be told: the log has it before the lines
    // ("7,1"), the frame after them ("1;7").
    EXPECT_EQ(Cmd().SendPrintData("k", 1, 7, plane.data(), 672), kErrParaErr);

    std::string log = LinkLog();
    // The search begins at the closing bracket, so what the log line holds before it is not
    // compared.
    EXPECT_NE(log.find("] ==>SendHeatingTable(rw):: return = 0, m_dwRecvResponse = 4,\n\n"), std::string::npos);
    EXPECT_NE(log.find("] ==>SendHeatingTable(rw2):: return = 0, m_dwRecvResponse = 4,\n\n"), std::string::npos);
    // The fourth field stands before the lines in this line.
    EXPECT_NE(log.find("] ==>SendPrintData(Xzl,y,0,1,672):: return = 65698, m_dwRecvResponse = 10,\n"),
              std::string::npos);
    EXPECT_NE(log.find("] ==>SendPrintData(Xzl,k,7,1,672):: return = 65698, m_dwRecvResponse = 10,\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(FrameTexts().back(), "Xzl;672;k;1;7");
}

TEST_F(Uploads, MissingDataSendsNothing) {
    Start();
    // The lengths are the usual ones, so the null pointer alone causes the refusal. It has to come
    // before the command frame, since a printer that accepted the command would then expect the
    // bytes.
    EXPECT_EQ(Cmd().SendHeatingTable("y", nullptr, 3654), kErrInvalidParameter);
    EXPECT_EQ(Cmd().SendPrintData("y", 1012, 0, nullptr, 680064), kErrInvalidParameter);
    EXPECT_TRUE(FrameTexts().empty());
}

}  // namespace
}  // namespace halvex
