// Whole operations against a printer that stalls, says "not ready" for ever, or goes away
// halfway: each ends within one bound, and a printer gone is reported as not connected.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/commands.h"
#include "protocol/info_queries.h"
#include "protocol/mag_tracks.h"
#include "protocol/status_catalogue.h"
#include "service/chart_print.h"
#include "service_fixture.h"

namespace halvex {
namespace {

using test::ServiceTest;

SimScenario Faulty(SimFaultType type, const char* mnemonic = "") {
    SimScenario s = SimScenario::ForModel(4);
    SimFault f;
    f.type = type;
    f.mnemonic = mnemonic;
    f.count = -1;
    s.faults = {f};
    return s;
}

// The queries the information page reads, in its order, on one connection; the first failure.
Result ReadAllInformation(CHlxCmd& cmd) {
    Result first = kOk;
    uint32_t status = 0;
    NoteFailure(&first, cmd.CheckDeviceStatus(&status, 1));
    char text[64];
    for (PrinterInfoId id : {PrinterInfoId::kModelCode, PrinterInfoId::kFirmwareVersion, PrinterInfoId::kPrinterSerial,
                             PrinterInfoId::kPrinterRegion, PrinterInfoId::kPrintHeadSerial, PrinterInfoId::kPsamUid})
        NoteFailure(&first, cmd.GetPrinterInfoText(static_cast<int>(id), text, sizeof text));
    NoteFailure(&first, cmd.GetRibbonInfo(nullptr, nullptr, nullptr, nullptr, nullptr));
    for (cmd::Counter c : {cmd::Counter::Prints, cmd::Counter::Unclean, cmd::Counter::MagStripe,
                           cmd::Counter::ContactCard, cmd::Counter::ContactlessCard})
        NoteFailure(&first, cmd.DoCommand(cmd::ReadCounter(c)));
    for (cmd::OffsetCopy copy : {cmd::OffsetCopy::Factory, cmd::OffsetCopy::User})
        for (int position = 1; position <= 3; ++position)
            NoteFailure(&first, cmd.DoCommand(cmd::ReadPosition(copy, position)));
    NoteFailure(&first, cmd.DoCommand(cmd::ReadDac(cmd::kDacHeadVoltage)));
    return first;
}

using StalledPrinter = ServiceTest;

// Twenty queries against a printer that never answers: one read time-out, one wait for a late
// answer, and the rest end at once; a new connection asks again.
TEST_F(StalledPrinter, InformationFromAPrinterThatNeverAnswersFailsWithinFifteenSeconds) {
    SimPrinter& printer = OpenPrinter(Faulty(SimFaultType::Stall));
    const uint64_t start = clock.Now();
    EXPECT_EQ(ReadAllInformation(*fn.Cmd()), kErrIoIncomplete);
    EXPECT_LE(clock.Now() - start, 15000u);
    EXPECT_EQ(printer.FrameTexts(), std::vector<std::string>{"Ddm"});

    fn.CloseUsbConnection();
    ASSERT_EQ(fn.OpenUsbConnection(), kOk);
    EXPECT_EQ(fn.Cmd()->DoCommand(cmd::Status()), kErrIoIncomplete);
    EXPECT_EQ(printer.FrameTexts().size(), 2u);
}

// The magnetic encode as the page runs it (a busy check, then write and read back) on one
// connection: "not ready" for ever, to every command or only to the track fetches, costs one
// resend bound in all, not one per query.
TEST_F(StalledPrinter, EncodeAgainstEndlessNotReadyEndsWithinOneBound) {
    auto encode = [](CFactoryFn& f) {
        const uint8_t mask = kMagAllTracks;
        uint8_t r1 = 0, r2 = 0;
        f.IsPrinterBusy(1);
        return f.DoEncodeMagTrack(&mask, 1, "BOUND1", "123", "456", &r1, &r2);
    };
    uint64_t healthy = 0;
    {
        SimEnvironment healthyEnv(4);
        CFactoryFn healthyFn;
        ASSERT_EQ(healthyFn.OpenUsbConnection(), kOk);
        const uint64_t start = clock.Now();
        ASSERT_EQ(encode(healthyFn), kOk);
        healthy = clock.Now() - start;
    }
    struct Case {
        const char* what;
        const char* mnemonic;
        Result result;
    };
    const Case cases[] = {
        {"every command", "", kErrIoIncomplete},
        {"the track fetches", "Dcz", status::kMagEncodeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fn.CloseUsbConnection();
        SimEnvironment faultyEnv;
        faultyEnv.Add(Faulty(SimFaultType::NotReady, c.mnemonic));
        ASSERT_EQ(fn.OpenUsbConnection(), kOk);
        const uint64_t start = clock.Now();
        EXPECT_EQ(encode(fn), c.result);
        const uint64_t took = clock.Now() - start;
        EXPECT_GE(took, kResendLimitMs);
        // Besides the bound, no more than the work of a healthy encode read back twice.
        EXPECT_LE(took, kResendLimitMs + 2 * healthy);
    }
}

// The printer goes away right after it accepted an upload, before its data: the operation
// reports it not connected, as it would at the start.
TEST_F(StalledPrinter, PrinterGoneMidUploadIsNotConnected) {
    struct Case {
        const char* what;
        const char* upload;  // the first upload of the operation
        std::function<Result(CFactoryFn&)> run;
    };
    const Case cases[] = {
        {"mag encode", "Xci",
         [](CFactoryFn& f) {
             const uint8_t mask = kMagAllTracks;
             return f.DoEncodeMagTrack(&mask, 1, "GONE1", "123", "456", nullptr, nullptr);
         }},
        {"chart", "Xcb", [](CFactoryFn& f) { return f.DoPrintChart2(ChartJobForModel(f.m_nModelSN)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t upload = 0;
        {
            SimEnvironment healthyEnv(4);
            CFactoryFn healthyFn;
            ASSERT_EQ(healthyFn.OpenUsbConnection(), kOk);
            ASSERT_EQ(c.run(healthyFn), kOk);
            const std::vector<std::string> frames = healthyEnv.Printer().FrameTexts();
            while (upload < frames.size() && frames[upload].rfind(c.upload, 0) != 0) ++upload;
            ASSERT_LT(upload, frames.size());
        }
        fn.CloseUsbConnection();
        SimEnvironment faultyEnv;
        SimScenario s = SimScenario::ForModel(4);
        SimFault gone;
        gone.type = SimFaultType::Disconnect;
        gone.frames = static_cast<int>(upload) + 1;
        s.faults = {gone};
        faultyEnv.Add(s);
        ASSERT_EQ(fn.OpenUsbConnection(), kOk);
        const Result r = c.run(fn);
        EXPECT_TRUE(IsNotConnected(r)) << r;
    }
}

}  // namespace
}  // namespace halvex
