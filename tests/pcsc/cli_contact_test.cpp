// halvex-fix calibrate contact on a printer found by the discovery (the simulator daemon), its
// chip probed through the test's pcscd and the reader named by --reader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pcsc_rig.h"
#include "support/cli_process.h"

namespace halvex {
namespace {

using nlohmann::json;
using test::CliSandbox;
using test::ProcessResult;

class PcscCliContact : public test::PcscVpcdRig {
protected:
    // The daemon's chip answers at station offsets -10 to 4 and the factory offset is 3.
    void SetUp() override {
        PcscVpcdRig::SetUp();
        if (!HasFatalFailure())
            StartDaemon("cpu", R"({"factoryOffsets": [0, 0, 0, 3, 0], "userOffsets": [0, 0, 0, 9, 0]})");
    }
    // Runs halvex-fix --json calibrate contact on the daemon's printer and reads its JSON; the
    // test's pcscd is reached through PCSCLITE_CSOCK_NAME, which the child inherits.
    ProcessResult Calibrate(const std::string& reader, json* j) {
        link.CloseUsb();  // halvex-fix opens the printer itself
        ProcessResult r = box.Run({"--lang", "en", "--log-dir", box.Logs(), "--json", "calibrate", "contact", "--card",
                                   "cpu", "--reader", reader},
                                  {{"HALVEX_SYSFS_ROOT", daemon->sysfsRoot},
                                   {"HALVEX_DEV_ROOT", daemon->devRoot},
                                   {"HALVEX_LOCK_DIR", daemon->root + "/locks"}});
        *j = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(j->is_discarded()) << test::Describe(r);
        return r;
    }
    // The offset writes halvex-fix sent, as the link log shows them.
    std::vector<std::string> OffsetWrites() const {
        std::vector<std::string> writes;
        for (const std::string& frame : box.FramesSent())
            if (frame.rfind("Swz;", 0) == 0) writes.push_back(frame);
        return writes;
    }
    // The station offset of a copy, as the printer keeps it, once halvex-fix has ended.
    int Offset(cmd::OffsetCopy copy) {
        EXPECT_EQ(link.OpenUsbByVendor(1), kOk);
        return StationOffset(copy);
    }
    CliSandbox box;
};

TEST_F(PcscCliContact, ReaderNamedByPartOfItsNameFindsTheChipWindow) {
    json j;
    ProcessResult r = Calibrate("Test PCD", &j);
    ASSERT_EQ(r.exitCode, 0) << test::Describe(r);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j.at("answers"), json::parse("[-10, -5, 0]"));
    EXPECT_EQ(j.at("centre"), -5);
    EXPECT_EQ(j.at("messages"), json::parse(R"([{"caption": "Notice", "text": "Calibrate OK."}])"));
    const std::vector<std::string> writes = OffsetWrites();
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(writes.end() - 2, writes.end()),
              (std::vector<std::string>{"Swz;f;4;-2", "Swz;u;4;0"}));
    EXPECT_EQ(Offset(cmd::OffsetCopy::Factory), -2);
    EXPECT_EQ(Offset(cmd::OffsetCopy::User), 0);
}

TEST_F(PcscCliContact, UnknownReaderFailsAndWritesNoCentre) {
    json j;
    ProcessResult r = Calibrate("No Such Reader", &j);
    EXPECT_EQ(r.exitCode, 1) << test::Describe(r);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_NE(j.at("result"), 0);
    EXPECT_FALSE(j.contains("centre")) << r.out;
    // Each scan position could not open the reader: a box without caption each, then the end.
    EXPECT_NE(r.err.find("Connect to reader fail.\nConnect to reader fail.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(": Connect"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: Calibrate fail."), std::string::npos) << r.err;
    for (const std::string& write : OffsetWrites()) EXPECT_NE(write.rfind("Swz;f;", 0), 0u) << write;
    EXPECT_EQ(Offset(cmd::OffsetCopy::Factory), 3);
}

}  // namespace
}  // namespace halvex
