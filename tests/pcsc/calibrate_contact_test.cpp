// The Calibrate page's contact station calibration end to end: the page opens the simulator
// daemon's printer as a real one and probes its chip through pcscd and the vpcd reader.
#include <gtest/gtest.h>

#include <vector>

#include "pages/calibrate_page.h"
#include "pcsc_rig.h"
#include "platform/smartcard.h"
#include "platform/text.h"
#include "support/fake_page_ui.h"

namespace halvex {
namespace {

using test::PcscdProcess;

using PcscCalibrateContact = test::PcscVpcdRig;

TEST_F(PcscCalibrateContact, FindsTheChipWindowAndWritesItsCentre) {
    // The default chip window: station offsets -10 to 4; the factory offset is 3.
    StartDaemon("cpu", R"({"factoryOffsets": [0, 0, 0, 3, 0], "userOffsets": [0, 0, 0, 9, 0]})");
    link.CloseUsb();  // the page opens the printer itself, as the discovery finds it
    PcscSmartCardReader reader(PcscdProcess::kReaderName);
    ScopedSmartCardReader scope(reader);
    test::FakePageUi ui;
    CalibratePage page(ui);
    page.LoadPageLanguage(kLanguageEnglish);
    page.m_FactoryFn.SetAppInfo(ToWide(pcscd.folder), L"HalvexFixTool");
    page.m_nCardType = calib::kCardCpu;

    // The worker runs to its end first: the button's outcome is the calibration's.
    const PageOutcome out = page.OnCommand(calib::kContactCalibrateButton).value();
    // 3 + p in -10..4: p = -10, -5, 0; then 5 is silent after two answers.
    EXPECT_EQ(*out.Find(calib::key::kAnswers), OutcomeValue::ListOf(std::vector<int>{-10, -5, 0}));
    ASSERT_NE(out.Find(calib::key::kCentre), nullptr);
    EXPECT_EQ(out.Number(calib::key::kCentre), -5);
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes.back().text, L"Calibrate OK.");
    ASSERT_EQ(link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(StationOffset(cmd::OffsetCopy::Factory), 3 - 5);
    EXPECT_EQ(StationOffset(cmd::OffsetCopy::User), 0);
}

}  // namespace
}  // namespace halvex
